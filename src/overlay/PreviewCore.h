#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class MpvApi;

// Pictures of a file's frames for the timeline, from a second libmpv instance of its own: no
// audio, no subtitles, software decoding and the software renderer, all on one thread of its
// own at a lower priority, so that the playing engine never waits for it. The latest request
// wins: it replaces the one waiting, and starts as soon as the one seek in progress has drawn
// its picture; finished pictures are kept in a small cache for the file last asked about.
//
// The object itself is used from one thread (the main thread); `onPicture` runs on the
// preview thread.
class PreviewCore {
public:
    struct Options {
        // The picture's width in pixels; its height follows the video's aspect.
        int width = 160;
        int cacheSize = 120;
        // Added to the preview thread's nice value (and so to every thread libmpv starts
        // from it).
        int niceness = 10;
    };

    struct Picture {
        QString path;
        // The requested time, which is also the cache's key.
        double time = 0;
        QImage image;
    };

    // Runs on the preview thread, never after the core is destroyed.
    using Delivery = std::function<void(const Picture&)>;

    PreviewCore(Delivery onPicture, Options options, std::shared_ptr<MpvApi> api = nullptr);
    explicit PreviewCore(Delivery onPicture) : PreviewCore(std::move(onPicture), Options{}) {}
    // Never waits for libmpv: the preview thread releases its instance on its own and is
    // joined later (see `joinRetired`).
    ~PreviewCore();

    PreviewCore(const PreviewCore&) = delete;
    PreviewCore& operator=(const PreviewCore&) = delete;

    // The frame of `path` at the keyframe nearest `time` (seconds). Replaces whatever was
    // asked before and is not yet in progress.
    void request(const QString& path, double time);
    // Drops the request not yet started; one in progress still ends up in the cache.
    void cancelPending();
    std::optional<QImage> cached(const QString& path, double time) const;

    // True once the preview instance could not be created or set up; requests then do nothing.
    bool hasFailed() const;
    // How many seeks and loads the preview thread has sent to libmpv so far.
    int commandsSent() const;

    // The cache's key for a time: whole seconds for short files, coarser for long ones, so
    // that a file never needs more than a few hundred pictures across its timeline.
    static double bucket(double time, double duration);

    // Preview instances of libmpv that exist right now, across all cores.
    static int liveInstances();
    // Waits for the threads of destroyed cores; tests and the end of the process.
    static void joinRetired();

    // What the core and its thread share; defined with the thread's code.
    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

// Timeline previews against the playback they must not slow down, in one run:
//
//   1. a playing libmpv instance (software decoding, no audio or video device) plays a clip in
//      a loop; its CPU is measured over a stretch with no previews,
//   2. then over a stretch of the same length while a pointer sweeps the timeline, asking the
//      preview core for a new time every 40 ms as a hover over a wide timeline does,
//   3. then the time from a resting hover to its picture, for times not in the cache,
//   4. and the playing instance's CPU once more without previews.
//
//     build/release/bench/bench_previews [--clip FILE] [--seconds N] [--rests N] [--smoke]
//
// Without --clip a 1080p H.264 clip of 60 s is generated with ffmpeg into bench-media in the
// build tree (once). The playing instance is made before the preview core, on a thread of
// normal priority; the preview thread and every thread libmpv starts from it are niced, which
// is how the two are told apart in /proc/self/task. No timing is asserted: --smoke only
// checks that the harness runs.

#include "PreviewCore.h"

#include <mpv/client.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct ThreadTime {
    int nice = 0;
    double seconds = 0;
};

// CPU seconds of the process's threads, split into those at the normal priority (the playing
// instance, and this program's own main thread, which only sleeps and asks) and the niced ones.
struct Split {
    double playing = 0;
    double previews = 0;
};

Split cpuNow()
{
    const double tick = double(sysconf(_SC_CLK_TCK));
    const QString self = QString::number(getpid());
    Split split;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (tid == self) {
            continue;
        }
        QFile stat(tasks.filePath(tid + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QString text = QString::fromLatin1(stat.readAll());
        const QStringList fields = text.mid(text.lastIndexOf(u')') + 2).split(u' ');
        // After the name: utime is field 11, stime 12, nice 16 (counting the state as 0).
        const double seconds = (fields.value(11).toDouble() + fields.value(12).toDouble()) / tick;
        (fields.value(16).toInt() > 0 ? split.previews : split.playing) += seconds;
    }
    return split;
}

double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

QString makeClip(const QString& directory)
{
    const QString path = directory + QStringLiteral("/previews-1080p.mp4");
    if (QFileInfo::exists(path)) {
        return path;
    }
    QDir().mkpath(directory);
    const QString partial = path + QStringLiteral(".part.mp4");
    const int result =
        QProcess::execute(QStringLiteral("ffmpeg"),
                          {QStringLiteral("-nostdin"),
                           QStringLiteral("-hide_banner"),
                           QStringLiteral("-loglevel"),
                           QStringLiteral("error"),
                           QStringLiteral("-y"),
                           QStringLiteral("-f"),
                           QStringLiteral("lavfi"),
                           QStringLiteral("-i"),
                           QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=60"),
                           QStringLiteral("-f"),
                           QStringLiteral("lavfi"),
                           QStringLiteral("-i"),
                           QStringLiteral("sine=frequency=440:sample_rate=48000:duration=60"),
                           QStringLiteral("-c:v"),
                           QStringLiteral("libx264"),
                           QStringLiteral("-preset"),
                           QStringLiteral("veryfast"),
                           QStringLiteral("-g"),
                           QStringLiteral("60"),
                           QStringLiteral("-pix_fmt"),
                           QStringLiteral("yuv420p"),
                           QStringLiteral("-c:a"),
                           QStringLiteral("aac"),
                           QStringLiteral("-movflags"),
                           QStringLiteral("+faststart"),
                           partial});
    if (result != 0 || !QFile::rename(partial, path)) {
        return QString();
    }
    return path;
}

// The instance whose CPU is watched: it decodes in software and plays in a loop, as the
// player's engine does with a file, without a window or a sound device.
struct PlayingInstance {
    mpv_handle* handle = nullptr;

    bool start(const QString& clip)
    {
        handle = mpv_create();
        if (!handle) {
            return false;
        }
        for (const auto& [name, value] : {std::pair{"vo", "null"},
                                          {"ao", "null"},
                                          {"hwdec", "no"},
                                          {"loop-file", "inf"},
                                          {"config", "no"},
                                          {"terminal", "no"},
                                          {"input-default-bindings", "no"}}) {
            mpv_set_option_string(handle, name, value);
        }
        if (mpv_initialize(handle) < 0) {
            return false;
        }
        const QByteArray path = clip.toUtf8();
        const char* load[] = {"loadfile", path.constData(), nullptr};
        mpv_command(handle, load);
        // Playing once the first restart comes.
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < deadline) {
            mpv_event* event = mpv_wait_event(handle, 1);
            if (event->event_id == MPV_EVENT_PLAYBACK_RESTART) {
                return true;
            }
        }
        return false;
    }
    double duration() const
    {
        double value = 0;
        mpv_get_property(handle, "duration", MPV_FORMAT_DOUBLE, &value);
        return value;
    }
    ~PlayingInstance()
    {
        if (handle) {
            mpv_terminate_destroy(handle);
        }
    }
};

// What the preview core delivers, for the main thread to wait on.
struct Deliveries {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<double> last;
    int count = 0;

    PreviewCore::Delivery delivery()
    {
        return [this](const PreviewCore::Picture& picture) {
            std::lock_guard lock(mutex);
            last = picture.time;
            ++count;
            changed.notify_all();
        };
    }
    int total()
    {
        std::lock_guard lock(mutex);
        return count;
    }
    bool waitFor(double time, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return last == time; });
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    setlocale(LC_NUMERIC, "C");
    const QStringList args = app.arguments();
    const auto value = [&args](const QString& name, const QString& fallback) {
        const qsizetype at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
    };
    const bool smoke = args.contains(QStringLiteral("--smoke"));
    const double seconds =
        value(QStringLiteral("--seconds"), smoke ? QStringLiteral("2") : QStringLiteral("10"))
            .toDouble();
    const int rests =
        value(QStringLiteral("--rests"), smoke ? QStringLiteral("5") : QStringLiteral("40"))
            .toInt();
    QString clip = value(QStringLiteral("--clip"), QString());
    if (clip.isEmpty()) {
        clip = makeClip(QStringLiteral(BRONTEL_BENCH_MEDIA_DIR));
    }
    if (clip.isEmpty() || !QFileInfo::exists(clip)) {
        std::fprintf(stderr, "bench_previews: no clip (ffmpeg failed, or --clip is missing)\n");
        return 2;
    }
    clip = QFileInfo(clip).absoluteFilePath();

    PlayingInstance playing;
    if (!playing.start(clip)) {
        std::fprintf(stderr, "bench_previews: the playing instance did not start\n");
        return 1;
    }
    const double duration = playing.duration();
    std::this_thread::sleep_for(std::chrono::milliseconds(smoke ? 300 : 2000));

    const auto window = std::chrono::duration<double>(seconds);
    const Split idleStart = cpuNow();
    std::this_thread::sleep_for(window);
    const Split idleEnd = cpuNow();

    Deliveries got;
    PreviewCore core(got.delivery());
    // A pointer sweeping back and forth over the timeline, one new time every 40 ms.
    const Split hoverStart = cpuNow();
    const auto hoverEnd = Clock::now() + window;
    int requests = 0;
    for (double at = 0, step = duration / 37; Clock::now() < hoverEnd; at += step) {
        if (at > duration || at < 0) {
            step = -step;
            at = std::clamp(at, 0.0, duration);
        }
        core.request(clip, PreviewCore::bucket(at, duration));
        ++requests;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    const Split hoverEndCpu = cpuNow();
    const int sweepPictures = got.total();

    // Resting hovers, each on a time not seen before and far from the last.
    std::mt19937 random(14);
    std::uniform_real_distribution<double> anywhere(0, duration);
    std::vector<double> latencies;
    int missed = 0;
    for (int i = 0; i < rests; ++i) {
        double time = -1;
        for (int tries = 0; tries < 1000 && time < 0; ++tries) {
            const double candidate = PreviewCore::bucket(anywhere(random), duration);
            time = core.cached(clip, candidate) ? -1 : candidate;
        }
        if (time < 0) {
            break; // every time of a short clip has its picture already
        }
        const auto asked = Clock::now();
        core.request(clip, time);
        if (got.waitFor(time, std::chrono::seconds(10))) {
            latencies.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
        } else {
            ++missed;
        }
    }

    // And once more without hovering, which brackets the hovering stretch against drift in
    // what the rest of the machine does.
    const Split againStart = cpuNow();
    std::this_thread::sleep_for(window);
    const Split againEnd = cpuNow();

    const double idlePlaying = idleEnd.playing - idleStart.playing;
    const double againPlaying = againEnd.playing - againStart.playing;
    const double hoverPlaying = hoverEndCpu.playing - hoverStart.playing;
    const double hoverPreviews = hoverEndCpu.previews - hoverStart.previews;
    std::printf("clip: %s (%.0f s)\n", qPrintable(clip), duration);
    const double unhovered = (idlePlaying + againPlaying) / 2;
    std::printf("playing instance CPU over %.0f s: %.2f s without hovering, %.2f s while "
                "hovering, %.2f s without again (%+.1f%% against the mean of the two)\n",
                seconds, idlePlaying, hoverPlaying, againPlaying,
                unhovered > 0 ? 100 * (hoverPlaying - unhovered) / unhovered : 0.0);
    std::printf("preview threads CPU while hovering: %.2f s; %d requests, %d pictures\n",
                hoverPreviews, requests, sweepPictures);
    if (latencies.empty()) {
        std::printf("hover to picture: no rest on a time without its picture (the clip is too "
                    "short)\n");
    } else {
        std::printf("hover to picture over %zu rests: median %.1f ms, worst %.1f ms%s\n",
                    latencies.size(), median(latencies),
                    *std::max_element(latencies.begin(), latencies.end()),
                    missed ? qPrintable(QStringLiteral(", %1 without a picture").arg(missed)) : "");
    }
    // Only a harness that never saw a picture fails; how long they took is for reading.
    return got.total() > 0 ? 0 : 1;
}

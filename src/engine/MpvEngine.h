#pragma once

#include "MpvApi.h"
#include "MpvEvent.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

class EngineLog;
class MpvRenderHost;

// Owns the one libmpv instance: creates it with the fixed option table, observes every
// MpvProperty, delivers events one by one on the main thread and destroys the instance off it.
// Commands and property writes are asynchronous and fire and forget.
class MpvEngine : public QObject {
    Q_OBJECT
public:
    using EventHandler = std::function<void(const MpvEvent&)>;

    explicit MpvEngine(std::shared_ptr<MpvApi> api = MpvApi::real(), QObject* parent = nullptr);
    ~MpvEngine() override;

    EventHandler onEvent = [](const MpvEvent&) {};

    bool isRunning() const { return m_handle != nullptr; }

    // Returns an error text, or nothing on success. A second call on a live engine is a no-op.
    std::optional<QString> initialize(const QString& diagnosticsDirectory);
    void command(const QStringList& arguments);
    void setProperty(const QString& name, const QString& value);
    // The completion runs once on the main thread, after libmpv is destroyed.
    void terminate(std::function<void()> completion);

    // The platform's renderer; attached on initialise, detached before destruction.
    void setRenderHost(MpvRenderHost* host) { m_renderHost = host; }

    // Whether the libmpv in use speaks at least this client API version. mpv 0.38 (API 2.3)
    // renamed several options and added arguments that older versions refuse.
    static bool clientApiAtLeast(unsigned long major, unsigned long minor);

    // "loadfile" for one file. libmpv before client API 2.3 (mpv 0.38) takes no playlist index,
    // so the "-1" goes only to an engine that reads it.
    static QStringList loadfileCommand(const QString& path, const QString& mode,
                                       const QString& options);

    struct Option {
        const char* name;
        QString value;
    };
    static std::vector<Option> optionTable();
    // Whether `devices` (/dev) holds a node that hardware decoding needs: a DRM node (VA-API,
    // VDPAU on Mesa), an NVIDIA one (NVDEC, VDPAU) or a video one (V4L2 memory-to-memory
    // decoders). Without any, libmpv's probing of each hardware decoder can only fail, and
    // costs every file about 9 ms before its first picture: decoding starts in software then.
    static bool hasDecodingDevice(const QString& devices);
    // Threads for software decoding on a machine with `cores` cores. libavcodec's own count is
    // one a core and one more, up to 16, and each of its frame threads keeps pictures of its
    // own: at 1080p, 16 threads hold about 55 MB more than 8 (90 MB for 10-bit HEVC), while 8
    // still decode 10-bit HEVC at 1080p some twenty times faster than it plays.
    static int decodingThreads(int cores);
    // Options that only a libmpv built with Lua knows, the switches of its own scripts: where
    // one is refused as unknown there is no script to switch off, and setting it is passed over.
    static bool isLuaOption(const char* name);
    // The environment and numeric locale libmpv needs, set when the engine starts. Call it
    // first where other threads will read the environment meanwhile: a second call writes
    // nothing. Main thread, once the application object exists.
    static void prepareEnvironment();

private:
    struct WakeupTarget : std::enable_shared_from_this<WakeupTarget> {
        QPointer<MpvEngine> engine;
    };
    // Runs on a libmpv thread: only schedules a drain on the main thread.
    static void wakeup(void* context);
    void drainEvents();

    std::shared_ptr<MpvApi> m_api;
    mpv_handle* m_handle = nullptr;
    std::shared_ptr<WakeupTarget> m_wakeupTarget = std::make_shared<WakeupTarget>();
    MpvRenderHost* m_renderHost = nullptr;
    // Writes the engine's log file; ends after libmpv's terminate.
    std::shared_ptr<EngineLog> m_log;
    // Destroys libmpv off the main thread; joined when the engine goes, so that no thread of
    // the program outlives it. Declared last, so it is joined first.
    std::jthread m_destroyer;
};

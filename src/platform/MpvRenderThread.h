#pragma once

#include "PlatformSetup.h"

#include <QObject>
#include <QSize>
#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

struct mpv_handle;
struct mpv_render_context;
class QOffscreenSurface;
class QOpenGLContext;
class QThread;

// Draws the engine's frames on a thread of its own, with the application's share context,
// which only libmpv draws with, into three textures shared with every Qt Quick window. One
// texture may be on screen, one finished and waiting, and the third is the one drawn into, so
// neither side ever waits for the other. A frame is finished only at its display time and the
// next one is begun at once: drawn over in the same texture, it would hardly ever be there for
// the window to take. It renders whether or not a window shows the frames: libmpv stalls its
// video output while its renderer is not serviced.
class MpvRenderThread : public QObject {
    Q_OBJECT
public:
    struct Frame {
        // An OpenGL texture name of the global share group; its first row is the picture's top.
        unsigned int texture = 0;
        QSize size;               // in device pixels
        std::uint64_t serial = 0; // grows with every finished frame
    };

    explicit MpvRenderThread(QObject* parent = nullptr);
    ~MpvRenderThread() override;

    // Lends the share context to the new thread and creates libmpv's render context there,
    // returning once it exists: libmpv fails a file's video unless its renderer exists before
    // the file reaches its video output. Returns an error text when it cannot be created.
    // Where the share context is still to be made (platform::orderShareContext()), the new
    // thread makes it too and this returns at once; the engine's files wait for the renderer
    // in libmpv, and failed() says when it could not be made. stop() gives the share context
    // back to the thread that started the renderer.
    std::optional<QString> start(mpv_handle* handle);
    // Frees the render context on the render thread and joins it. No frame is handed out after.
    void stop();

    enum class Redraw {
        atOnce,
        // The picture is drawn at the new size with the engine's next frame only: the size is
        // the next file's, whose picture the engine has yet to take.
        withNextFrame,
    };
    // The size the next frames are drawn at, in device pixels. A changed size is redrawn at
    // once, so that a resized or new window never shows a frame at the old size for long.
    // Until a size is given, and again after forgetTargetSize(), frames are passed over
    // rather than drawn: a frame at a guessed size costs shaders of its own and is replaced
    // as soon as the real size is known.
    void setTargetSize(QSize size, Redraw redraw = Redraw::atOnce);
    QSize targetSize() const;
    void forgetTargetSize();

    // Runs on the scene graph's render thread (the main thread under the basic render loop):
    // the latest finished frame, which stays untouched until the next call hands out a newer
    // one. Nothing before the first frame and after stop().
    std::optional<Frame> takeFrame();
    // The same for a picture of `size` only: when the latest frame has another size, waits up
    // to `timeout` for one of this size (a changed size is redrawn at once) and gives nothing
    // if none comes. Never waits while no frame exists at all.
    std::optional<Frame> takeFrame(QSize size, std::chrono::milliseconds timeout);

    std::uint64_t framesRendered() const { return m_framesRendered.load(); }

Q_SIGNALS:
    // Emitted on the render thread each time a finished frame waits to be taken.
    void frameReady(QSize size);
    // Emitted on a thread of the renderer's for each file stopped because the renderer, made
    // after start() returned, could not be.
    void failed(const QString& error);

private:
    // A texture with a framebuffer object to draw into it, in the render thread's context.
    class Target {
    public:
        Target(QOpenGLContext* context, QSize size);
        ~Target();
        Target(const Target&) = delete;
        Target& operator=(const Target&) = delete;

        QSize size() const { return m_size; }
        unsigned int texture() const { return m_texture; }
        unsigned int framebuffer() const { return m_framebuffer; }

    private:
        QOpenGLContext* m_context;
        QSize m_size;
        unsigned int m_texture = 0;
        unsigned int m_framebuffer = 0;
    };

    struct Slot {
        std::unique_ptr<Target> target;
        Frame frame;
    };
    static constexpr int noSlot = -1;

    // Runs on a libmpv thread: it may only wake the render thread.
    static void onUpdate(void* context);
    // Run on the render thread.
    void run(mpv_handle* handle, std::promise<std::optional<QString>> created,
             std::optional<platform::ShareContextOrder> order);
    // Holds each file of the engine's after its opening until the renderer exists or could
    // not be made; false when it cannot.
    bool openGate(mpv_handle* handle);
    void closeGate();
    void renderFrame(QSize size);
    // Waits until `displayTime`, on libmpv's clock, unless it is 0 or the thread is stopped.
    void waitUntil(std::int64_t displayTime);
    void skipFrame();
    void releaseOnRenderThread();
    // Gives the context, and the surface if this thread made it, to the thread that started
    // the renderer.
    void giveBackContext();

    // The application's share context, lent to the render thread between start() and stop().
    QOpenGLContext* m_context = nullptr;
    std::unique_ptr<QOffscreenSurface> m_surface;
    std::unique_ptr<QThread> m_thread;
    mpv_render_context* m_render = nullptr; // render thread only
    // Render thread only, and only for libmpv's clock, which never blocks.
    mpv_handle* m_handle = nullptr;
    std::array<Slot, 3> m_slots; // targets: render thread only

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_frameFinished;
    // Guarded by m_mutex.
    bool m_updatePending = false;
    bool m_sizeChanged = false;
    bool m_stopRequested = false;
    QSize m_targetSize; // empty while no size is known
    int m_waiting = noSlot;
    int m_shown = noSlot;
    std::uint64_t m_serial = 0;

    std::atomic<std::uint64_t> m_framesRendered{0};

    // Set by the render thread once the renderer exists or could not be made.
    std::shared_future<std::optional<QString>> m_created;
    // A client of the engine's that holds each file after its opening until then.
    mpv_handle* m_gate = nullptr;
    std::thread m_gateThread;
    std::atomic<bool> m_gateClosing{false};
};

#include "MpvRenderThread.h"

#include "PlatformSetup.h"
#include "RenderTurns.h"
#include "WindowClear.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>
#include <QtGui/qguiapplication_platform.h>
#include <QThread>

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <algorithm>
#include <vector>

#ifndef GL_RGBA8
#define GL_RGBA8 0x8058
#endif
#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif

namespace {

// Runs on the render thread, while libmpv creates its renderer.
void* procAddress(void* context, const char* name)
{
    return reinterpret_cast<void*>(static_cast<QOpenGLContext*>(context)->getProcAddress(name));
}

// The window system's display, which libmpv needs for hardware-decoding interop.
struct NativeDisplay {
    void* x11 = nullptr;
    void* wayland = nullptr;
};

NativeDisplay nativeDisplay()
{
    NativeDisplay display;
#if QT_CONFIG(xcb)
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        display.x11 = x11->display();
    }
#endif
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0) && QT_CONFIG(wayland)
    if (auto* wayland = qGuiApp->nativeInterface<QNativeInterface::QWaylandApplication>()) {
        display.wayland = wayland->display();
    }
#endif
    return display;
}

} // namespace

MpvRenderThread::Target::Target(QOpenGLContext* context, QSize size)
    : m_context(context), m_size(size)
{
    QOpenGLFunctions* gl = context->functions();
    gl->glGenTextures(1, &m_texture);
    gl->glBindTexture(GL_TEXTURE_2D, m_texture);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // In the byte order of an X11 window's framebuffer, so that Mesa's software rasteriser
    // copies a frame that fits the window as plain memory instead of drawing it pixel by pixel.
    // OpenGL ES has no such order without an extension.
    const GLenum order = context->isOpenGLES() ? GL_RGBA : GL_BGRA;
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size.width(), size.height(), 0, order,
                     GL_UNSIGNED_BYTE, nullptr);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    gl->glGenFramebuffers(1, &m_framebuffer);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, context->defaultFramebufferObject());
}

MpvRenderThread::Target::~Target()
{
    QOpenGLFunctions* gl = m_context->functions();
    gl->glDeleteFramebuffers(1, &m_framebuffer);
    gl->glDeleteTextures(1, &m_texture);
}

MpvRenderThread::MpvRenderThread(QObject* parent) : QObject(parent) {}

MpvRenderThread::~MpvRenderThread()
{
    stop();
}

std::optional<QString> MpvRenderThread::start(mpv_handle* handle)
{
    if (m_thread) {
        return std::nullopt;
    }
    std::optional<platform::ShareContextOrder> order = platform::orderShareContext();
    if (!order) {
        // The render thread draws with the application's share context itself rather than
        // with one more context sharing with it: every software-rasterised context carries its
        // own rasteriser state, and this one would otherwise sit idle for the life of the
        // program. Qt only hands it out as the share context of the windows' own contexts.
        QOpenGLContext* context = platform::shareContext();
        if (!context) {
            return QStringLiteral("OpenGL contexts are not shared: the video cannot be shown");
        }
        if (context->thread() != thread() || QOpenGLContext::currentContext() == context) {
            return QStringLiteral("The OpenGL share context is in use: the video cannot be shown");
        }
        // An offscreen surface must be created on the main thread.
        auto surface = std::make_unique<QOffscreenSurface>();
        surface->setFormat(context->format());
        surface->create();
        if (!surface->isValid()) {
            return QStringLiteral("Could not create an offscreen surface for the video");
        }
        m_context = context;
        m_surface = std::move(surface);
    }
    {
        std::lock_guard lock(m_mutex);
        m_updatePending = false;
        m_sizeChanged = false;
        m_stopRequested = false;
    }

    // Decided before the thread starts, which may set m_context from then on.
    const bool madeOnRenderThread = order.has_value();
    std::promise<std::optional<QString>> created;
    m_created = created.get_future().share();
    m_thread.reset(QThread::create(
        [this, handle, created = std::move(created), order = std::move(order)]() mutable {
            run(handle, std::move(created), std::move(order));
        }));
    m_thread->setObjectName(QStringLiteral("mpv-render"));
    if (!madeOnRenderThread) {
        m_context->moveToThread(m_thread.get());
    }
    m_thread->start();

    // The share context and the renderer are made on the render thread while the launch goes
    // on. A file must not reach its video output before the renderer exists, or libmpv plays
    // it without a picture: each waits in a hook after its opening.
    if (madeOnRenderThread && openGate(handle)) {
        return std::nullopt;
    }
    std::optional<QString> error = m_created.get();
    if (error) {
        m_thread->wait();
        m_thread.reset();
        m_context = nullptr;
        m_surface.reset();
    }
    return error;
}

bool MpvRenderThread::openGate(mpv_handle* handle)
{
    m_gate = mpv_create_client(handle, "brontel_renderer");
    if (!m_gate) {
        return false;
    }
    mpv_hook_add(m_gate, 0, "on_preloaded", 0);
    m_gateThread = std::thread([this, created = m_created] {
        for (;;) {
            mpv_event* event = mpv_wait_event(m_gate, -1);
            // A file held here is always let go, or libmpv would wait for it for ever.
            if (event->event_id == MPV_EVENT_HOOK) {
                if (const std::optional<QString>& error = created.get()) {
                    // Without its renderer libmpv would play the sound with no picture.
                    const char* stop[] = {"stop", nullptr};
                    mpv_command_async(m_gate, 0, stop);
                    Q_EMIT failed(*error);
                }
                mpv_hook_continue(m_gate, static_cast<mpv_event_hook*>(event->data)->id);
            }
            if (event->event_id == MPV_EVENT_SHUTDOWN || m_gateClosing.load()) {
                return;
            }
        }
    });
    return true;
}

void MpvRenderThread::closeGate()
{
    if (!m_gate) {
        return;
    }
    m_gateClosing = true;
    mpv_wakeup(m_gate);
    m_gateThread.join();
    mpv_destroy(m_gate);
    m_gate = nullptr;
    m_gateClosing = false;
}

void MpvRenderThread::stop()
{
    if (!m_thread) {
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_stopRequested = true;
    }
    m_wake.notify_one();
    m_frameFinished.notify_all();
    m_thread->wait();
    closeGate();
    m_thread.reset();
    m_context = nullptr;
    m_surface.reset();
}

void MpvRenderThread::setTargetSize(QSize size, Redraw redraw)
{
    if (size.isEmpty()) {
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        if (size == m_targetSize) {
            return;
        }
        m_targetSize = size;
        if (redraw == Redraw::withNextFrame) {
            return;
        }
        m_sizeChanged = true;
    }
    m_wake.notify_one();
}

QSize MpvRenderThread::targetSize() const
{
    std::lock_guard lock(m_mutex);
    return m_targetSize;
}

void MpvRenderThread::forgetTargetSize()
{
    std::lock_guard lock(m_mutex);
    m_targetSize = QSize();
}

std::optional<MpvRenderThread::Frame> MpvRenderThread::takeFrame()
{
    std::lock_guard lock(m_mutex);
    if (m_waiting != noSlot) {
        m_shown = std::exchange(m_waiting, noSlot);
    }
    if (m_shown == noSlot) {
        return std::nullopt;
    }
    return m_slots[static_cast<std::size_t>(m_shown)].frame;
}

std::optional<MpvRenderThread::Frame> MpvRenderThread::takeFrame(QSize size,
                                                                 std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    const auto latest = [this] { return m_waiting != noSlot ? m_waiting : m_shown; };
    if (latest() == noSlot) {
        return std::nullopt;
    }
    m_frameFinished.wait_for(lock, timeout, [&] {
        return m_stopRequested || latest() == noSlot ||
               m_slots[static_cast<std::size_t>(latest())].frame.size == size;
    });
    if (latest() == noSlot || m_slots[static_cast<std::size_t>(latest())].frame.size != size) {
        return std::nullopt;
    }
    m_shown = latest();
    m_waiting = noSlot;
    return m_slots[static_cast<std::size_t>(m_shown)].frame;
}

void MpvRenderThread::onUpdate(void* context)
{
    auto* self = static_cast<MpvRenderThread*>(context);
    {
        std::lock_guard lock(self->m_mutex);
        self->m_updatePending = true;
    }
    self->m_wake.notify_one();
}

void MpvRenderThread::run(mpv_handle* handle, std::promise<std::optional<QString>> created,
                          std::optional<platform::ShareContextOrder> order)
{
    std::unique_ptr<QOpenGLContext> made;
    if (order) {
        order->driverReady.wait();
        // A pixel buffer on X11, which any thread may make.
        auto surface = std::make_unique<QOffscreenSurface>();
        surface->setFormat(QSurfaceFormat::defaultFormat());
        surface->create();
        made = std::make_unique<QOpenGLContext>();
        made->setFormat(QSurfaceFormat::defaultFormat());
        if (!surface->isValid() || !made->create()) {
            order->delivery.set_value(nullptr);
            created.set_value(QStringLiteral("OpenGL is not available: the video cannot be shown"));
            return;
        }
        m_context = made.get();
        m_surface = std::move(surface);
    }
    if (!m_context->makeCurrent(m_surface.get())) {
        giveBackContext();
        if (order) {
            order->delivery.set_value(std::move(made));
        }
        created.set_value(QStringLiteral("Could not use the video's OpenGL context"));
        return;
    }
    RenderTurns::decideFor(m_context);
    // Before any window draws: windows wait for the share context, which the main thread
    // takes once it is delivered below, or for this thread's start.
    windowClear::install(m_context);
    if (order) {
        order->delivery.set_value(std::move(made));
    }
    m_handle = handle;

    mpv_opengl_init_params gl{};
    gl.get_proc_address = &procAddress;
    gl.get_proc_address_ctx = m_context;
    // This thread calls nothing in libmpv but the render API and never waits for the core,
    // which is what advanced control asks for in return for direct rendering.
    int advancedControl = 1;
    std::vector<mpv_render_param> params{
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
        {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advancedControl},
    };
    const NativeDisplay display = nativeDisplay();
    if (display.x11) {
        params.push_back({MPV_RENDER_PARAM_X11_DISPLAY, display.x11});
    }
    if (display.wayland) {
        params.push_back({MPV_RENDER_PARAM_WL_DISPLAY, display.wayland});
    }
    params.push_back({MPV_RENDER_PARAM_INVALID, nullptr});

    int result = 0;
    {
        RenderTurns::EngineTurn turn(this);
        result = mpv_render_context_create(&m_render, handle, params.data());
    }
    if (result < 0) {
        m_render = nullptr;
        m_context->doneCurrent();
        giveBackContext();
        created.set_value(QStringLiteral("Could not create the video renderer: ") +
                          QString::fromUtf8(mpv_error_string(result)));
        return;
    }
    mpv_render_context_set_update_callback(m_render, &MpvRenderThread::onUpdate, this);
    created.set_value(std::nullopt);

    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopRequested || m_updatePending || m_sizeChanged; });
        if (m_stopRequested) {
            break;
        }
        const bool resized = std::exchange(m_sizeChanged, false);
        m_updatePending = false;
        // libmpv may call back while it works: never hold the lock across its calls.
        lock.unlock();
        const std::uint64_t flags = mpv_render_context_update(m_render);
        lock.lock();
        if (!(flags & MPV_RENDER_UPDATE_FRAME) && !resized) {
            continue;
        }
        m_sizeChanged = false;
        const QSize size = m_targetSize;
        lock.unlock();
        if (size.isEmpty()) {
            skipFrame();
        } else {
            renderFrame(size);
        }
        lock.lock();
    }
    lock.unlock();
    releaseOnRenderThread();
}

void MpvRenderThread::renderFrame(QSize size)
{
    int index = 0;
    {
        std::lock_guard lock(m_mutex);
        while (index == m_waiting || index == m_shown) {
            ++index;
        }
    }
    Slot& slot = m_slots[static_cast<std::size_t>(index)];

    // Where the draw takes turns with the windows, libmpv must not hold the turn while it
    // waits for the frame's display time: that wait happens here, after the turn.
    int waitForDisplayTime = 1;
    std::int64_t displayTime = 0;
    if (RenderTurns::needed()) {
        waitForDisplayTime = 0;
        mpv_render_frame_info next{};
        if (mpv_render_context_get_info(m_render, {MPV_RENDER_PARAM_NEXT_FRAME_INFO, &next}) >= 0 &&
            (next.flags & MPV_RENDER_FRAME_INFO_PRESENT) &&
            !(next.flags & MPV_RENDER_FRAME_INFO_REDRAW)) {
            displayTime = next.target_time;
        }
    }
    {
        RenderTurns::EngineTurn turn(this);
        if (!slot.target || slot.target->size() != size) {
            slot.target.reset();
            slot.target = std::make_unique<Target>(m_context, size);
        }
        mpv_opengl_fbo target{static_cast<int>(slot.target->framebuffer()), size.width(),
                              size.height(), GL_RGBA8};
        int flip = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &target},
            {MPV_RENDER_PARAM_FLIP_Y, &flip},
            {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &waitForDisplayTime},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpv_render_context_render(m_render, params);
        // Another context reads the texture next: it must be complete before it is handed over.
        m_context->functions()->glFinish();
    }
    waitUntil(displayTime);

    {
        std::lock_guard lock(m_mutex);
        // A frame for a size no longer wanted is dropped: the redraw at the new size follows
        // at once. This keeps a new window's first frame from being one drawn before its
        // size was known.
        if (m_sizeChanged) {
            return;
        }
        slot.frame = Frame{slot.target->texture(), size, ++m_serial};
        m_waiting = index;
    }
    m_frameFinished.notify_all();
    ++m_framesRendered;
    Q_EMIT frameReady(size);
}

void MpvRenderThread::waitUntil(std::int64_t displayTime)
{
    if (displayTime <= 0) {
        return;
    }
    // As libmpv's own wait would. At most a second, longer than any frame lasts, so that a
    // display time far off cannot stall the video.
    const auto wait = std::chrono::microseconds(
        std::clamp<std::int64_t>(displayTime - mpv_get_time_us(m_handle), 0, 1'000'000));
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, wait, [this] { return m_stopRequested || m_sizeChanged; });
}

void MpvRenderThread::skipFrame()
{
    // libmpv's video output waits until each frame is rendered; this lets it go on. Without
    // the wait for the frame's display time, which a skipped frame does not need: the window's
    // size may come meanwhile, and its first picture is then drawn at once, not a frame later.
    int skip = 1;
    int waitForDisplayTime = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &waitForDisplayTime},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    RenderTurns::EngineTurn turn(this);
    mpv_render_context_render(m_render, params);
}

void MpvRenderThread::releaseOnRenderThread()
{
    RenderTurns::EngineTurn turn(this);
    mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
    mpv_render_context_free(m_render);
    m_render = nullptr;
    m_handle = nullptr;
    {
        std::lock_guard lock(m_mutex);
        m_waiting = noSlot;
        m_shown = noSlot;
        for (Slot& slot : m_slots) {
            slot.frame = {};
        }
    }
    for (Slot& slot : m_slots) {
        slot.target.reset();
    }
    m_context->doneCurrent();
    giveBackContext();
}

void MpvRenderThread::giveBackContext()
{
    m_context->moveToThread(thread());
    // Made here when this thread made the share context, with the context's group, which
    // would otherwise be deleted later on a thread long gone.
    if (m_surface->thread() == QThread::currentThread()) {
        m_surface->moveToThread(thread());
    }
    if (m_context->shareGroup()->thread() == QThread::currentThread()) {
        m_context->shareGroup()->moveToThread(thread());
    }
}

#include "EngineWindowHost.h"

#include "MpvRenderThread.h"
#include "ScreenSaverInhibitor.h"
#include "VideoSurfaceItem.h"
#include "WindowFit.h"
#include "WindowOrdering.h"

#include <QGuiApplication>
#include <QQuickGraphicsConfiguration>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSurfaceFormat>

#include <mpv/client.h>

#include <array>
#include <cmath>

namespace {

// What libmpv's own window would act on; the raw value is the observation's reply identifier.
enum class Watched : std::uint64_t {
    voConfigured = 1,
    videoWidth,
    videoHeight,
    fullscreen,
    mediaTitle,
    keepAspect,
    autofitLarger,
    pause,
    idle,
};

struct WatchedProperty {
    Watched id;
    const char* name;
    mpv_format format;
};

constexpr std::array watchedProperties{
    WatchedProperty{Watched::voConfigured, "vo-configured", MPV_FORMAT_FLAG},
    WatchedProperty{Watched::videoWidth, "dwidth", MPV_FORMAT_INT64},
    WatchedProperty{Watched::videoHeight, "dheight", MPV_FORMAT_INT64},
    WatchedProperty{Watched::fullscreen, "fullscreen", MPV_FORMAT_FLAG},
    WatchedProperty{Watched::mediaTitle, "media-title", MPV_FORMAT_STRING},
    WatchedProperty{Watched::keepAspect, "keepaspect-window", MPV_FORMAT_FLAG},
    WatchedProperty{Watched::autofitLarger, "autofit-larger", MPV_FORMAT_STRING},
    WatchedProperty{Watched::pause, "pause", MPV_FORMAT_FLAG},
    WatchedProperty{Watched::idle, "idle-active", MPV_FORMAT_FLAG},
};

const char* nameOf(Watched id)
{
    return watchedProperties[static_cast<std::size_t>(id) - 1].name;
}

// A user's resize settles before the aspect is corrected, so the window does not fight a drag.
constexpr int aspectSettleMs = 100;
constexpr int stateSettleMs = 1000;
// How long the engine's shutdown waits for its video output to go before the renderer is
// freed regardless.
constexpr int stopFallbackMs = 300;
constexpr std::uint64_t stopReply = 1;
// The replies to asking for the video's size after the engine's output was reconfigured.
constexpr std::uint64_t widthReply = 2;
constexpr std::uint64_t heightReply = 3;
// How long the last picture is kept while the window takes the next file's size: a window
// manager answers in a few milliseconds, or not at all.
constexpr int refitHoldMs = 400;

} // namespace

void EngineWindowHost::WindowDeleter::operator()(QQuickWindow* window) const
{
    // The window may be in the middle of delivering one of its own events.
    window->deleteLater();
}

void EngineWindowHost::ClientDeleter::operator()(mpv_handle* client) const
{
    mpv_destroy(client);
}

EngineWindowHost::EngineWindowHost(QObject* parent)
    : QObject(parent),
      m_screenSaver(std::make_unique<ScreenSaverInhibitor>(QStringLiteral("Playing video")))
{
    m_aspectTimer.setSingleShot(true);
    m_aspectTimer.setInterval(aspectSettleMs);
    connect(&m_aspectTimer, &QTimer::timeout, this, &EngineWindowHost::enforceAspect);
    // A window manager that never carries a request out leaves the window as it is.
    m_refitTimer.setSingleShot(true);
    m_refitTimer.setInterval(0);
    connect(&m_refitTimer, &QTimer::timeout, this, [this] {
        if (m_window) {
            refitWindow();
        }
    });
    m_stateSettleTimer.setSingleShot(true);
    m_stateSettleTimer.setInterval(stateSettleMs);
    connect(&m_stateSettleTimer, &QTimer::timeout, this, [this] {
        m_requestedFullScreen.reset();
        onWindowStatesChanged();
    });
    m_stopFallback.setSingleShot(true);
    m_stopFallback.setInterval(stopFallbackMs);
    connect(&m_stopFallback, &QTimer::timeout, this, &EngineWindowHost::finishStopping);
}

EngineWindowHost::~EngineWindowHost()
{
    finishStopping();
}

QQuickWindow* EngineWindowHost::window() const
{
    return m_window.get();
}

VideoSurfaceItem* EngineWindowHost::videoSurface(const QWindow* window)
{
    const auto* quick = qobject_cast<const QQuickWindow*>(window);
    if (!quick || !quick->contentItem()) {
        return nullptr;
    }
    for (QQuickItem* child : quick->contentItem()->childItems()) {
        if (auto* surface = qobject_cast<VideoSurfaceItem*>(child)) {
            return surface;
        }
    }
    return nullptr;
}

bool EngineWindowHost::isEngineWindow(const QWindow* window)
{
    return videoSurface(window) != nullptr;
}

std::optional<QString> EngineWindowHost::engineStarted(mpv_handle* handle,
                                                       std::function<void(const QString&)> failed)
{
    if (m_client || !handle) {
        return std::nullopt;
    }
    m_renderer = std::make_unique<MpvRenderThread>();
    connect(m_renderer.get(), &MpvRenderThread::failed, this,
            [this, failed = std::move(failed)](const QString& error) {
                m_rendererError = error;
                if (failed) {
                    failed(error);
                }
            });
    m_rendererError = m_renderer->start(handle);
    if (m_rendererError) {
        m_renderer.reset();
        return m_rendererError;
    }
    m_client.reset(mpv_create_client(handle, "brontel_window"));
    if (!m_client) {
        // Without it no window would ever show the frames.
        m_renderer->stop();
        m_renderer.reset();
        m_rendererError = QStringLiteral("Could not follow the playback engine's video output");
        return m_rendererError;
    }
    mpv_set_wakeup_callback(m_client.get(), &EngineWindowHost::wakeup, this);
    for (const WatchedProperty& property : watchedProperties) {
        mpv_observe_property(m_client.get(), static_cast<std::uint64_t>(property.id), property.name,
                             property.format);
    }
    return std::nullopt;
}

void EngineWindowHost::engineStopping(std::function<void()> released)
{
    m_released = std::move(released);
    m_screenSaver->setInhibited(false);
    destroyWindow();
    // Freed while libmpv's video output waits for its next frame to be drawn, the renderer
    // leaves libmpv sitting out a timeout of about 200 ms before it can shut down. So the
    // output is stopped first, with the render thread still serving it, and the renderer goes
    // once the engine is idle, or after a bounded wait.
    // The playlist is left alone, which also tells this stop from a user's in the log.
    const char* stop[] = {"stop", "keep-playlist", nullptr};
    if (!m_client || m_engineShutDown || !m_renderer ||
        mpv_command_async(m_client.get(), stopReply, stop) < 0) {
        finishStopping();
        return;
    }
    m_stopAcknowledged = false;
    m_stopFallback.start();
}

void EngineWindowHost::finishStopping()
{
    m_stopFallback.stop();
    auto released = std::exchange(m_released, {});
    shutDown();
    if (released) {
        released();
    }
}

void EngineWindowHost::shutDown()
{
    if (m_client) {
        mpv_set_wakeup_callback(m_client.get(), nullptr, nullptr);
    }
    m_screenSaver->setInhibited(false);
    destroyWindow();
    // The render context goes first: libmpv must still be whole while it is freed.
    if (m_renderer) {
        m_renderer->stop();
        m_renderer.reset();
    }
    m_client.reset();
    m_state = {};
    m_sizeReplies = 0;
    m_engineShutDown = false;
    m_stopAcknowledged = false;
}

void EngineWindowHost::wakeup(void* context)
{
    QMetaObject::invokeMethod(static_cast<EngineWindowHost*>(context),
                              &EngineWindowHost::drainEvents, Qt::QueuedConnection);
}

void EngineWindowHost::drainEvents()
{
    bool videoSizeChanged = false;
    bool videoSizeAnswered = false;
    while (m_client && !m_engineShutDown) {
        const mpv_event* event = mpv_wait_event(m_client.get(), 0);
        if (event->event_id == MPV_EVENT_NONE) {
            break;
        }
        if (event->event_id == MPV_EVENT_SHUTDOWN) {
            // The handle stays until the engine stops; only the window goes now.
            m_engineShutDown = true;
            m_state.voConfigured = false;
            break;
        }
        if (event->event_id == MPV_EVENT_COMMAND_REPLY && event->reply_userdata == stopReply) {
            m_stopAcknowledged = true;
        }
        if (event->event_id == MPV_EVENT_PROPERTY_CHANGE) {
            const auto* change = static_cast<const mpv_event_property*>(event->data);
            const auto id = static_cast<Watched>(event->reply_userdata);
            applyChange(event->reply_userdata, change->format, change->data);
            videoSizeChanged |= id == Watched::videoWidth || id == Watched::videoHeight;
        }
        if (event->event_id == MPV_EVENT_VIDEO_RECONFIG) {
            videoReconfigured();
        }
        if (event->event_id == MPV_EVENT_GET_PROPERTY_REPLY &&
            (event->reply_userdata == widthReply || event->reply_userdata == heightReply)) {
            const Watched id =
                event->reply_userdata == widthReply ? Watched::videoWidth : Watched::videoHeight;
            const QSize before = videoSize();
            if (event->error >= 0) {
                const auto* value = static_cast<const mpv_event_property*>(event->data);
                applyChange(static_cast<std::uint64_t>(id), value->format, value->data);
            }
            videoSizeChanged |= videoSize() != before;
            videoSizeAnswered |= m_sizeReplies > 0 && --m_sizeReplies == 0;
        }
    }
    if (m_released) {
        // The stop's reply comes before the file has ended; idle, the output is gone too.
        if (m_engineShutDown || (m_stopAcknowledged && m_state.idle && !m_state.voConfigured)) {
            finishStopping();
        }
        return;
    }
    reconcile(videoSizeChanged);
    if (videoSizeAnswered) {
        releaseIfSettled();
    }
}

void EngineWindowHost::applyChange(std::uint64_t id, int format, void* data)
{
    const auto flag = [&] { return format == MPV_FORMAT_FLAG && *static_cast<int*>(data) != 0; };
    const auto integer = [&] {
        return format == MPV_FORMAT_INT64 ? *static_cast<std::int64_t*>(data) : 0;
    };
    const auto text = [&] {
        return format == MPV_FORMAT_STRING ? QString::fromUtf8(*static_cast<char**>(data))
                                           : QString();
    };
    switch (static_cast<Watched>(id)) {
    case Watched::voConfigured:
        m_state.voConfigured = flag();
        break;
    case Watched::videoWidth:
        m_state.videoWidth = integer();
        break;
    case Watched::videoHeight:
        m_state.videoHeight = integer();
        break;
    case Watched::fullscreen:
        m_state.fullscreen = flag();
        break;
    case Watched::mediaTitle:
        m_state.title = text();
        break;
    case Watched::keepAspect:
        m_state.keepAspect = flag();
        break;
    case Watched::autofitLarger:
        m_state.autofitLarger = text();
        break;
    case Watched::pause:
        m_state.paused = flag();
        break;
    case Watched::idle:
        m_state.idle = flag();
        break;
    }
}

void EngineWindowHost::reconcile(bool videoSizeChanged)
{
    if (!m_state.voConfigured) {
        destroyWindow();
    } else if (!m_window) {
        if (!videoSize().isEmpty()) {
            createWindow();
        }
    } else {
        if (m_window->title() != m_state.title) {
            m_window->setTitle(m_state.title);
        }
        const bool isFullScreen = m_window->windowStates().testFlag(Qt::WindowFullScreen);
        if (m_state.fullscreen != isFullScreen) {
            requestFullScreen(m_state.fullscreen);
        }
        if (videoSizeChanged) {
            // The next file's first frames are drawn at the window's old size, boxed if the
            // aspect differs; the last picture stays until the window has been re-fitted.
            if (willRefit()) {
                if (VideoSurfaceItem* surface = videoSurface(m_window.get())) {
                    surface->holdPicture(std::chrono::milliseconds(refitHoldMs));
                }
            }
            // The width and the height may come in separate drains; the window takes the
            // size they give together, never one in between.
            m_refitTimer.start();
        }
    }
    // Until the window exists, frames are drawn at the size it is going to have.
    if (!m_window && videoSizeChanged && m_renderer && !videoSize().isEmpty()) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QSizeF pixels = QSizeF(fittedSize(screen)) * screen->devicePixelRatio();
            m_renderer->setTargetSize(pixels.toSize());
        }
    }
    m_screenSaver->setInhibited(m_window && !m_state.paused);
}

void EngineWindowHost::videoReconfigured()
{
    if (!m_window || !m_client) {
        return;
    }
    // The output takes the next file's picture before the engine reports that file's size,
    // and its first frames, drawn at the old window's size, can reach the screen with bars in
    // the old aspect. The last picture stays until the size is known and the window fits it.
    // The size is asked for: one that did not change is never reported.
    if (VideoSurfaceItem* surface = videoSurface(m_window.get())) {
        surface->holdPicture(std::chrono::milliseconds(refitHoldMs));
    }
    m_sizeReplies = 2;
    mpv_get_property_async(m_client.get(), widthReply, nameOf(Watched::videoWidth),
                           MPV_FORMAT_INT64);
    mpv_get_property_async(m_client.get(), heightReply, nameOf(Watched::videoHeight),
                           MPV_FORMAT_INT64);
}

void EngineWindowHost::releaseIfSettled()
{
    VideoSurfaceItem* surface = m_window ? videoSurface(m_window.get()) : nullptr;
    // A window on its way to another size lets the picture go as it gets there. Its size
    // reads as the one asked for at once, the surface's only once the window has it.
    if (!surface || m_refitTimer.isActive() || willRefit() ||
        surface->size() != QSizeF(m_window->size())) {
        return;
    }
    surface->releasePicture();
}

QSize EngineWindowHost::videoSize() const
{
    if (m_state.videoWidth <= 0 || m_state.videoHeight <= 0) {
        return {};
    }
    return QSize(static_cast<int>(m_state.videoWidth), static_cast<int>(m_state.videoHeight));
}

QSize EngineWindowHost::fittedSize(const QScreen* screen) const
{
    // One video pixel per device pixel, as libmpv's own window starts out.
    const qreal ratio = screen->devicePixelRatio();
    const QSize video = videoSize();
    const QSize logical(std::max(1, static_cast<int>(std::lround(video.width() / ratio))),
                        std::max(1, static_cast<int>(std::lround(video.height() / ratio))));
    return windowFit::fitted(logical, m_state.autofitLarger, screen->geometry().size());
}

void EngineWindowHost::createWindow()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    m_window.reset(new QQuickWindow);
    QQuickWindow* window = m_window.get();
    window->setFlags(Qt::Window | Qt::FramelessWindowHint);
    // The window is redrawn whole with every video frame. Nothing in it needs depth testing,
    // and without depth and stencil buffers there is only colour to clear each time, which a
    // software rasteriser pays for on every pixel.
    QSurfaceFormat format = window->format();
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(0);
    // Where window opacity is not drawn, a concealed window clears to transparent instead.
    if (!WindowOrdering::windowOpacityIsDrawn()) {
        format.setAlphaBufferSize(8);
    }
    window->setFormat(format);
    QQuickGraphicsConfiguration graphics;
    graphics.setDepthBufferFor2D(false);
    window->setGraphicsConfiguration(graphics);
    window->setColor(Qt::black);
    window->setTitle(m_state.title);
    window->setScreen(screen);
    const QSize size = fittedSize(screen);
    const QRect available = screen->availableGeometry();
    window->setGeometry(windowFit::keptInside(windowFit::centred(size, available), available));
    m_lastWindowSize = size;
    m_aspectRequest.reset();

    // Sized before the window is shown, so the renderer learns the size before any frame.
    auto* surface = new VideoSurfaceItem(m_renderer.get(), window->contentItem());
    surface->setSize(window->size());
    const auto fill = [surface, window] { surface->setSize(window->size()); };
    connect(window, &QWindow::widthChanged, surface, fill);
    connect(window, &QWindow::heightChanged, surface, fill);

    connect(window, &QWindow::widthChanged, &m_aspectTimer, qOverload<>(&QTimer::start));
    connect(window, &QWindow::heightChanged, &m_aspectTimer, qOverload<>(&QTimer::start));

    connect(window, &QWindow::windowStateChanged, this, &EngineWindowHost::onWindowStatesChanged);
    // The state reported on mapping is not the user's doing.
    m_changingState = true;
    WindowOrdering::orderIn(window);
    m_changingState = false;
    // Full screen only once mapped: a state set before is lost when the window manager takes
    // the window on.
    if (m_state.fullscreen) {
        requestFullScreen(true);
    }
    Q_EMIT windowChanged();
}

void EngineWindowHost::destroyWindow()
{
    if (!m_window) {
        return;
    }
    m_aspectTimer.stop();
    m_refitTimer.stop();
    m_stateSettleTimer.stop();
    m_requestedFullScreen.reset();
    disconnect(m_window.get(), nullptr, this, nullptr);
    disconnect(m_window.get(), nullptr, &m_aspectTimer, nullptr);
    if (VideoSurfaceItem* surface = videoSurface(m_window.get())) {
        surface->setRenderer(nullptr);
    }
    // The next file's first frame waits for the size of the window that shows it.
    if (m_renderer) {
        m_renderer->forgetTargetSize();
    }
    // Hidden, not closed: a close is what the window manager's close button asks for, and the
    // player answers that one itself.
    m_window->hide();
    m_window.reset();
    Q_EMIT windowChanged();
}

bool EngineWindowHost::willRefit() const
{
    if (m_window->windowStates() != Qt::WindowNoState || videoSize().isEmpty()) {
        return false;
    }
    const QScreen* screen = m_window->screen();
    return screen && fittedSize(screen) != m_window->size();
}

void EngineWindowHost::refitWindow()
{
    if (!willRefit()) {
        // Nothing is going to change the window's size: frames of the new file show at once.
        if (VideoSurfaceItem* surface = videoSurface(m_window.get())) {
            surface->releasePicture();
        }
        return;
    }
    QScreen* screen = m_window->screen();
    const QSize size = fittedSize(screen);
    // The engine may still show the last file's picture, which redrawn at the new size would
    // reach the screen in the new window with bars in the old aspect: the new size waits for
    // the next file's first frame.
    if (m_renderer) {
        m_renderer->setTargetSize((QSizeF(size) * m_window->devicePixelRatio()).toSize(),
                                  MpvRenderThread::Redraw::withNextFrame);
    }
    // Placed as a new window is, on the screen the window is on now, and never partly off it.
    const QRect available = screen->availableGeometry();
    m_lastWindowSize = size;
    m_window->setGeometry(windowFit::keptInside(windowFit::centred(size, available), available));
}

void EngineWindowHost::enforceAspect()
{
    if (!m_window) {
        return;
    }
    const QSize current = m_window->size();
    // A size the window manager would not grant is accepted rather than asked for again.
    const bool refused = m_aspectRequest && *m_aspectRequest != current;
    m_aspectRequest.reset();
    if (refused || !m_state.keepAspect || m_window->windowStates() != Qt::WindowNoState ||
        videoSize().isEmpty()) {
        m_lastWindowSize = current;
        return;
    }
    const QSize corrected = windowFit::keepAspect(current, m_lastWindowSize, videoSize());
    m_lastWindowSize = corrected;
    if (corrected != current) {
        m_aspectRequest = corrected;
        m_window->resize(corrected);
    }
}

void EngineWindowHost::requestFullScreen(bool fullScreen)
{
    m_requestedFullScreen = fullScreen;
    m_stateSettleTimer.start();
    // Qt reports the requested state at once; only the window manager's answer counts.
    m_changingState = true;
    if (fullScreen) {
        m_window->showFullScreen();
    } else {
        m_window->showNormal();
    }
    m_changingState = false;
}

void EngineWindowHost::onWindowStatesChanged()
{
    if (!m_window || !m_client || m_changingState) {
        return;
    }
    const bool isFullScreen = m_window->windowStates().testFlag(Qt::WindowFullScreen);
    // Until the window manager has carried out a request, what it reports may be older than
    // the request (the state on mapping, the answer to an earlier request) and is not the
    // user's doing.
    if (m_requestedFullScreen) {
        if (isFullScreen == *m_requestedFullScreen) {
            m_requestedFullScreen.reset();
            m_stateSettleTimer.stop();
        }
        return;
    }
    // A change made through the window manager is written back, as libmpv's own window does.
    if (isFullScreen != m_state.fullscreen) {
        m_state.fullscreen = isFullScreen;
        const char* value = isFullScreen ? "yes" : "no";
        mpv_set_property_async(m_client.get(), 0, nameOf(Watched::fullscreen), MPV_FORMAT_STRING,
                               &value);
    }
}

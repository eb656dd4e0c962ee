#include "RenderTurns.h"

#include "WindowClear.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QPlatformSurfaceEvent>
#include <QQuickWindow>

#include <atomic>

namespace {

// Longer than any frame either side draws on a software rasteriser, short enough that a turn
// left behind costs one stutter.
constexpr std::chrono::milliseconds patience{250};

std::atomic<bool>& turnsNeeded()
{
    static std::atomic<bool> needed{false};
    return needed;
}

void takeTurnsWith(QQuickWindow* window)
{
    if (window->property("takesRenderTurns").toBool()) {
        return;
    }
    window->setProperty("takesRenderTurns", true);
    // From the first signal of a frame that draws to the frame's end, on the window's render
    // thread. Not from the frame's beginning: the video surface may wait in its sync for the
    // engine's frame at a new size, which the engine draws in its own turn.
    const auto take = [window] {
        if (RenderTurns::needed()) {
            RenderTurns::shared().take(window, patience);
        }
    };
    const auto give = [window] { RenderTurns::shared().give(window); };
    QObject::connect(window, &QQuickWindow::afterSynchronizing, window, take, Qt::DirectConnection);
    QObject::connect(window, &QQuickWindow::beforeRendering, window, take, Qt::DirectConnection);
    QObject::connect(window, &QQuickWindow::afterFrameEnd, window, give, Qt::DirectConnection);
    QObject::connect(window, &QObject::destroyed, window, give, Qt::DirectConnection);
}

class WindowWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::PlatformSurface &&
            static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceCreated) {
            if (auto* window = qobject_cast<QQuickWindow*>(watched)) {
                takeTurnsWith(window);
            }
        }
        return false;
    }
};

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

void RenderTurns::take(const void* holder, std::chrono::milliseconds wait)
{
    std::unique_lock lock(m_mutex);
    m_given.wait_for(lock, wait, [&] { return m_holder == nullptr || m_holder == holder; });
    m_holder = holder;
}

void RenderTurns::give(const void* holder)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_holder != holder) {
            return;
        }
        m_holder = nullptr;
    }
    m_given.notify_all();
}

const void* RenderTurns::holder() const
{
    std::lock_guard lock(m_mutex);
    return m_holder;
}

RenderTurns& RenderTurns::shared()
{
    static RenderTurns turns;
    return turns;
}

void RenderTurns::watchWindows()
{
    // Elsewhere turns are never needed, and every event would pass the watcher for nothing.
    if (!qGuiApp || (!onWayland() && !needed())) {
        return;
    }
    qGuiApp->installEventFilter(new WindowWatcher(qGuiApp));
}

void RenderTurns::decideFor(QOpenGLContext* context)
{
    if (!onWayland() || !context) {
        return;
    }
    if (windowClear::softwareRasterised(context)) {
        setNeeded(true);
    }
}

bool RenderTurns::needed()
{
    return turnsNeeded().load(std::memory_order_relaxed);
}

void RenderTurns::setNeeded(bool needed)
{
    turnsNeeded().store(needed);
}

RenderTurns::EngineTurn::EngineTurn(const void* engine) : m_engine(needed() ? engine : nullptr)
{
    if (m_engine) {
        shared().take(m_engine, patience);
    }
}

RenderTurns::EngineTurn::~EngineTurn()
{
    if (m_engine) {
        shared().give(m_engine);
    }
}

#include "PlatformSetup.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QPlatformSurfaceEvent>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSurfaceFormat>
#include <QtGui/qguiapplication_platform.h>
#include <QtGui/qopenglcontext_platform.h>
#include <QThread>

#include <algorithm>
#include <chrono>

#include <dlfcn.h>
#if QT_CONFIG(xcb_glx_plugin)
#include <X11/Xlib.h>
#endif

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Qt's own setter of the share context, exported by Qt GUI but declared only in its private
// headers. The QGuiApplication sets it through the same function when it creates the context.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace platform {

namespace {

// glibc gives each thread that allocates an arena of its own, up to eight per core. The
// engine's decoder threads, the software rasteriser's threads and Qt's each keep one, and the
// memory freed in one is never reused by the others: shared arenas keep the player a few MB
// smaller while it plays. Too few cost far more than they save: with two, the rasteriser's
// compute threads and the decoder's threads queued for the arenas' locks on an HDR clip, a
// fifth of the program's CPU. Eight take nearly all of that back and keep the memory as
// small as two did; sixteen are a little faster there and 3 MB larger. A limit the user set
// in the environment stands.
constexpr int mallocArenas = 8;

void limitMallocArenas()
{
#if defined(__GLIBC__) && defined(M_ARENA_MAX)
    if (qEnvironmentVariableIsSet("MALLOC_ARENA_MAX") ||
        qEnvironmentVariable("GLIBC_TUNABLES").contains(QLatin1String("arena_max"))) {
        return;
    }
    mallopt(M_ARENA_MAX, mallocArenas);
#endif
}

// Mesa's software rasteriser starts a thread per core, for its drawing and again for its
// compute shaders, and wakes every one of them for each batch of drawing. Beyond eight the
// waking costs more than the threads give at video sizes: eight in place of fifteen drew
// every frame of 720p and 1080p clips for 7-8 % less of the player's CPU, and as many
// frames of an HDR clip, whose tone mapping is a compute shader, for a tenth less. Read by
// the driver as it loads; other drivers ignore it. A count the user set stands.
void limitRasteriserThreads()
{
    if (qEnvironmentVariableIsSet("LP_NUM_THREADS")) {
        return;
    }
    const int cores = QThread::idealThreadCount();
    if (const int threads = rasteriserThreads(cores); threads < cores) {
        qputenv("LP_NUM_THREADS", QByteArray::number(threads));
    }
}

ShareContextBuilder* pendingBuilder = nullptr; // set and cleared on the main thread

// libGL's own, already loaded by the engine; looked up rather than linked, so that a system
// without it still starts.
using QueryExtensions = const char* (*)(void* display, int screen);

} // namespace

int rasteriserThreads(int cores)
{
    return std::min(cores, 8);
}

void prepareApplication(ShareContext shareContext)
{
    limitMallocArenas();
    limitRasteriserThreads();
    if (shareContext == ShareContext::withApplication) {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    }
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
}

ShareContextBuilder::ShareContextBuilder()
{
    std::promise<void> driverReady;
    m_driverReady = driverReady.get_future().share();
    if (QOpenGLContext::globalShareContext()) {
        m_installed = true;
        driverReady.set_value();
        return;
    }
    pendingBuilder = this;
    qGuiApp->installEventFilter(this);
#if QT_CONFIG(xcb_glx_plugin)
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    auto query = reinterpret_cast<QueryExtensions>(dlsym(RTLD_DEFAULT, "glXQueryExtensionsString"));
    if (x11 && x11->display() && query) {
        // Qt loads its OpenGL integration for X11 lazily, unguarded, the first time any
        // thread asks: asked here, it is loaded on this thread before the others start. A
        // null context is turned down without a call into OpenGL.
        (void)QNativeInterface::QGLXContext::fromNative(nullptr);
        // The first GLX call on a display sets up its screens, which loads and starts the
        // driver. Xlib is thread-safe here: Qt initialises its threads before it opens the
        // display. A pixel buffer, which any thread may make, then stands in for a window.
        m_driver = std::thread(
            [query, display = x11->display(), ready = std::move(driverReady)]() mutable {
                query(display, DefaultScreen(display));
                ready.set_value();
            });
        m_madeElsewhere = true;
        return;
    }
#endif
    driverReady.set_value();
}

ShareContextBuilder::~ShareContextBuilder()
{
    if (pendingBuilder == this) {
        pendingBuilder = nullptr;
    }
    if (m_driver.joinable()) {
        m_driver.join();
    }
    if (m_context && QOpenGLContext::globalShareContext() == m_context.get()) {
        qt_gl_set_global_share_context(nullptr);
    }
    if (m_context) {
        m_context.reset();
        // The context's group goes with a deferred delete, after the event loop has ended.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

bool ShareContextBuilder::eventFilter(QObject* watched, QEvent* event)
{
    // Sent as a window's surface is made, before any context draws into it.
    if (event->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceCreated &&
        qobject_cast<QQuickWindow*>(watched)) {
        install();
    }
    return false;
}

void ShareContextBuilder::install()
{
    if (m_installed) {
        return;
    }
    m_installed = true;
    qGuiApp->removeEventFilter(this);
    if (m_ordered) {
        try {
            m_context = m_ordered->get();
        } catch (const std::future_error&) {
            // Its maker went without making it.
        }
    } else {
        m_driverReady.wait();
        auto context = std::make_unique<QOpenGLContext>();
        context->setFormat(QSurfaceFormat::defaultFormat());
        if (context->create()) {
            m_context = std::move(context);
        }
    }
    // Without it the windows draw unshared, and the engine's renderer says why the video
    // cannot be shown.
    if (m_context) {
        qt_gl_set_global_share_context(m_context.get());
    }
}

QOpenGLContext* shareContext()
{
    if (pendingBuilder) {
        pendingBuilder->install();
    }
    return QOpenGLContext::globalShareContext();
}

std::optional<ShareContextOrder> orderShareContext()
{
    if (!pendingBuilder || !pendingBuilder->m_madeElsewhere || pendingBuilder->m_installed ||
        pendingBuilder->m_ordered) {
        return std::nullopt;
    }
    ShareContextOrder order;
    order.driverReady = pendingBuilder->m_driverReady;
    pendingBuilder->m_ordered = order.delivery.get_future();
    return order;
}

void askAheadForWindows()
{
    if (!pendingBuilder || pendingBuilder->m_driverReady.wait_for(std::chrono::seconds(0)) !=
                               std::future_status::ready) {
        return;
    }
    (void)QOpenGLContext::supportsThreadedOpenGL();
}

} // namespace platform

#include "PlatformSetup.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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

} // namespace

void prepareApplication()
{
    limitMallocArenas();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
}

} // namespace platform

#include "LaunchTrace.h"

#include "VideoSurfaceItem.h"

#include <QFile>
#include <QQuickWindow>

#include <ctime>
#include <memory>
#include <unistd.h>

Q_LOGGING_CATEGORY(launchTrace, "brontel.launch", QtWarningMsg)

namespace {

// The process's start in the kernel's clock since boot, which also counts the dynamic
// loader's work before main.
double processStartSeconds()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray text = stat.readAll();
    // The command name may hold spaces; the fields after it are counted from its end.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    constexpr int startTimeField = 22 - 3;
    if (fields.size() <= startTimeField) {
        return 0;
    }
    return fields[startTimeField].toDouble() / double(sysconf(_SC_CLK_TCK));
}

double secondsSinceBoot()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

namespace LaunchTrace {

void mark(const char* step)
{
    if (!launchTrace().isDebugEnabled()) {
        return;
    }
    static const double start = processStartSeconds();
    qCDebug(launchTrace, "%7.1f ms  %s", (secondsSinceBoot() - start) * 1000, step);
}

namespace {

// Marks the step the first time `signal` fires, on whichever thread emits it.
template <typename Sender, typename Signal>
void markOnce(Sender* sender, Signal signal, const char* name)
{
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(
        sender, signal, sender,
        [connection, name] {
            QObject::disconnect(*connection);
            mark(name);
        },
        Qt::DirectConnection);
}

} // namespace

void markFirstFrame(QWindow* window, const char* name)
{
    auto* quick = qobject_cast<QQuickWindow*>(window);
    if (quick && launchTrace().isDebugEnabled()) {
        markOnce(quick, &QQuickWindow::frameSwapped, name);
    }
}

void markFirstVideoFrame(VideoSurfaceItem* surface, const char* name)
{
    if (launchTrace().isDebugEnabled()) {
        markOnce(surface, &VideoSurfaceItem::framePresented, name);
    }
}

} // namespace LaunchTrace

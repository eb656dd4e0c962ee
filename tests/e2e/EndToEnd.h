// What the end-to-end suites share: a user with a temporary home who launches the real program,
// the X server's view of its windows and of the screen, and clips of one solid colour.
#pragma once

#include "Postmortem.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

// Waits for a state of the X server, judged once per poll. QTRY judges the condition again after
// it held, and a window being mapped or unmapped in between made such checks fail at random.
#define WAIT_FOR(condition, timeout)                                                               \
    QVERIFY2(QTest::qWaitFor([&] { return bool(condition); }, timeout), #condition)

namespace e2e {

// A quit is answered once libmpv is destroyed; that must not take longer than this.
constexpr int quitLimit = 5000;
constexpr int appearLimit = 20000;

// Runs a helper tool to completion and returns its standard output.
inline QByteArray tool(const QString& program, const QStringList& arguments, int timeout = 10000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(timeout)) {
        process.kill();
        process.waitForFinished(2000);
        return {};
    }
    return process.readAllStandardOutput();
}

struct Window {
    quint64 id = 0;
    QString name;
    QRect geometry;
    bool viewable = false;

    QString property(const char* atom) const
    {
        return QString::fromUtf8(tool("xprop", {"-id", QString::number(id), atom})).trimmed();
    }
    // _NET_WM_WINDOW_OPACITY, 0 to 1; a window without the property is opaque.
    double opacity() const
    {
        static const QRegularExpression value(QStringLiteral("= (\\d+)"));
        const auto match = value.match(property("_NET_WM_WINDOW_OPACITY"));
        return match.hasMatch() ? match.captured(1).toDouble() / 0xffffffffu : 1.0;
    }
    bool isFullScreen() const
    {
        return property("_NET_WM_STATE").contains(u"_NET_WM_STATE_FULLSCREEN");
    }
};

inline std::optional<Window> describe(quint64 id)
{
    const QString text = QString::fromUtf8(tool("xwininfo", {"-id", QString::number(id)}));
    if (text.isEmpty()) {
        return std::nullopt;
    }
    auto number = [&text](const QString& label) {
        const QRegularExpression pattern(QRegularExpression::escape(label) +
                                         QStringLiteral(":\\s+(-?\\d+)"));
        return pattern.match(text).captured(1).toInt();
    };
    static const QRegularExpression name(QStringLiteral("Window id: \\S+ \"(.*)\"\\n"));
    Window window;
    window.id = id;
    window.name = name.match(text).captured(1);
    window.geometry = QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"),
                            number("Width"), number("Height"));
    window.viewable = text.contains(u"Map State: IsViewable");
    return window;
}

inline QSize screenSize()
{
    const QStringList parts =
        QString::fromUtf8(tool("xdotool", {"getdisplaygeometry"})).split(u' ');
    return QSize(parts.value(0).toInt(), parts.value(1).trimmed().toInt());
}

inline QImage screenshot()
{
    return QImage::fromData(tool("import", {"-window", "root", "png:-"}), "PNG");
}

inline bool near(QColor a, QColor b)
{
    constexpr int tolerance = 24;
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

// The colour on screen at the window's centre and halfway to its left and right edges.
inline bool shows(const Window& window, QColor colour)
{
    const QImage shot = screenshot();
    const QPoint centre = window.geometry.center();
    const int quarter = window.geometry.width() / 4;
    for (const QPoint& point : {centre, centre - QPoint(quarter, 0), centre + QPoint(quarter, 0)}) {
        if (!near(shot.pixelColor(point), colour)) {
            return false;
        }
    }
    return true;
}

inline bool hasAspect(const Window& window, QSize video)
{
    const QSize size = window.geometry.size();
    return !size.isEmpty() && qAbs(double(size.width()) / size.height() -
                                   double(video.width()) / video.height()) < 0.02;
}

inline void sendKeys(const Window& window, const QString& keys)
{
    tool("xdotool", {"windowactivate", "--sync", QString::number(window.id)}, 3000);
    tool("xdotool", {"key", "--clearmodifiers", keys});
}

inline bool signalProcess(QProcess* process, int signalNumber)
{
    return ::kill(pid_t(process->processId()), signalNumber) == 0;
}

// One user: a temporary home with its own configuration, data and runtime directories, and
// a session bus of its own, so that no case hands files to another case's program.
// Every file of an account, as its owner: root passes over file modes, so a case about a
// file the user may not read runs the program as an unprivileged account.
inline void giveTo(const QString& path, uid_t uid)
{
    QVERIFY2(::chown(QFile::encodeName(path).constData(), uid, uid) == 0, qPrintable(path));
    if (QFileInfo(path).isDir()) {
        for (const QFileInfo& entry :
             QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            giveTo(entry.filePath(), uid);
        }
    }
}

// A temporary home with its own XDG directories and, unless told otherwise, its own session
// bus; the processes started in it go with it.
class Home {
public:
    enum class Bus { own, none };

    explicit Home(Bus bus = Bus::own)
    {
        QDir root(m_home.path());
        for (const char* sub : {"config", "data", "cache", "runtime"}) {
            root.mkpath(sub);
        }
        QFile::setPermissions(root.filePath("runtime"), QFileDevice::ReadOwner |
                                                            QFileDevice::WriteOwner |
                                                            QFileDevice::ExeOwner);
        m_environment = QProcessEnvironment::systemEnvironment();
        // A Wayland socket is named relative to the runtime directory, which the home replaces.
        if (const QString socket = m_environment.value("WAYLAND_DISPLAY");
            !socket.isEmpty() && QDir::isRelativePath(socket)) {
            m_environment.insert("WAYLAND_DISPLAY",
                                 QDir(m_environment.value("XDG_RUNTIME_DIR")).filePath(socket));
        }
        m_environment.insert("HOME", m_home.path());
        m_environment.insert("XDG_CONFIG_HOME", root.filePath("config"));
        m_environment.insert("XDG_DATA_HOME", root.filePath("data"));
        m_environment.insert("XDG_CACHE_HOME", root.filePath("cache"));
        m_environment.insert("XDG_RUNTIME_DIR", root.filePath("runtime"));
        m_environment.insert("MESA_SHADER_CACHE_DISABLE", "true");
        // No desktop environment: the desktop's tools take their generic, documented paths.
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID", "XDG_SESSION_DESKTOP", "BROWSER"}) {
            m_environment.remove(name);
        }
        if (bus == Bus::none) {
            // Set, so that libdbus does not launch a bus of its own for the display.
            m_environment.insert("DBUS_SESSION_BUS_ADDRESS",
                                 "unix:path=" + root.filePath("runtime/no-bus"));
            return;
        }
        m_bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (m_bus.waitForStarted(5000) && m_bus.waitForReadyRead(5000)) {
            m_environment.insert("DBUS_SESSION_BUS_ADDRESS",
                                 QString::fromUtf8(m_bus.readLine()).trimmed());
        }
    }

    ~Home()
    {
        for (const auto& process : m_processes) {
            testing::showWhatHappened(*process, QStringLiteral(BRONTEL_EXECUTABLE));
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
        m_bus.terminate();
        m_bus.waitForFinished(5000);
    }

    QString path() const { return m_home.path(); }
    QString filePath(const QString& relative) const { return m_home.filePath(relative); }
    QProcessEnvironment& environment() { return m_environment; }

    // Starts a program in this home; with `quiet` its standard output is dropped.
    QProcess* start(const QString& program, const QStringList& arguments,
                    const QString& workingDirectory = {}, bool quiet = false)
    {
        auto& process = m_processes.emplace_back(std::make_unique<QProcess>());
        testing::preparePostmortem(*process);
        process->setProcessEnvironment(m_environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (quiet) {
            process->setStandardOutputFile(QProcess::nullDevice());
        }
        if (!workingDirectory.isEmpty()) {
            process->setWorkingDirectory(workingDirectory);
        }
        process->start(program, arguments);
        process->waitForStarted(5000);
        return process.get();
    }

    // Runs a tool to completion in this home; its standard output, or nothing when it failed or
    // took too long.
    std::optional<QString> run(const QString& program, const QStringList& arguments,
                               int timeout = 10000) const
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(program, arguments);
        if (!process.waitForFinished(timeout)) {
            process.kill();
            process.waitForFinished(2000);
            return std::nullopt;
        }
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            return std::nullopt;
        }
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    static bool exitsCleanly(QProcess* process, int timeout = quitLimit)
    {
        // waitForFinished is false for a process that has already finished.
        const bool finished =
            process->state() == QProcess::NotRunning || process->waitForFinished(timeout);
        testing::showStacks(*process, QStringLiteral(BRONTEL_EXECUTABLE));
        return finished && process->error() != QProcess::FailedToStart &&
               process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    }

private:
    QTemporaryDir m_home;
    QProcessEnvironment m_environment;
    QProcess m_bus;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// Someone who launches the real program in a home of their own.
class User : public Home {
public:
    // With `account`, the program runs as that user id, which owns the home.
    explicit User(std::optional<uid_t> account = std::nullopt) : m_account(account)
    {
        if (m_account) {
            giveTo(path(), *m_account);
        }
    }

    QString configFile() const { return filePath("config/Brontel/Brontel.json"); }
    QString logFile() const { return filePath("data/Brontel/mpv.log"); }

    QProcess* launch(const QStringList& arguments, const QString& workingDirectory = {})
    {
        if (!m_account) {
            return start(QStringLiteral(BRONTEL_EXECUTABLE), arguments, workingDirectory, true);
        }
        // setpriv runs the program in its own process, so the process id stays the program's.
        const QString id = QString::number(*m_account);
        return start(QStringLiteral("setpriv"),
                     QStringList{"--reuid=" + id, "--regid=" + id, "--clear-groups",
                                 QStringLiteral(BRONTEL_EXECUTABLE)} +
                         arguments,
                     workingDirectory, true);
    }

    // A launch while one runs hands its files over and leaves at once.
    bool handOver(const QStringList& arguments)
    {
        QProcess* process = launch(arguments);
        return exitsCleanly(process, 20000);
    }

    // A file manager's open: the desktop asks the running program on the session bus.
    bool openThroughTheDesktop(const QStringList& paths) const
    {
        QStringList uris;
        for (const QString& path : paths) {
            uris << QLatin1Char('\'') + QUrl::fromLocalFile(path).toString() + QLatin1Char('\'');
        }
        return run("gdbus",
                   {"call", "--session", "--dest", "org.brontel.Brontel", "--object-path",
                    "/org/brontel/Brontel", "--method", "org.freedesktop.Application.Open",
                    QLatin1Char('[') + uris.join(u',') + QLatin1Char(']'), "{}"},
                   20000)
            .has_value();
    }

    QList<Window> windows(QProcess* process) const
    {
        QList<Window> result;
        const QByteArray ids =
            tool("xdotool", {"search", "--pid", QString::number(process->processId())});
        for (const QByteArray& line : ids.split('\n')) {
            // xwininfo without a window id waits for a click.
            if (const quint64 id = line.trimmed().toULongLong(); id != 0) {
                if (const auto window = describe(id)) {
                    result << *window;
                }
            }
        }
        return result;
    }

    std::optional<Window> library(QProcess* process) const
    {
        for (const Window& window : windows(process)) {
            if (window.name == u"Brontel") {
                return window;
            }
        }
        return std::nullopt;
    }

    // The engine's window: any shown window of the program that is not the library.
    std::optional<Window> player(QProcess* process) const
    {
        for (const Window& window : windows(process)) {
            if (window.viewable && window.name != u"Brontel") {
                return window;
            }
        }
        return std::nullopt;
    }

    // Waits for the engine's window to be fully shown with the colour at its centre.
    std::optional<Window> playing(QProcess* process, QColor colour, int timeout = appearLimit) const
    {
        std::optional<Window> found;
        const bool shown = QTest::qWaitFor(
            [&] {
                found = player(process);
                return found && found->opacity() > 0.99 && shows(*found, colour);
            },
            timeout);
        return shown ? found : std::nullopt;
    }

    bool libraryShown(QProcess* process) const
    {
        const auto window = library(process);
        return window && window->viewable && window->opacity() > 0.99;
    }

    QString log() const
    {
        QFile file(logFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // libmpv was destroyed once, in order: its core ran "quit" and its main handle went away.
    // The log's writer stops with the engine's shutdown, and what libmpv says after that is
    // not written: under load that can be these last lines. The log then has to end in the
    // shutdown, after its stop or the render context's release (which only the engine's
    // termination does), and may not show either step twice.
    bool engineShutDownOnce() const
    {
        const QString text = log();
        const qsizetype quits = text.count(u"[cplayer] Run command: quit,");
        const qsizetype exits = text.count(u"[main] Exiting...");
        if (quits == 1 && exits == 1) {
            return true;
        }
        // The shutdown begins with its own stop, which keeps the playlist.
        const qsizetype shutdown = std::max(
            text.lastIndexOf(u"[libmpv_render] flushing shader cache"),
            text.lastIndexOf(u"Run command: stop, flags=64, args=[flags=\"keep-playlist\"]"));
        return quits <= 1 && exits <= 1 && shutdown >= 0 &&
               text.indexOf(u"Run command: loadfile", shutdown) < 0;
    }

    std::optional<QJsonObject> settings() const
    {
        QFile file(configFile());
        if (!file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            return std::nullopt;
        }
        return document.object();
    }

    QStringList recents() const
    {
        QStringList paths;
        for (const auto& value :
             settings().value_or(QJsonObject()).value("recentFiles").toArray()) {
            paths << value.toString();
        }
        return paths;
    }

    // Where the settings file says the file was left.
    std::optional<double> resumePosition(const QString& path) const
    {
        for (const auto& value :
             settings().value_or(QJsonObject()).value("resumePositions").toArray()) {
            const QJsonObject entry = value.toObject();
            if (entry.value("path").toString() == path) {
                return entry.value("position").toDouble();
            }
        }
        return std::nullopt;
    }

    void seedRecents(const QStringList& paths) const
    {
        QDir().mkpath(QFileInfo(configFile()).absolutePath());
        QFile file(configFile());
        file.open(QIODevice::WriteOnly);
        file.write(QJsonDocument(QJsonObject{{"migratedFromOrvi", true},
                                             {"recentFiles", QJsonArray::fromStringList(paths)}})
                       .toJson());
        file.close();
        if (m_account) {
            giveTo(filePath("config"), *m_account);
        }
    }

private:
    std::optional<uid_t> m_account;
};

// Solid colours, so that a screenshot tells the clip's frames from anything else.
const QColor red(0xc0, 0x20, 0x40);
const QColor green(0x30, 0xb0, 0x50);
const QColor blue(0x20, 0x60, 0xd0);

// A clip of one colour, made by ffmpeg into `directory`; empty when ffmpeg failed.
inline QString makeClip(const QString& directory, const QString& name, QColor colour, QSize size,
                        int seconds = 30)
{
    const QString path = QDir(directory).filePath(name);
    const QString source = QStringLiteral("color=c=0x%1:s=%2x%3:r=25:d=%4")
                               .arg(colour.name().mid(1))
                               .arg(size.width())
                               .arg(size.height())
                               .arg(seconds);
    const int status = QProcess::execute(
        "ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source, "-c:v",
                   "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", path});
    return status == 0 ? path : QString();
}

} // namespace e2e

// The real program as the desktop reaches it: installed into a prefix and opened through the
// desktop's own file opener, and driven by the desktop's media controls (playerctl and plain
// D-Bus calls on a private session bus).
#include "EndToEnd.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace {

constexpr int appearLimit = 20000;
constexpr int quitLimit = 10000;
const QString mpris = QStringLiteral("org.mpris.MediaPlayer2.brontel");
const QString mprisPath = QStringLiteral("/org/mpris/MediaPlayer2");

// A home of its own, and the desktop's media controls on its bus.
class Session : public e2e::Home {
public:
    explicit Session(bool withBus = true) : Home(withBus ? Bus::own : Bus::none) {}

    QString player(const QStringList& arguments)
    {
        return run("playerctl", QStringList{"--player=brontel"} + arguments).value_or(QString());
    }

    // A call on the media-player object; absent when the player answers with an error.
    std::optional<QString> call(const QString& method, const QStringList& arguments = {})
    {
        return run("gdbus", QStringList{"call", "--session", "--dest", mpris, "--object-path",
                                        mprisPath, "--method", method} +
                                arguments);
    }

    // A property of the player interface as gdbus prints it, "(<true>,)".
    QString property(const QString& name)
    {
        return call("org.freedesktop.DBus.Properties.Get", {"org.mpris.MediaPlayer2.Player", name})
            .value_or(QString());
    }

    // The process that owns a bus name, 0 while nobody does.
    qint64 owner(const QString& name)
    {
        static const QRegularExpression number(QStringLiteral("\\(uint32 (\\d+),\\)"));
        const QString reply =
            run("gdbus", {"call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                          "/org/freedesktop/DBus", "--method",
                          "org.freedesktop.DBus.GetConnectionUnixProcessID", name})
                .value_or(QString());
        return number.match(reply).captured(1).toLongLong();
    }
};

bool exitsCleanly(QProcess* process, int timeout = quitLimit)
{
    return e2e::Home::exitsCleanly(process, timeout);
}

double seconds(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : -1;
}

} // namespace

class DesktopTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_media;
    QString m_red, m_green, m_list;

    QString clip(const QString& name, const QString& colour)
    {
        const QString path = m_media.filePath(name);
        const int status = QProcess::execute(
            "ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                       "color=c=" + colour + ":s=320x240:r=25:d=30", "-c:v", "libx264", "-preset",
                       "ultrafast", "-pix_fmt", "yuv420p", path});
        return status == 0 ? path : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_media.isValid());
        m_red = clip("red.mp4", "0xc02040");
        m_green = clip("green.mp4", "0x30b050");
        QVERIFY(!m_red.isEmpty() && !m_green.isEmpty());
        // A playlist file is how a queue reaches the program from outside.
        m_list = m_media.filePath("both.m3u");
        QFile list(m_list);
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write((m_red + '\n' + m_green + '\n').toUtf8());
    }

    void mediaControlsDriveTheProgram()
    {
        Session session;
        QProcess* running = session.start(BRONTEL_EXECUTABLE, {m_list});
        WAIT_FOR(
            session.run("playerctl", {"--list-all"}).value_or("").split('\n').contains("brontel"),
            appearLimit);
        WAIT_FOR(session.player({"status"}) == u"Playing", appearLimit);
        // Until the engine names the title, it is the opened file's name.
        WAIT_FOR(session.player({"metadata", "title"}) == u"red", appearLimit);
        WAIT_FOR(session.player({"metadata", "xesam:url"}) == QUrl::fromLocalFile(m_red).toString(),
                 appearLimit);
        WAIT_FOR(session.player({"metadata", "mpris:length"}) == u"30000000", appearLimit);
        WAIT_FOR(session.property("CanGoNext") == u"(<true>,)", appearLimit);

        // The desktop hears of changes as they happen, not only when it asks.
        QProcess* monitor = session.start(
            "dbus-monitor", {"--session", "type='signal',path='/org/mpris/MediaPlayer2'"});
        QByteArray heard;
        auto hears = [&](const QRegularExpression& pattern) {
            heard += monitor->readAllStandardOutput();
            return pattern.match(QString::fromUtf8(heard)).hasMatch();
        };
        // Told once it became the listener; what came before is not this case's to judge.
        WAIT_FOR(hears(QRegularExpression("NameAcquired|NameLost")), appearLimit);
        heard.clear();
        session.player({"play-pause"});
        WAIT_FOR(hears(QRegularExpression(R"(PropertiesChanged[^\n]*\n(.*\n)*.*"Paused")")),
                 appearLimit);
        QCOMPARE(session.player({"status"}), QStringLiteral("Paused"));

        session.player({"position", "12"});
        WAIT_FOR(qAbs(seconds(session.player({"position"})) - 12) < 0.5, appearLimit);
        // Seeked carries where the seek landed, in microseconds.
        WAIT_FOR(hears(QRegularExpression(R"(member=Seeked[^\n]*\n\s*int64 1[12]\d{6}\n)")),
                 appearLimit);

        // Play resumes; a second Play changes nothing.
        session.player({"play"});
        session.player({"play"});
        WAIT_FOR(session.player({"status"}) == u"Playing", appearLimit);

        session.player({"next"});
        WAIT_FOR(session.player({"metadata", "title"}) == u"green", appearLimit);
        WAIT_FOR(session.property("CanGoNext") == u"(<false>,)", appearLimit);

        // Another scheme is refused and changes nothing; a local file replaces what plays.
        QVERIFY(!session.call("org.mpris.MediaPlayer2.Player.OpenUri",
                              {"https://example.org/red.mp4"}));
        QVERIFY(session.call("org.mpris.MediaPlayer2.Player.OpenUri",
                             {QUrl::fromLocalFile(m_red).toString()}));
        WAIT_FOR(session.player({"metadata", "title"}) == u"red", appearLimit);

        QVERIFY(session.call("org.mpris.MediaPlayer2.Quit"));
        QVERIFY2(exitsCleanly(running), "Quit did not end the program in order");
    }

    // The installed entry makes Brontel the opener of videos, for the generic opener and for
    // GLib's (which file managers use); the second open reaches the Brontel that already runs.
    void theFileOpenerStartsBrontelAndHandsOver_data()
    {
        QTest::addColumn<QStringList>("opener");
        QTest::newRow("xdg-open") << QStringList{"xdg-open"};
        QTest::newRow("gio open") << QStringList{"gio", "open"};
    }

    void theFileOpenerStartsBrontelAndHandsOver()
    {
        QFETCH(QStringList, opener);
        Session session;
        const QString prefix = session.filePath("prefix");
        QVERIFY(session.run("cmake", {"--install", BRONTEL_BUILD_DIR, "--prefix", prefix}, 60000));
        QVERIFY(session.run("update-desktop-database", {prefix + "/share/applications"}));
        QProcessEnvironment& environment = session.environment();
        environment.insert("XDG_DATA_DIRS", prefix + "/share:/usr/share");
        environment.insert("PATH", prefix + "/bin:" + environment.value("PATH"));
        QCOMPARE(session.run("xdg-mime", {"query", "default", "video/mp4"}),
                 QStringLiteral("org.brontel.Brontel.desktop"));

        const QString program = opener.first();
        const QStringList arguments = opener.mid(1);
        QProcess* first = session.start(program, arguments + QStringList{m_red});
        WAIT_FOR(session.owner("org.brontel.Brontel") != 0, appearLimit);
        WAIT_FOR(session.player({"metadata", "xesam:url"}) == QUrl::fromLocalFile(m_red).toString(),
                 appearLimit);
        const qint64 running = session.owner("org.brontel.Brontel");

        QProcess* second = session.start(program, arguments + QStringList{m_green});
        QVERIFY2(exitsCleanly(second, appearLimit), "the second open did not finish");
        WAIT_FOR(session.player({"metadata", "xesam:url"}) ==
                     QUrl::fromLocalFile(m_green).toString(),
                 appearLimit);
        QCOMPARE(session.owner("org.brontel.Brontel"), running);

        QVERIFY(session.call("org.mpris.MediaPlayer2.Quit"));
        WAIT_FOR(session.owner("org.brontel.Brontel") == 0, quitLimit);
        // xdg-open waits for the program it started, gio does not.
        QVERIFY2(exitsCleanly(first), "the opener did not finish");
    }

    void runsWithoutASessionBus()
    {
        Session session(false);
        QProcess* running = session.start(BRONTEL_EXECUTABLE, {m_red});
        const QString pid = QString::number(running->processId());
        WAIT_FOR(
            !session.run("xdotool", {"search", "--onlyvisible", "--pid", pid, "--name", "^red"})
                 .value_or("")
                 .isEmpty(),
            appearLimit);
        QCOMPARE(running->state(), QProcess::Running);
        ::kill(pid_t(running->processId()), SIGTERM);
        QVERIFY(exitsCleanly(running));
    }
};

QTEST_GUILESS_MAIN(DesktopTest)
#include "tst_desktop.moc"

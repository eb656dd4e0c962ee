// The real program on a Wayland desktop: weston fills the X screen, the program is its client,
// and keys reach it through weston's X window. Windows of Wayland clients have no X ids, so the
// program is judged by how much of the screen shows the clip's colour.
#include "EndToEnd.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace e2e;

namespace {

constexpr int waylandLimit = 20000;

// The share of the screen, sampled on a grid, that shows the colour.
double coverage(QColor colour)
{
    const QImage shot = screenshot();
    if (shot.isNull()) {
        return -1;
    }
    constexpr int step = 16;
    int samples = 0;
    int matches = 0;
    for (int y = step / 2; y < shot.height(); y += step) {
        for (int x = step / 2; x < shot.width(); x += step) {
            ++samples;
            matches += near(shot.pixelColor(x, y), colour) ? 1 : 0;
        }
    }
    return samples == 0 ? -1 : double(matches) / samples;
}

// Waits for the screen to show what `judge` looks for; on failure the message gives the share of
// the colour seen last, and the screen is kept under the scratch directory to look at.
#define WAIT_FOR_SCREEN(judge, colour)                                                             \
    QVERIFY2(QTest::qWaitFor([&] { return judge(colour); }, waylandLimit),                         \
             qPrintable(failure(#judge "(" #colour ")", colour)))

QString failure(const QString& what, QColor colour)
{
    const QImage shot = screenshot();
    const QString file = QDir::temp().filePath(
        QStringLiteral("tst_e2e_wayland-%1.png").arg(QTest::currentTestFunction()));
    shot.save(file);
    return QStringLiteral("%1: the colour covers %2 of the screen (%3)")
        .arg(what)
        .arg(coverage(colour))
        .arg(file);
}

// Shown in a window: a good part of the screen, though not all of it.
bool inAWindow(QColor colour)
{
    const double share = coverage(colour);
    return share > 0.05 && share < 0.9;
}

bool fillsTheOutput(QColor colour)
{
    return coverage(colour) > 0.97;
}

bool gone(QColor colour)
{
    const double share = coverage(colour);
    return share >= 0 && share < 0.005;
}

// A user whose engine's commands, and the full-screen writes that a key such as Escape may
// make in their place, are shown when the case failed.
class WaylandUser : public User {
public:
    ~WaylandUser()
    {
        if (!QTest::currentTestFailed()) {
            return;
        }
        for (const QString& line : log().split(u'\n')) {
            if ((line.contains(u"Run command") && !line.contains(u"section")) ||
                line.contains(u"Set property: fullscreen")) {
                qWarning().noquote() << line.left(200);
            }
        }
    }
};

// Keys go to whichever X window has the focus, which is weston's output; weston hands them
// to its focused client. `xdotool key` releases every key it presses.
void press(const QString& keys)
{
    tool("xdotool", {"key", "--clearmodifiers", keys});
}

bool quitsWithCtrlQ(QProcess* process)
{
    press("ctrl+q");
    return User::exitsCleanly(process, waylandLimit);
}

} // namespace

class WaylandEndToEndTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_media;
    QString m_red, m_green;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_media.isValid());
        QVERIFY2(!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"), "not on a Wayland desktop");
        m_red = makeClip(m_media.path(), "red.mp4", red, {320, 240});
        m_green = makeClip(m_media.path(), "green.mp4", green, {320, 240});
        QVERIFY(!m_red.isEmpty() && !m_green.isEmpty());
        QVERIFY(!screenSize().isEmpty());
        // Off the program's windows, so that no controls are drawn over the picture.
        const QSize screen = screenSize();
        tool("xdotool", {"mousemove", QString::number(screen.width() - 2),
                         QString::number(screen.height() - 2)});
    }

    void showsTheFirstFrameAndFillsTheOutputInFullScreen()
    {
        WaylandUser user;
        QProcess* running = user.launch({m_red});
        WAIT_FOR_SCREEN(inAWindow, red);

        press("f");
        WAIT_FOR_SCREEN(fillsTheOutput, red);
        press("f");
        WAIT_FOR_SCREEN(inAWindow, red);

        QVERIFY2(quitsWithCtrlQ(running), qPrintable(QString::number(running->exitCode())));
    }

    void escapeGoesBackToTheLibrary()
    {
        WaylandUser user;
        QProcess* running = user.launch({m_red});
        WAIT_FOR_SCREEN(inAWindow, red);

        press("Escape");
        WAIT_FOR_SCREEN(gone, red);
        QCOMPARE(running->state(), QProcess::Running);
        // Still serving: a file handed over at once, while the player fades out, plays.
        QVERIFY(user.handOver({m_green}));
        WAIT_FOR_SCREEN(inAWindow, green);

        QVERIFY2(quitsWithCtrlQ(running), qPrintable(QString::number(running->exitCode())));
    }

    void aSecondLaunchHandsItsFileToTheRunningProgram()
    {
        WaylandUser user;
        QProcess* running = user.launch({m_red});
        WAIT_FOR_SCREEN(inAWindow, red);

        QVERIFY2(user.handOver({m_green}), "the second launch did not exit 0");
        WAIT_FOR_SCREEN(inAWindow, green);
        WAIT_FOR_SCREEN(gone, red);
        QCOMPARE(running->state(), QProcess::Running);

        QVERIFY2(quitsWithCtrlQ(running), qPrintable(QString::number(running->exitCode())));
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    WaylandEndToEndTest wayland;
    return testing::runSuites(argc, argv, {&wayland});
}

#include "tst_e2e_wayland.moc"

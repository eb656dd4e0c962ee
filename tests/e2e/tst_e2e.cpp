// The real program, started as a user would under the test's display (a window manager and a
// compositor around it), observed from outside through the X server: its windows, their
// properties and a screenshot, the process's exit status, the engine log and the settings file.
#include "EndToEnd.h"
#include "EngineNumber.h"
#include "TestSupport.h"

#include <QCoreApplication>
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

#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <unistd.h>

using namespace e2e;
using namespace testing;

class EndToEndTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_media;
    QString m_red, m_green, m_wide;

    QString clip(const QString& name, QColor colour, QSize size, int seconds = 30)
    {
        return makeClip(m_media.path(), name, colour, size, seconds);
    }

    // Quitting: Ctrl+Q to whichever window has the focus, or a signal.
    // `again`: a second quit straight after the first, which finds the windows going.
    static void quit(User& user, QProcess* process, const QString& how, bool again = false)
    {
        if (how == u"ctrl+q") {
            // While the file opens, the program's windows come and go: one seen a moment ago
            // may not be there now. The key goes to the window that is, as a user's would.
            std::optional<Window> window;
            const auto found = [&] {
                window = user.player(process);
                if (!window) {
                    window = user.library(process);
                }
                return bool(window);
            };
            if (again) {
                if (found()) {
                    sendKeys(*window, "ctrl+q");
                }
                return;
            }
            QVERIFY(QTest::qWaitFor(found, appearLimit));
            sendKeys(*window, "ctrl+q");
        } else {
            signalProcess(process, SIGTERM);
        }
    }

    static void verifyQuitsCleanly(User& user, QProcess* process)
    {
        QElapsedTimer clock;
        clock.start();
        QVERIFY2(User::exitsCleanly(process, quitLimit),
                 qPrintable(QStringLiteral("state %1, status %2 after %3 ms")
                                .arg(process->state())
                                .arg(process->exitCode())
                                .arg(clock.elapsed())));
        const QString log = user.log();
        QVERIFY2(user.engineShutDownOnce(),
                 qPrintable(QStringLiteral("quit %1, main handle gone %2, %3 bytes, ending: %4")
                                .arg(log.count(u"[cplayer] Run command: quit,"))
                                .arg(log.count(u"[main] Exiting..."))
                                .arg(log.size())
                                .arg(log.right(300))));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_media.isValid());
        // Readable by the unprivileged account of the unreadable-file case.
        QFile::setPermissions(m_media.path(), QFile::permissions(m_media.path()) |
                                                  QFileDevice::ReadOther | QFileDevice::ExeOther);
        m_red = clip("red.mp4", red, {320, 240});
        m_green = clip("green.mp4", green, {320, 240});
        m_wide = clip("wide.mp4", blue, {1920, 1080}, 20);
        QVERIFY(!m_red.isEmpty() && !m_green.isEmpty() && !m_wide.isEmpty());
        QVERIFY(!screenSize().isEmpty());
    }

    void showsTheClipsFramesInAFramelessFittedWindow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("videoSize");
        QTest::newRow("320x240") << "red.mp4" << QSize(320, 240);
        QTest::newRow("1920x1080") << "wide.mp4" << QSize(1920, 1080);
    }

    void showsTheClipsFramesInAFramelessFittedWindow()
    {
        QFETCH(QString, name);
        QFETCH(QSize, videoSize);
        const QColor colour = name == u"red.mp4" ? red : blue;

        User user;
        QProcess* running = user.launch({m_media.filePath(name)});
        const auto window = user.playing(running, colour);
        QVERIFY2(window, "the clip's colour never showed in a player window");
        QCOMPARE(window->name, name);

        // No decoration: the window manager draws no frame around it.
        QCOMPARE(window->property("_NET_FRAME_EXTENTS"),
                 QStringLiteral("_NET_FRAME_EXTENTS(CARDINAL) = 0, 0, 0, 0"));
        const QSize screen = screenSize();
        const QSize size = window->geometry.size();
        QVERIFY2(size.width() <= screen.width() * 0.8 + 1 &&
                     size.height() <= screen.height() * 0.8 + 1,
                 qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
        QVERIFY(QRect(QPoint(), screen).contains(window->geometry));
        // The minimum size may first stretch a small video's window; the aspect follows.
        WAIT_FOR(hasAspect(*describe(window->id), videoSize), 2000);
        // The library is not on screen while the player is: never built so far, or taken off.
        WAIT_FOR(
            [&] {
                const auto library = user.library(running);
                return !library || !library->viewable;
            }(),
            5000);

        quit(user, running, "sigterm");
        verifyQuitsCleanly(user, running);
    }

    void fullScreenAndBack()
    {
        User user;
        QProcess* running = user.launch({m_red});
        const auto window = user.playing(running, red);
        QVERIFY(window);
        WAIT_FOR(hasAspect(*describe(window->id), {4, 3}), 2000);
        const QRect before = describe(window->id)->geometry;

        sendKeys(*window, "f");
        WAIT_FOR(describe(window->id)->geometry == QRect(QPoint(), screenSize()) &&
                     window->isFullScreen(),
                 5000);
        // The first frames at the new size may still be on their way.
        WAIT_FOR(shows(*describe(window->id), red), 5000);

        sendKeys(*window, "f");
        WAIT_FOR(!window->isFullScreen() && describe(window->id)->geometry.size() == before.size(),
                 5000);
        quit(user, running, "sigterm");
        verifyQuitsCleanly(user, running);
    }

    // Dragging the picture moves the window through the window manager; a window resized
    // through it takes the video's aspect again.
    void theWindowMovesAndResizesThroughTheWindowManager()
    {
        User user;
        QProcess* running = user.launch({m_red});
        const auto window = user.playing(running, red);
        QVERIFY(window);
        WAIT_FOR(hasAspect(*describe(window->id), {4, 3}), 2000);
        const QRect before = describe(window->id)->geometry;

        const auto moveTo = [](QPoint at) {
            tool("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y())});
        };
        const QPoint from = before.center();
        const QPoint by(-120, 80);
        moveTo(from);
        tool("xdotool", {"mousedown", "1"});
        // Slowly: the window manager moves the window with the pointer only from the moment
        // the program hands the drag over, which a loaded machine may take a while to do.
        constexpr int steps = 30;
        for (int step = 1; step <= steps; ++step) {
            moveTo(from + by * step / steps);
            QTest::qWait(50);
        }
        tool("xdotool", {"mouseup", "1"});
        const auto movedBy = [&] {
            return describe(window->id)->geometry.topLeft() - before.topLeft();
        };
        WAIT_FOR(movedBy().x() <= by.x() / 4 && movedBy().y() >= by.y() / 4, 5000);
        QVERIFY2(
            movedBy().x() >= by.x() && movedBy().y() <= by.y(),
            qPrintable(QStringLiteral("moved by %1, %2").arg(movedBy().x()).arg(movedBy().y())));
        QCOMPARE(describe(window->id)->geometry.size(), before.size());

        // Wider only: the height follows.
        const QRect moved = describe(window->id)->geometry;
        tool("xdotool", {"windowsize", QString::number(window->id),
                         QString::number(moved.width() + 120), QString::number(moved.height())});
        WAIT_FOR(describe(window->id)->geometry.width() > moved.width() &&
                     hasAspect(*describe(window->id), {4, 3}),
                 5000);
        QVERIFY(describe(window->id)->geometry.height() > moved.height());
        quit(user, running, "ctrl+q");
        verifyQuitsCleanly(user, running);
    }

    // Escape brings the library back; a file handed over later gets a window of its own.
    void escapeClosesThePlayerAndALaterFilePlays()
    {
        User user;
        QProcess* running = user.launch({m_red});
        const auto first = user.playing(running, red);
        QVERIFY(first);

        sendKeys(*first, "Escape");
        WAIT_FOR(!user.player(running), 5000);
        WAIT_FOR(user.libraryShown(running), 5000);

        QVERIFY(user.handOver({m_green}));
        const auto second = user.playing(running, green);
        QVERIFY2(second, "the file handed over after closing did not play");
        QVERIFY(second->id != first->id);
        QCOMPARE(user.recents(), (QStringList{m_green, m_red}));

        quit(user, running, "ctrl+q");
        verifyQuitsCleanly(user, running);
    }

    // A file handed over while the player fades out after Escape plays in a window, and the
    // close's "stop" does not end it. A second launch takes longer to start than the fade, so
    // it may land after the close; the desktop's open lands during it. The file is handed over
    // once the fade shows, as a user would: a key and a message on another channel that come
    // while the program is busy may be read in either order, and a file opened before the
    // Escape is rightly closed by it.
    void aFileHandedOverDuringTheCloseFadePlays_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("second launch") << "launch";
        QTest::newRow("file manager's open") << "desktop";
    }

    void aFileHandedOverDuringTheCloseFadePlays()
    {
        QFETCH(QString, how);
        User user;
        QProcess* running = user.launch({m_red});
        const auto first = user.playing(running, red);
        QVERIFY(first);

        sendKeys(*first, "Escape");
        const auto fading = [&] {
            const auto player = user.player(running);
            return !player || player->opacity() < 0.99;
        };
        WAIT_FOR(fading(), 5000);
        QVERIFY(how == u"launch" ? user.handOver({m_green})
                                 : user.openThroughTheDesktop({m_green}));
        const auto second = user.playing(running, green);
        QVERIFY2(second, "the file handed over during the close did not play in a window");
        const QString log = user.log();
        const qsizetype loaded = log.lastIndexOf(u"Run command: loadfile");
        QVERIFY(loaded >= 0);
        QVERIFY2(log.indexOf(u"Run command: stop,", loaded) < 0, "the new file was stopped");
        // Where the hand-over landed, for the record: before the close's "stop" or after it.
        qInfo() << (log.lastIndexOf(u"Run command: stop,", loaded) < 0 ? "during the close"
                                                                       : "after the close");
        QVERIFY(user.player(running));
        QCOMPARE(running->state(), QProcess::Running);

        quit(user, running, "ctrl+q");
        verifyQuitsCleanly(user, running);
    }

    // The window manager's close is the player's own: the sound stops with the picture, the
    // library comes back and the next file gets a window.
    void closingThroughTheWindowManager_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("wmctrl -c") << "wmctrl";
        QTest::newRow("Alt+F4") << "alt+F4";
    }

    void closingThroughTheWindowManager()
    {
        QFETCH(QString, how);
        User user;
        QProcess* running = user.launch({m_red});
        const auto first = user.playing(running, red);
        QVERIFY(first);

        if (how == u"wmctrl") {
            tool("wmctrl", {"-i", "-c", QStringLiteral("0x%1").arg(first->id, 0, 16)});
        } else {
            sendKeys(*first, how);
        }
        WAIT_FOR(!user.player(running), 5000);
        WAIT_FOR(user.libraryShown(running), 5000);
        WAIT_FOR(user.log().contains(u"Run command: stop,"), 10000);

        QVERIFY(user.handOver({m_green}));
        const auto second = user.playing(running, green);
        QVERIFY2(second, "the file handed over after the close did not get a window");
        QVERIFY(second->id != first->id);

        quit(user, running, "ctrl+q");
        verifyQuitsCleanly(user, running);
    }

    // The speed menu, opened with the pointer, keeps Escape to itself: the menu closes and
    // the player stays, and the next key is the player's again.
    void escapeWithTheSpeedMenuOpenClosesOnlyTheMenu()
    {
        User user;
        QProcess* running = user.launch({m_red});
        const auto found = user.playing(running, red);
        QVERIFY(found);
        WAIT_FOR(hasAspect(*describe(found->id), {4, 3}), 2000);
        const Window window = *describe(found->id);
        const QRect frame = window.geometry;

        // Where the control bar puts the speed label: the bar is centred 22 points above the
        // bottom, at most 760 wide and 20 in from the sides; the label is left of the four
        // 28-point buttons (no chapters here), in the upper row of an 86-point bar.
        const int barWidth = std::min(760, frame.width() - 40);
        const int barRight = (frame.width() + barWidth) / 2;
        const QPoint speed(barRight - 18 - (4 * 28 + 3 * 8) - 8 - 15,
                           frame.height() - 22 - 86 + 30);
        // Well inside the menu that opens above the label.
        const QPoint inMenu = speed - QPoint(0, 15 + 8 + 110);
        const auto colourAt = [&](QPoint at) {
            return screenshot().pixelColor(frame.topLeft() + at);
        };

        tool("xdotool", {"mousemove", "--window", QString::number(window.id),
                         QString::number(speed.x() - 40), QString::number(speed.y() - 60)});
        tool("xdotool", {"mousemove", "--window", QString::number(window.id),
                         QString::number(speed.x()), QString::number(speed.y())});
        WAIT_FOR(!near(colourAt(speed), red), 5000);
        tool("xdotool", {"click", "1"});
        WAIT_FOR(!near(colourAt(inMenu), red), 5000);

        sendKeys(window, "Escape");
        WAIT_FOR(near(colourAt(inMenu), red), 5000);
        sendKeys(window, "f");
        WAIT_FOR(describe(window.id) && describe(window.id)->isFullScreen(), 5000);
        QVERIFY(user.player(running));

        quit(user, running, "sigterm");
        verifyQuitsCleanly(user, running);
    }

    void aFileHandedOverWhilePlayingReplacesIt()
    {
        User user;
        QProcess* running = user.launch({m_red});
        QVERIFY(user.playing(running, red));
        QVERIFY(user.handOver({m_green}));
        QVERIFY2(user.playing(running, green), "the running program did not play the new file");
        QCOMPARE(running->state(), QProcess::Running);
        quit(user, running, "sigterm");
        verifyQuitsCleanly(user, running);
    }

    // A termination signal records where the file was left, and the next launch starts there.
    void aTerminationSignalKeepsWhereTheFileWasLeft()
    {
        User user;
        QProcess* first = user.launch({"--start=12", m_red});
        QVERIFY(user.playing(first, red));
        quit(user, first, "sigterm");
        verifyQuitsCleanly(user, first);
        const auto left = user.resumePosition(m_red);
        QVERIFY2(left && *left >= 12 && *left < 20,
                 qPrintable(left ? QString::number(*left) : QStringLiteral("nothing stored")));

        QProcess* again = user.launch({m_red});
        QVERIFY(user.playing(again, red));
        quit(user, again, "sigterm");
        verifyQuitsCleanly(user, again);
        // The engine's log is complete once it is gone.
        const QString log = user.log();
        QVERIFY2(log.contains(QStringLiteral("options=\"start=%1\"").arg(engineNumber(*left))),
                 qPrintable(log.left(3000)));
        QVERIFY(user.resumePosition(m_red) >= left);
    }

    // Bad media and odd paths: what can play plays, what cannot leaves no window behind, the
    // program keeps answering and the remembered files survive.
    void faultsLeaveTheProgramUsable_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("plays");
        QTest::addColumn<bool>("hasVideo");
        QTest::newRow("zero-byte file") << "empty" << false << false;
        QTest::newRow("truncated file") << "truncated" << false << false;
        QTest::newRow("random bytes named .mkv") << "random" << false << false;
        QTest::newRow("text named .mp4") << "text" << false << false;
        QTest::newRow("directory") << "directory" << false << false;
        QTest::newRow("unreadable file") << "unreadable" << false << false;
        // Handed to the running program, which has no other way in for it than opening it.
        QTest::newRow("not a subtitle, handed over") << "subtitle" << false << false;
        QTest::newRow("odd path") << "odd path" << true << true;
        QTest::newRow("audio only") << "audio" << true << false;
    }

    void faultsLeaveTheProgramUsable()
    {
        QFETCH(QString, kind);
        QFETCH(bool, plays);
        QFETCH(bool, hasVideo);

        // Root reads a file of mode 000 all the same; that case runs as nobody.
        constexpr uid_t nobody = 65534;
        User user(kind == u"unreadable" && ::geteuid() == 0 ? std::optional<uid_t>(nobody)
                                                            : std::nullopt);
        QTemporaryDir files;
        // Only the file's own mode may keep the program out.
        QFile::setPermissions(files.path(), QFile::permissions(files.path()) |
                                                QFileDevice::ReadOther | QFileDevice::ExeOther);
        QString path;
        if (kind == u"empty") {
            path = files.filePath("empty.mp4");
            QFile(path).open(QIODevice::WriteOnly);
        } else if (kind == u"truncated") {
            path = media("truncated.mp4");
        } else if (kind == u"random") {
            path = files.filePath("noise.mkv");
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QByteArray noise(256 * 1024, Qt::Uninitialized);
            quint32 state = 12345;
            for (char& byte : noise) {
                state = state * 1664525u + 1013904223u;
                byte = char(state >> 24);
            }
            file.write(noise);
        } else if (kind == u"text") {
            path = media("notavideo.mp4");
        } else if (kind == u"directory") {
            path = files.filePath("folder.mp4");
            QVERIFY(QDir().mkpath(path));
        } else if (kind == u"unreadable") {
            path = files.filePath("locked.mp4");
            QVERIFY(QFile::copy(m_red, path));
            QVERIFY(QFile::setPermissions(path, {}));
        } else if (kind == u"subtitle") {
            path = media("bad-subtitle.srt");
        } else if (kind == u"odd path") {
            QVERIFY(QDir().mkpath(files.filePath("a dir, with 'quotes'")));
            path = files.filePath("a dir, with 'quotes'/-ünïcødé 映画, \"x\" 'y'.mp4");
            QVERIFY(QFile::copy(m_red, path));
        } else if (kind == u"audio") {
            path = media("audio-only.m4a");
        }
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        user.seedRecents({m_red, m_green});

        QProcess* running = nullptr;
        if (kind == u"subtitle") {
            running = user.launch({});
            WAIT_FOR(user.libraryShown(running), appearLimit);
            QVERIFY(user.handOver({path}));
        } else {
            running = user.launch({path});
        }

        if (hasVideo) {
            QVERIFY2(user.playing(running, red), "the file did not play");
            QCOMPARE(user.recents().value(0), path);
        } else if (plays) {
            // Sound only: remembered once loaded, and no window at any time.
            WAIT_FOR(user.recents().value(0) == path, appearLimit);
            for (int i = 0; i < 10; ++i) {
                QVERIFY(!user.player(running));
                QTest::qWait(100);
            }
        } else {
            // The engine writes its log in blocks, so the failure is confirmed from the log
            // after the quit; meanwhile no player window may stay and the library is shown.
            WAIT_FOR(user.libraryShown(running), appearLimit);
            QTest::qWait(1500);
            WAIT_FOR(!user.player(running), 5000);
            QVERIFY(user.libraryShown(running));
        }
        QCOMPARE(running->state(), QProcess::Running);

        // Still answering: a good file handed over afterwards plays.
        QVERIFY(user.handOver({m_green}));
        QVERIFY2(user.playing(running, green), "a good file did not play after the fault");
        const QStringList recents = user.recents();
        QVERIFY2(recents.contains(m_red) && recents.contains(m_green),
                 qPrintable(recents.join(u'\n')));
        quit(user, running, "sigterm");
        verifyQuitsCleanly(user, running);
        QVERIFY(user.settings());
        // A launch file that cannot be read is refused before the engine sees it.
        if (!plays && kind != u"unreadable") {
            // The bad file ended before the good one was asked for.
            const QString log = user.log();
            const qsizetype ended = log.indexOf(u"[cplayer] finished playback");
            const qsizetype good = log.indexOf(
                QStringLiteral("Run command: loadfile, flags=64, args=[url=\"") + m_green);
            static const QRegularExpression steps(
                QStringLiteral(".*(Run command: loadfile|finished playback).*"));
            QStringList lines;
            for (const auto& match : steps.globalMatch(log)) {
                lines << match.captured();
            }
            QVERIFY2(ended >= 0 && good > ended, qPrintable(lines.join(u'\n')));
            qInfo("%s", qPrintable(log.mid(ended, log.indexOf(u'\n', ended) - ended)));
        }
    }

    // The engine keeps the file open; a file removed under it plays on, and closing works.
    void aFileDeletedWhilePlaying()
    {
        User user;
        QTemporaryDir files;
        const QString path = files.filePath("going.mp4");
        QVERIFY(QFile::copy(m_red, path));
        QProcess* running = user.launch({path});
        const auto window = user.playing(running, red);
        QVERIFY(window);
        QVERIFY(QFile::remove(path));
        QTest::qWait(1000);
        QVERIFY(shows(*describe(window->id), red));
        sendKeys(*window, "Escape");
        WAIT_FOR(!user.player(running), 5000);
        WAIT_FOR(user.libraryShown(running), 5000);
        QVERIFY(user.handOver({m_green}));
        QVERIFY(user.playing(running, green));
        quit(user, running, "ctrl+q");
        verifyQuitsCleanly(user, running);
        QVERIFY(user.settings());
    }

    // Ten thousand files in one hand-over: the first plays, the program stays responsive.
    void aHugeHandOver()
    {
        User user;
        QTemporaryDir files;
        const QString first = files.filePath("0.mp4");
        QVERIFY(QFile::copy(m_green, first));
        QStringList paths{first};
        for (int i = 1; i < 10000; ++i) {
            const QString path = files.filePath(QStringLiteral("%1.mp4").arg(i));
            QVERIFY(QFile::link(first, path));
            paths << path;
        }
        user.seedRecents({m_red, m_green});
        QProcess* running = user.launch({});
        WAIT_FOR(user.libraryShown(running), appearLimit);
        QVERIFY(user.handOver(paths));
        QVERIFY(user.playing(running, green));
        QVERIFY(user.handOver({m_red}));
        QVERIFY2(user.playing(running, red), "unresponsive after the large hand-over");
        const QStringList recents = user.recents();
        QVERIFY(recents.contains(m_green) && recents.contains(m_red));
        quit(user, running, "ctrl+q");
        verifyQuitsCleanly(user, running);
    }

    // Quitting at awkward moments still shuts the engine down in order and exits 0 in time.
    void quitsCleanlyAtAnyMoment_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::addColumn<QString>("how");
        for (const char* how : {"sigterm", "ctrl+q"}) {
            for (const char* moment : {"while opening", "during the reveal", "during the close",
                                       "in full screen", "twice quickly"}) {
                QTest::addRow("%s, %s", moment, how) << moment << how;
            }
        }
    }

    void quitsCleanlyAtAnyMoment()
    {
        QFETCH(QString, moment);
        QFETCH(QString, how);

        User user;
        QProcess* running = user.launch({m_red});
        if (moment == u"while opening") {
            // The launch file's video comes before any window, the library's included: a
            // signal may come while the engine opens it, keys once its window is there.
            if (how == u"ctrl+q") {
                WAIT_FOR(user.player(running), appearLimit);
            } else {
                WAIT_FOR(user.log().contains(u"] Opening "), appearLimit);
            }
        } else if (moment == u"during the reveal") {
            // The engine's window appears transparent and fades in; quit once it has begun.
            std::optional<Window> window;
            QVERIFY(
                QTest::qWaitFor([&] { return bool(window = user.player(running)); }, appearLimit));
            double opacity = 0;
            QVERIFY(QTest::qWaitFor([&] { return (opacity = window->opacity()) > 0; }, 5000));
            if (opacity >= 1.0) {
                qWarning("the fade was over before it was seen: \"%s\" %s",
                         qPrintable(window->name),
                         qPrintable(window->property("_NET_WM_WINDOW_OPACITY")));
            }
        } else {
            const auto window = user.playing(running, red);
            QVERIFY(window);
            if (moment == u"during the close") {
                sendKeys(*window, "Escape");
            } else if (moment == u"in full screen") {
                sendKeys(*window, "f");
                WAIT_FOR(window->isFullScreen(), 5000);
            }
        }
        if (moment == u"during the close" && how == u"ctrl+q") {
            // The library comes to the front as the player fades; the key goes there, as a
            // user's would. A key sent to the player window as it goes away is lost with it.
            std::optional<Window> library;
            WAIT_FOR(bool(library = user.library(running)) && library->viewable, 5000);
            sendKeys(*library, "ctrl+q");
        } else {
            quit(user, running, how);
        }
        if (moment == u"twice quickly") {
            quit(user, running, how, true);
        }
        verifyQuitsCleanly(user, running);
    }

    // Killed outright while it remembers file after file, it leaves a readable settings file.
    void killedDuringSettingsWrites()
    {
        User user;
        QTemporaryDir files;
        user.seedRecents({m_red, m_green});
        QProcess* running = user.launch({m_red});
        QVERIFY(user.playing(running, red));
        QStringList paths;
        for (int i = 0; i < 31; ++i) {
            paths << files.filePath(QStringLiteral("copy %1.mp4").arg(i));
            QVERIFY(QFile::link(m_green, paths.last()) || QFile::copy(m_green, paths.last()));
        }
        // A file replaced before it loaded is not remembered, so not every hand-over writes.
        auto written = [&] {
            const QStringList recents = user.recents();
            return std::count_if(paths.cbegin(), paths.cend(),
                                 [&](const QString& path) { return recents.contains(path); });
        };
        int handed = 0;
        while (handed < 30 && (handed < 8 || written() < 3)) {
            QVERIFY(user.handOver({paths[handed++]}));
        }
        // Hand-overs in flight while the program is killed.
        QProcess* last = user.launch({paths.value(handed)});
        signalProcess(running, SIGKILL);
        QVERIFY(running->waitForFinished(5000));
        last->waitForFinished(20000);
        const auto settings = user.settings();
        QVERIFY2(settings, "the settings file is not valid JSON after a kill");
        const QJsonArray recents = settings->value("recentFiles").toArray();
        QVERIFY(recents.size() >= 2);
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    EndToEndTest endToEnd;
    return runSuites(argc, argv, {&endToEnd});
}

#include "tst_e2e.moc"

/*
 * Checks when the player's controls show and hide, and what follows them: the cursor, the toasts,
 * the information panel, the subtitle position and the overlay itself. A test builds a
 * PlayerFixture, brings a video window up, changes one thing through the controller, the model or
 * an overlay callback, and reads the outcome from the controller, the fake window system or the
 * recorded engine calls. Time is the fake's own clock, so advance() decides which timers fire;
 * only the resume test at the end waits in real time. Tests on recorded calls clear the record
 * after the set-up, because playing() may add to it.
 */
#include "PlayerFixture.h"
#include "PlayerOverlayView.h"
#include "PlayerSettings.h"
#include "ResumePositions.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>

#include <algorithm>

using namespace testing;
using View = PlayerOverlayView::View;

namespace {

// In seconds. The checks that hold the controls for 6.5 seconds and expect three firings rest on
// this value, so a change here means working out those times again.
constexpr double delay = 2.0;

// Playing in the key window with a 2-second hide delay, the timer armed from now.
QWindow* playingUnpaused(PlayerFixture& p)
{
    // Set before the window appears, so the timer armed below already uses this delay.
    p.f.model->settings().setAutoHideDelay(delay);
    QWindow* window = p.playing();
    // Unpausing comes last because playing() has moved the clock through the fade-in. The first
    // firing therefore falls exactly one delay after this function returns, and the tests count
    // their time from there.
    p.setPaused(false);
    return window;
}

// Gives the bare file names of the loadfile commands in the order they were sent, so a test can
// compare them without the path of its home directory. value() yields an empty string for a
// missing part, so a short command is passed over or gives an empty name.
QStringList loadedFiles(const QList<QStringList>& commands)
{
    QStringList files;
    for (const QStringList& command : commands) {
        if (command.value(0) == u"loadfile") {
            files << QFileInfo(command.value(1)).fileName();
        }
    }
    return files;
}

// The pointer moving over the overlay, as the window delivers it.
void movePointer(QQuickWindow& window, QPointF at)
{
    // The real cursor moves along with the event, so code that asks QCursor and code that reads
    // the event see the same point.
    QCursor::setPos(window.mapToGlobal(at.toPoint()));
    QMouseEvent move(QEvent::MouseMove, at, at, window.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // sendEvent delivers before it returns, so callers can check the effect on their next line
    // without running the event loop.
    QCoreApplication::sendEvent(&window, &move);
}

// Qt Quick Controls keeps its popup layer beside the overlay.
qsizetype overlaysOn(QQuickWindow& window)
{
    const QList<QQuickItem*> children = window.contentItem()->childItems();
    return std::count_if(children.begin(), children.end(), [](QQuickItem* child) {
        return qobject_cast<PlayerOverlayView*>(child) != nullptr;
    });
}

} // namespace

// Apart from the resume test, the tests share one home directory, but each builds its own
// PlayerFixture, so windows, clock and timers start afresh in every row.
class PlayerChromeTest : public QObject {
    Q_OBJECT
    TestHome home;

private Q_SLOTS:
    void hideTimerWaitsOutWhatHoldsTheControls_data()
    {
        QTest::addColumn<QString>("hold");
        // After the hold ends: the controls hide this much later.
        QTest::addColumn<double>("hidesAfterRelease");

        // The test body returns early for this row, so the 0.0 is not used as a time.
        QTest::newRow("nothing: hides after the delay") << "nothing" << 0.0;
        QTest::newRow("paused: hides a delay after resuming") << "paused" << delay;
        QTest::newRow("a panel: hides a delay after closing it") << "panel" << delay;
        // Ending a scrub does not restart the timer. With firings at 2, 4, 6 and 8 and the release
        // at 6.5, the controls go at 8, which is 1.5 later; the other holds restart the delay and
        // end at 8.5.
        QTest::newRow("scrubbing: hides on the next firing") << "scrubbing" << 1.5;
        QTest::newRow("the pointer over the bar: hides a delay after it moves off")
            << "pointer" << delay;
    }

    void hideTimerWaitsOutWhatHoldsTheControls()
    {
        QFETCH(QString, hold);
        QFETCH(double, hidesAfterRelease);
        // Only the pointer row needs the real overlay, since that hold depends on where the
        // control bar lies.
        PlayerFixture p(home, true, hold == u"pointer");
        playingUnpaused(p);
        PlaybackModel& model = *p.f.model;
        // Null in the rows without an overlay, so only the pointer branches may use it.
        PlayerOverlayView* overlay = p.player->overlay();
        if (hold == u"paused") {
            p.setPaused(true);
        } else if (hold == u"panel") {
            p.player->chrome().setPanel(PlayerPanel::Queue);
        } else if (hold == u"scrubbing") {
            model.beginScrubbing();
        } else if (hold == u"pointer") {
            QVERIFY(overlay);
            movePointer(*p.overlayWindow, overlay->controlsFrame().center());
            QVERIFY(overlay->isMouseInsideChrome());
        }

        if (hold == u"nothing") {
            // One step stops a hundredth short of the deadline and the next lands on it, which
            // pins the moment of hiding from both sides. The same pair of steps is used throughout
            // these tests.
            p.windows.advance(delay - 0.01);
            QVERIFY(p.player->chromeVisible());
            QVERIFY(!p.windows.isCursorHidden());
            p.windows.advance(0.01);
            QVERIFY(!p.player->chromeVisible());
            QVERIFY(p.windows.isCursorHidden());
            // Once the controls are hidden there is nothing left to wait for, so the timer must
            // not arm itself again.
            QCOMPARE(p.windows.pendingTimers(), 0);
            return;
        }
        // Held over three firings, each re-arming the timer; the next one is due at 8.
        p.windows.advance(6.5);
        QVERIFY(p.player->chromeVisible());
        // Exactly one: a firing that finds the controls held replaces the timer and does not add
        // another beside it.
        QCOMPARE(p.windows.pendingTimers(), 1);

        if (hold == u"paused") {
            p.setPaused(false);
        } else if (hold == u"panel") {
            p.player->chrome().setPanel(PlayerPanel::None);
        } else if (hold == u"scrubbing") {
            model.endScrubbing();
        } else {
            // A point in the upper half of the 1000 by 600 content, well away from the bar at the
            // bottom.
            movePointer(*p.overlayWindow, QPointF(500, 200));
            QVERIFY(!overlay->isMouseInsideChrome());
        }
        p.windows.advance(hidesAfterRelease - 0.01);
        QVERIFY(p.player->chromeVisible());
        p.windows.advance(0.01);
        QVERIFY(!p.player->chromeVisible());
        QVERIFY(p.windows.isCursorHidden());
    }

    void onlyAKeyOrFullScreenWindowHidesItsControls_data()
    {
        QTest::addColumn<bool>("key");
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<bool>("hides");

        QTest::newRow("key") << true << false << true;
        QTest::newRow("full screen, not key") << false << true << true;
        QTest::newRow("in the background") << false << false << false;
    }

    void onlyAKeyOrFullScreenWindowHidesItsControls()
    {
        QFETCH(bool, key);
        QFETCH(bool, fullScreen);
        QFETCH(bool, hides);
        PlayerFixture p(home);
        QWindow* window = playingUnpaused(p);
        p.windows.setFullScreen(window, fullScreen);
        if (!key) {
            // Key status passes to the library window, which leaves the player's in the background
            // unless it is full screen.
            p.windows.makeKey(p.library);
        }

        p.windows.advance(delay);
        QCOMPARE(p.player->chromeVisible(), !hides);
        QCOMPARE(p.windows.isCursorHidden(), hides);
        // A background window is not asked again until the next activity.
        QCOMPARE(p.windows.pendingTimers(), 0);

        // A click hides them under the same rule; one that shows them arms the timer again.
        p.player->showChrome();
        // showChrome() has put all rows in the same state, so this click tries to hide visible
        // controls. In the background row it is refused and they stay.
        p.player->toggleChrome();
        QCOMPARE(p.player->chromeVisible(), !hides);
        p.player->toggleChrome();
        QVERIFY(p.player->chromeVisible());
        // In the hiding rows the second click brought the controls back and armed one timer. In
        // the background row neither click armed any.
        QCOMPARE(p.windows.pendingTimers(), hides ? 1 : 0);
    }

    void neverHidesWithoutADelay()
    {
        PlayerFixture p(home);
        // A delay of zero means never. It is set before playing() so that no timer from an earlier
        // delay is left to count.
        p.f.model->settings().setAutoHideDelay(0);
        p.playing();
        p.setPaused(false);
        QCOMPARE(p.windows.pendingTimers(), 0);
        p.windows.advance(600);
        QVERIFY(p.player->chromeVisible());

        // Only a click hides them; showing them by a click starts no timer either.
        p.player->toggleChrome();
        QVERIFY(!p.player->chromeVisible());
        p.player->toggleChrome();
        QVERIFY(p.player->chromeVisible());
        QCOMPARE(p.windows.pendingTimers(), 0);
    }

    void aNewDelayTakesOverTheRunningTimer_data()
    {
        QTest::addColumn<double>("newDelay");
        QTest::addColumn<double>("hidesAt");

        // The new delay counts from the change, not from the first arming: changed at 1, a delay
        // of 5 ends at 6 and one of 0.5 ends at 1.5.
        QTest::newRow("longer") << 5.0 << 6.0;
        QTest::newRow("shorter") << 0.5 << 1.5;
        // A negative time marks the row in which the controls never hide.
        QTest::newRow("never") << 0.0 << -1.0;
    }

    void aNewDelayTakesOverTheRunningTimer()
    {
        QFETCH(double, newDelay);
        QFETCH(double, hidesAt);
        PlayerFixture p(home);
        playingUnpaused(p);
        const double start = p.windows.now();
        p.windows.advance(1.0);
        p.f.model->settings().setAutoHideDelay(newDelay);

        if (hidesAt < 0) {
            p.windows.advance(60);
            QVERIFY(p.player->chromeVisible());
            QCOMPARE(p.windows.pendingTimers(), 0);
            return;
        }
        // Advances only by what is left. For the longer delay that is 6 - 1 - 0.01 = 4.99 seconds
        // from here.
        p.windows.advance(start + hidesAt - p.windows.now() - 0.01);
        QVERIFY(p.player->chromeVisible());
        p.windows.advance(0.01);
        QVERIFY(!p.player->chromeVisible());
    }

    void pausingOrAPanelBringsTheControlsBack_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("paused") << "paused";
        QTest::newRow("a panel opened") << "panel";
    }

    void pausingOrAPanelBringsTheControlsBack()
    {
        QFETCH(QString, change);
        PlayerFixture p(home);
        playingUnpaused(p);
        // The controls have to be gone first, or the check after the change would pass without
        // anything having brought them back.
        p.windows.advance(delay);
        QVERIFY(!p.player->chromeVisible());

        if (change == u"paused") {
            p.setPaused(true);
        } else {
            p.player->chrome().setPanel(PlayerPanel::Tracks);
        }
        QVERIFY(p.player->chromeVisible());
        // Five times the delay, to show that the pause or the panel goes on holding the controls
        // and did not just restart the timer.
        p.windows.advance(10);
        QVERIFY(p.player->chromeVisible());
    }

    void controlsHiddenByAClickWhilePausedLeaveNoTimer()
    {
        PlayerFixture p(home);
        playingUnpaused(p);
        p.setPaused(true);
        QVERIFY(p.player->chromeVisible());
        // Half way through the delay, so a timer is still running when the click hides the
        // controls and has to be dropped with them.
        p.windows.advance(delay / 2);
        p.player->toggleChrome();
        QVERIFY(!p.player->chromeVisible());
        p.windows.advance(10);
        QVERIFY(!p.player->chromeVisible());
        QCOMPARE(p.windows.pendingTimers(), 0);

        // Resuming and the controls coming back each arm it again.
        p.setPaused(false);
        p.player->toggleChrome();
        QVERIFY(p.player->chromeVisible());
        // Both steps above happen at the same moment on the fake clock, so one delay from here
        // covers whichever of them armed the timer.
        p.windows.advance(delay);
        QVERIFY(!p.player->chromeVisible());
    }

    void withoutAWindowTheStateStartsNoTimers()
    {
        // showVideo() is not called, so the controller has no window while the changes below go
        // through. With a window, each of these would have touched the hide timer.
        PlayerFixture p(home);
        p.setPaused(false);
        p.player->chrome().setPanel(PlayerPanel::Queue);
        p.player->chrome().setPanel(PlayerPanel::None);
        p.f.model->settings().setAutoHideDelay(4);
        p.windows.advance(0);
        QCOMPARE(p.windows.pendingTimers(), 0);
        QVERIFY(p.player->chromeVisible());
    }

    void eachToastGetsItsOwnFullTime()
    {
        PlayerFixture p(home);
        p.playing();
        PlayerChrome& chrome = p.player->chrome();
        // Playing may leave timers of its own, so the end of the test compares with this count and
        // not with zero.
        const int timers = p.windows.pendingTimers();
        p.player->showToast(QStringLiteral("Volume 50%"));
        p.windows.advance(1.0);
        // A toast lasts 1.4 seconds. The first would end at 1.4 and this one, shown at 1.0, at
        // 2.4, so the first one's end falls inside the second one's time.
        p.player->showToast(QStringLiteral("Loop on"));
        QCOMPARE(chrome.toast(), QStringLiteral("Loop on"));

        // The first toast's end passes without a trace.
        p.windows.advance(1.4 - 0.01);
        QCOMPARE(chrome.toast(), QStringLiteral("Loop on"));
        p.windows.advance(0.01);
        QVERIFY(!chrome.hasToast());
        QCOMPARE(p.windows.pendingTimers(), timers);
    }

    void infoRefreshRunsWhileTheInfoPanelShows()
    {
        PlayerFixture p(home);
        p.playing();
        QScreen* screen = QGuiApplication::primaryScreen();
        PlaybackModel& model = *p.f.model;
        const int timers = p.windows.pendingTimers();

        p.windows.setHeadroom(screen, {2.0, 1.0});
        // The text is filled in as the panel opens, without waiting a second for the first
        // refresh.
        p.player->chrome().setShowsInfo(true);
        QCOMPARE(model.display(), QStringLiteral("EDR \u00B7 2.0\u00D7 headroom (now 1.0\u00D7)"));
        QCOMPARE(p.windows.pendingTimers(), timers + 1);

        // Every second, not sooner.
        p.windows.setHeadroom(screen, {3.0, 1.5});
        p.windows.advance(0.99);
        QCOMPARE(model.display(), QStringLiteral("EDR \u00B7 2.0\u00D7 headroom (now 1.0\u00D7)"));
        p.windows.advance(0.01);
        QCOMPARE(model.display(), QStringLiteral("EDR \u00B7 3.0\u00D7 headroom (now 1.5\u00D7)"));
        p.windows.setHeadroom(screen, {2.5, 2.5});
        // A second refresh shows that the timer arms itself again after the first.
        p.windows.advance(1.0);
        QCOMPARE(model.display(), QStringLiteral("EDR \u00B7 2.5\u00D7 headroom (now 2.5\u00D7)"));

        p.player->chrome().setShowsInfo(false);
        QCOMPARE(p.windows.pendingTimers(), timers);
        // Were the refresh still running, the cleared headroom would change the text within a
        // second. The old text staying for five shows that it has stopped.
        p.windows.setHeadroom(screen, {});
        p.windows.advance(5);
        QCOMPARE(model.display(), QStringLiteral("EDR \u00B7 2.5\u00D7 headroom (now 2.5\u00D7)"));
    }

    void subtitlesClimbAboveTheControlBar_data()
    {
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("barTop");
        QTest::addColumn<QString>("subPos");

        // (80 + 10) / 600 × 100 = 15.
        QTest::newRow("600 high, bar top at 80") << 600.0 << 80.0 << enginePosition("85.00");
        // (90 + 10) / 400 × 100 = 25. The position is 100 less the lift, so 75.
        QTest::newRow("400 high, bar top at 90") << 400.0 << 90.0 << enginePosition("75.00");
        // (80 + 10) / 150 × 100 = 60, capped.
        QTest::newRow("capped at 45") << 150.0 << 80.0 << enginePosition("55.00");
    }

    void subtitlesClimbAboveTheControlBar()
    {
        QFETCH(double, height);
        QFETCH(double, barTop);
        QFETCH(QString, subPos);
        PlayerFixture p(home, true, true);
        // Replaces the fixture's height of 600 before the overlay comes up, so the lift is worked
        // out against this one.
        p.overlayWindow->contentItem()->setSize(QSizeF(1000, height));
        p.playing();
        PlayerOverlayView* overlay = p.player->overlay();
        QVERIFY(overlay);
        QQuickItem* bar = overlay->view(View::controlBar);
        QVERIFY(bar);
        // The bar sits 22 points above the bottom edge.
        bar->setImplicitHeight(barTop - 22);
        QCOMPARE(overlay->controlsTopFromBottom(), barTop);
        // Only the last write counts, as the overlay may have reported the bar at another height
        // before this one was set.
        QCOMPARE(p.f.api->writesOf("sub-pos").last(), subPos);
        const double lift = p.f.model->subtitleLift;

        p.f.api->clear();
        p.player->hideChrome();
        // With the bar hidden nothing covers the subtitles, so they go back to the bottom, which
        // is position 100.
        QCOMPARE(p.f.api->writesOf("sub-pos"), QStringList{enginePosition("100.00")});
        QCOMPARE(p.f.model->subtitleLift, 0.0);
        p.player->showChrome();
        // The record was not cleared in between, so the list holds the write from hiding and then
        // the one from showing.
        QCOMPARE(p.f.api->writesOf("sub-pos"), (QStringList{enginePosition("100.00"), subPos}));
        QCOMPARE(p.f.model->subtitleLift, lift);
    }

    void smallLiftChangesAreLeftAlone()
    {
        PlayerFixture p(home, true, true);
        p.playing();
        QQuickItem* bar = p.player->overlay()->view(View::controlBar);
        // 58 + 22 puts the top of the bar at 80, and (80 + 10) / 600 × 100 stores a lift of
        // exactly 15.
        bar->setImplicitHeight(58);
        p.f.api->clear();

        // 91 / 600 is 0.17 above the stored 15; 92 / 600 is 0.33 above it.
        bar->setImplicitHeight(59);
        QVERIFY(p.f.api->writesOf("sub-pos").isEmpty());
        // The stored lift stays at the value last sent to the engine. If it followed each small
        // change, a slow climb could go on without ever being written.
        QCOMPARE(p.f.model->subtitleLift, 15.0);
        // Only 0.17 above the measurement before it, yet 0.33 above the stored 15, so this one is
        // written: 100 - 15.33 = 84.67.
        bar->setImplicitHeight(60);
        QCOMPARE(p.f.api->writesOf("sub-pos"), QStringList{enginePosition("84.67")});
    }

    void withoutAnOverlaySubtitlesStayDown()
    {
        PlayerFixture p(home);
        p.playing();
        QVERIFY(!p.player->overlay());
        p.player->hideChrome();
        p.player->showChrome();
        // No write at all, not even one of 100: without a bar to measure, the position is left as
        // it was.
        QVERIFY(p.f.api->writesOf("sub-pos").isEmpty());
        QCOMPARE(p.f.model->subtitleLift, 0.0);
    }

    void droppedFiles_data()
    {
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<QStringList>("subtitlesAdded");
        QTest::addColumn<QStringList>("queued");
        QTest::addColumn<QString>("toast");

        QTest::newRow("nothing") << QStringList() << QStringList() << QStringList() << QString();
        QTest::newRow("one video")
            << QStringList{"a.mkv"} << QStringList() << QStringList{"a.mkv"} << "Added to queue";
        QTest::newRow("three videos")
            << QStringList{"a.mkv", "b.mp4", "c.avi"} << QStringList()
            << QStringList{"a.mkv", "b.mp4", "c.avi"} << "Added 3 videos to queue";
        // The ending is matched whatever its case. The toast names the subtitle file without its
        // last ending and takes precedence over the one about the queue, though both videos are
        // still queued.
        QTest::newRow("two videos and a subtitle file")
            << QStringList{"a.mkv", "Movie.en.SRT", "b.mp4"} << QStringList{"Movie.en.SRT"}
            << QStringList{"a.mkv", "b.mp4"} << "Subtitles: Movie.en";
        QTest::newRow("subtitle files only, named by the first")
            << QStringList{"first.ass", "second.vtt"} << QStringList{"first.ass", "second.vtt"}
            << QStringList() << "Subtitles: first";
    }

    void droppedFiles()
    {
        QFETCH(QStringList, dropped);
        QFETCH(QStringList, subtitlesAdded);
        QFETCH(QStringList, queued);
        QFETCH(QString, toast);
        PlayerFixture p(home, true, true);
        p.playing();
        // Drops the commands from bringing the video up, so that only those caused by the drop are
        // counted.
        p.f.api->clear();
        QList<QUrl> files;
        for (const QString& name : std::as_const(dropped)) {
            files << QUrl::fromLocalFile(home.path() + u'/' + name);
        }

        // As the overlay hands a drop on.
        p.player->overlay()->onDropFiles(files);
        QStringList added;
        for (const QStringList& command : std::as_const(p.f.api->commands)) {
            if (command.value(0) == u"sub-add") {
                QCOMPARE(command.size(), 3);
                QCOMPARE(command.value(2), QStringLiteral("select"));
                added << QFileInfo(command.value(1)).fileName();
                // Bare names are compared below, so the full path is checked here, where the
                // command is at hand.
                QCOMPARE(command.value(1), home.path() + u'/' + added.last());
            }
        }
        QCOMPARE(added, subtitlesAdded);
        QCOMPARE(loadedFiles(p.f.api->commands), queued);
        QCOMPARE(p.player->chrome().toast(), toast);
    }

    // A new window's first picture goes on screen without the controls, which come with the
    // next frame, or when the reveal would have given up waiting in a window that shows no
    // picture; the window's fade-in is no sign of a picture. A hide in the meantime keeps them
    // hidden.
    void theControlsFollowTheFirstPicture_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("a picture") << "picture";
        QTest::newRow("no picture") << "none";
        QTest::newRow("hidden first") << "hide";
    }

    void theControlsFollowTheFirstPicture()
    {
        QFETCH(QString, before);
        PlayerFixture p(home, true, true);
        p.f.model->settings().setAutoHideDelay(delay);
        QWindow* window = p.showVideo();
        p.firstFrame();
        PlayerOverlayView* overlay = p.player->overlay();
        QVERIFY(overlay);
        // Counts the views that are really on screen: visible and fully opaque, so one still
        // fading does not count.
        const auto shown = [overlay] {
            const QList<QQuickItem*> views = overlay->chromeViews();
            return std::count_if(views.begin(), views.end(), [](QQuickItem* view) {
                return view->isVisible() && view->opacity() == 1.0;
            });
        };
        const auto views = overlay->chromeViews().size();
        // Without this, an overlay with no views would pass every comparison below as 0 against 0.
        QVERIFY(views > 0);
        QCOMPARE(shown(), 0);
        // The controller already counts the controls as visible; it is only their views that wait
        // for the picture.
        QVERIFY(p.player->chromeVisible());

        if (before == u"picture") {
            p.windows.presentVideoFrame(window);
            QCOMPARE(shown(), views);
        } else if (before == u"hide") {
            // A click hides the controls only in a key or full-screen window, so the window is
            // made key first.
            p.windows.makeKey(window);
            p.player->toggleChrome();
            QVERIFY(!p.player->chromeVisible());
            p.windows.presentVideoFrame(window);
        }
        p.windows.advance(PlayerWindowController::fadeInSeconds);
        QCOMPARE(shown(), before == u"picture" ? views : 0);
        // Together with the fade-in above this adds up to revealFallbackSeconds, the moment when a
        // window without a picture gets its controls anyway.
        p.windows.advance(PlayerWindowController::revealFallbackSeconds -
                          PlayerWindowController::fadeInSeconds);
        QCOMPARE(shown(), before == u"hide" ? 0 : views);
    }

    void overlayCallbacksDriveTheController()
    {
        PlayerFixture p(home, true, true);
        playingUnpaused(p);
        PlayerOverlayView* overlay = p.player->overlay();
        QVERIFY(overlay);
        QCOMPARE(overlay->parentItem(), p.overlayWindow->contentItem());
        for (QQuickItem* view : overlay->chromeViews()) {
            QVERIFY(view->isVisible());
            QCOMPARE(view->opacity(), 1.0);
        }

        // Activity shows the controls and restarts the delay.
        p.windows.advance(delay);
        QVERIFY(!p.player->chromeVisible());
        // Inside the content but off the bar, so the pointer brings the controls back without then
        // holding them there.
        movePointer(*p.overlayWindow, QPointF(500, 200));
        QVERIFY(p.player->chromeVisible());
        p.windows.advance(delay - 0.01);
        QVERIFY(p.player->chromeVisible());
        p.windows.advance(0.01);
        QVERIFY(!p.player->chromeVisible());

        // A click toggles them, a double click asks for full screen.
        overlay->onClick();
        QVERIFY(p.player->chromeVisible());
        overlay->onClick();
        QVERIFY(!p.player->chromeVisible());
        p.f.api->clear();
        // The request goes to the engine as a property write; the test does not expect the window
        // to change by itself.
        overlay->onDoubleClick();
        QCOMPARE(p.f.api->writesOf("fullscreen"), QStringList{"yes"});

        // Scroll steps move the volume one point each.
        p.f.model->setVolume(40);
        overlay->onScroll(-3);
        QCOMPARE(p.f.model->volume(), 37.0);
        QCOMPARE(p.player->chrome().toast(), QStringLiteral("Volume 37%"));
        // 37 + 200 would be 237, so the volume stops at its upper limit of 100.
        overlay->onScroll(200);
        QCOMPARE(p.player->chrome().toast(), QStringLiteral("Volume 100%"));

        // Closing takes the overlay away with the window state.
        p.player->close();
        // The overlay and the window state go only when the fade-out has run, so the checks wait
        // for its end.
        p.windows.advance(PlayerWindowController::fadeOutSeconds);
        QVERIFY(!p.player->hasWindow());
        QVERIFY(!p.player->overlay());
        // The fixture's own window outlives the player's, so an overlay left behind would still be
        // found on it.
        QCOMPARE(overlaysOn(*p.overlayWindow), 0);
        QCOMPARE(p.stops(), 1);
    }

    void closingResetsTheChrome()
    {
        PlayerFixture p(home);
        playingUnpaused(p);
        PlayerChrome& chrome = p.player->chrome();
        // Everything that closing has to undo is switched on first: information, a panel, a toast
        // and hidden controls.
        chrome.setShowsInfo(true);
        chrome.setPanel(PlayerPanel::Shortcuts);
        p.player->showToast(QStringLiteral("Loop on"));
        p.player->hideChrome();

        p.player->close();
        p.windows.advance(PlayerWindowController::fadeOutSeconds);
        QVERIFY(!chrome.showsInfo());
        QCOMPARE(chrome.panel(), PlayerPanel::None);
        QVERIFY(!chrome.hasToast());
        QVERIFY(!p.windows.isCursorHidden());
        // The information refresh ends with the panel, and no other timer is left.
        QCOMPARE(p.windows.pendingTimers(), 0);
    }

    void theNextWindowGetsAFreshOverlay()
    {
        PlayerFixture p(home, true, true);
        p.playing();
        // QPointer turns null when its object is deleted, so the check below proves that the old
        // overlay is gone and not merely replaced.
        QPointer<PlayerOverlayView> first = p.player->overlay();
        p.player->hideChrome();
        QVERIFY(!p.player->chromeVisible());

        // The engine brings up a second window without a close in between. The controls hidden in
        // the first one must not stay hidden in it.
        p.showVideo();
        QVERIFY(!first);
        QVERIFY(p.player->overlay());
        QVERIFY(p.player->chromeVisible());
        QCOMPARE(overlaysOn(*p.overlayWindow), 1);
    }

    // Opened where it was left, the player says where once the engine has gone there.
    void aResumedFileSaysWhere()
    {
        // A home of its own keeps the remembered position away from the other tests.
        TestHome fresh;
        const QString path = QDir(fresh.path()).filePath(QStringLiteral("thirty.mp4"));
        QVERIFY(QFile::copy(media(QStringLiteral("thirty.mp4")), path));
        {
            // The store lives in a block of its own, so it is destroyed before the fixture is
            // built on the same home.
            DefaultsStore store(fresh.configFile());
            // 14.6 and not a whole number: the toast has to say 0:14, so the seconds are cut off
            // and not rounded to 15.
            ResumePositions(store).remember(path, 14.6);
        }
        PlayerFixture p(fresh);
        p.f.model->open(QUrl::fromLocalFile(path));
        // The file is really opened here, so this waits in real time, for up to 20 seconds, and
        // not on the fake clock.
        QTRY_COMPARE_WITH_TIMEOUT(p.player->chrome().toast(), QStringLiteral("Resumed at 0:14"),
                                  20000);
    }
};

// The class is defined only in this source file, so the test program gets it through this
// function. The object has no parent, and the caller owns it.
QObject* makeChromeTest()
{
    return new PlayerChromeTest;
}

#include "tst_playerchrome.moc"

/*
 * Follows the player window through its life: the engine shows a window, the controller adopts it
 * on the next loop pass and keeps it transparent, a first frame or a timeout reveals it, and
 * closing fades it out before the engine is told to stop. The tests move the fixture's clock and
 * loop by hand, so a state can be checked just before and at the moment it should change. Counts
 * of observers, timers, animations and stops show that nothing is left over or done twice. At the
 * end, main runs this suite together with those for the controls and the keys.
 */
#include "PlayerFixture.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTest>

using namespace testing;
using Event = WindowSystem::WindowEvent;

// Each test builds its own fixture, so no window or timer carries over from one to the next. The
// test home is the one thing they share.
class PlayerWindowTest : public QObject {
    Q_OBJECT
    TestHome home;

private Q_SLOTS:
    void adoptsTheEngineWindowConcealedInOnePass()
    {
        PlayerFixture p(home);
        QWindow* window = p.windows.showVideoWindow();
        // Transparent from its first ordering, before the controller has looked at it.
        QCOMPARE(window->opacity(), 0.0);
        // Concealing and adopting are separate steps. The window is made transparent as it is
        // ordered in, while the controller takes it up during the loop pass that follows, so it
        // can't flash in between.
        QVERIFY(!p.player->hasWindow());

        p.windows.runLoopPass();
        QCOMPARE(p.player->window(), window);
        QVERIFY(p.windows.isFrameless(window));
        QVERIFY(p.windows.hasDarkBackground(window));
        QCOMPARE(p.windows.minimumSize(window), QSize(520, 300));
        QCOMPARE(window->opacity(), 0.0);
        QVERIFY(!p.player->isRevealed());
        // The number of observers on an adopted window. Adopting the same window twice would raise
        // it, which is why it is checked again after another pass, and it must be back at 0 once
        // the window is let go.
        QCOMPARE(p.windows.observers(window), 6);

        // Later passes leave an adopted window alone.
        p.windows.runLoopPass();
        QCOMPARE(p.player->window(), window);
        QCOMPARE(p.windows.observers(window), 6);
    }

    void ignoresWindowsThatAreNotTheEnginesVideo()
    {
        PlayerFixture p(home);
        QWindow* plain = p.windows.createWindow();
        p.windows.orderIn(plain);
        // The argument marks this as a video window. It is created but not ordered in, so the pass
        // must skip it although it is of the right kind.
        QWindow* hiddenVideo = p.windows.createWindow(true);
        p.windows.runLoopPass();
        QVERIFY(!p.player->hasWindow());
        QCOMPARE(plain->opacity(), 1.0);

        // The engine's window counts once it is on screen.
        p.windows.orderIn(hiddenVideo);
        p.windows.runLoopPass();
        QCOMPARE(p.player->window(), hiddenVideo);
    }

    void reveals_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<double>("revealedAt");

        // 0.2 stands for any moment before the fallback at 1.5. With "ready" the frame came before
        // the window did, so the reveal happens as soon as the window is adopted.
        QTest::newRow("first frame") << "playback restart" << 0.2;
        QTest::newRow("video output configured") << "vo-configured" << 0.2;
        QTest::newRow("no frame: the fallback") << "none" << 1.5;
        QTest::newRow("frame before the window") << "ready" << 0.0;
    }

    void reveals()
    {
        QFETCH(QString, trigger);
        QFETCH(double, revealedAt);
        PlayerFixture p(home);
        p.player->setAwaitingVideo(true);
        // This has to come before showVideo, since the row is about a video that is ready before
        // there is a window to reveal.
        if (trigger == u"ready") {
            p.player->setVideoReady(true);
        }
        QWindow* window = p.showVideo();

        if (revealedAt > 0) {
            // Up to 0.01 seconds before the due time the window must still be transparent. In the
            // fallback row, the last 0.01 brings the clock to 1.5 and reveals it with no event at
            // all.
            p.windows.advance(revealedAt - 0.01);
            QVERIFY(!p.player->isRevealed());
            QCOMPARE(window->opacity(), 0.0);
            p.windows.advance(0.01);
        }
        if (trigger == u"playback restart") {
            p.firstFrame();
        } else if (trigger == u"vo-configured") {
            p.f.feed(MpvProperty::voConfigured, MpvValue::flag(true));
        }
        QVERIFY(p.player->isRevealed());
        QVERIFY(!p.player->awaitingVideo());
        QVERIFY(p.windows.isKey(window));
        // No timer may remain: a reveal caused by a frame has to cancel the fallback too.
        QCOMPARE(p.windows.pendingTimers(), 0);

        // A cross-fade: the player comes up while the library goes down.
        p.windows.advance(0.16);
        QVERIFY(window->opacity() > 0 && window->opacity() < 1);
        QVERIFY(p.library->opacity() > 0 && p.library->opacity() < 1);
        QVERIFY(p.windows.isVisible(p.library));

        p.windows.advance(0.16);
        QCOMPARE(window->opacity(), 1.0);
        QCOMPARE(p.library->opacity(), 0.0);
        QVERIFY(!p.windows.isVisible(p.library));
        QCOMPARE(p.windows.runningAnimations(), 0);

        // Only once: a late frame or a second reveal changes nothing.
        p.firstFrame();
        QCOMPARE(p.windows.runningAnimations(), 0);
    }

    void closes_data()
    {
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<bool>("exitReported");
        QTest::addColumn<double>("fadeStartsAt");
        // The window manager's close (Alt+F4, a taskbar) rather than the player's own.
        QTest::addColumn<bool>("byWindowManager");

        // fadeStartsAt is when the fade may begin. In a window that is at once; in full screen it
        // is when the exit is reported, here at 0.5, or after 2.0 seconds if no report comes.
        QTest::newRow("windowed: at once") << false << false << 0.0 << false;
        QTest::newRow("full screen: on the exit") << true << true << 0.5 << false;
        QTest::newRow("full screen: exit never reported") << true << false << 2.0 << false;
        QTest::newRow("window manager, windowed") << false << false << 0.0 << true;
        QTest::newRow("window manager, full screen") << true << true << 0.5 << true;
    }

    void closes()
    {
        QFETCH(bool, fullScreen);
        QFETCH(bool, exitReported);
        QFETCH(double, fadeStartsAt);
        QFETCH(bool, byWindowManager);
        PlayerFixture p(home);
        QWindow* window = p.playing();
        p.windows.setFullScreen(window, fullScreen);
        p.f.api->clear();

        if (byWindowManager) {
            p.windows.requestClose(window);
        } else {
            p.player->close();
        }
        // Both writes go out as the close begins, before any waiting. The request to leave full
        // screen is sent only if the window is in it.
        QCOMPARE(p.f.api->writesOf("pause"), QStringList{"yes"});
        QCOMPARE(p.f.api->writesOf("fullscreen"), fullScreen ? QStringList{"no"} : QStringList());
        // While full screen is being left, the player must stay opaque and the library hidden. The
        // fade starts on the exit report or, without one, when the clock reaches 2.0.
        if (fadeStartsAt > 0) {
            p.windows.advance(fadeStartsAt - 0.01);
            QVERIFY(!p.player->isFadingOut());
            QCOMPARE(window->opacity(), 1.0);
            QVERIFY(!p.windows.isVisible(p.library));
            p.windows.advance(0.01);
            if (exitReported) {
                p.windows.setFullScreen(window, false);
            }
        }
        QVERIFY(p.player->isFadingOut());
        QVERIFY(p.windows.isVisible(p.library));
        QVERIFY(p.windows.isKey(p.library));
        // The library is already back and key at this point, but the engine keeps running until
        // the fade is over.
        QCOMPARE(p.stops(), 0);

        p.windows.advance(PlayerWindowController::fadeOutSeconds);
        QCOMPARE(window->opacity(), 0.0);
        QCOMPARE(p.stops(), 1);
        QVERIFY(!p.player->hasWindow());
        QCOMPARE(p.windows.observers(window), 0);

        // Whichever of the exit and the fallback comes second finishes nothing.
        p.windows.setFullScreen(window, false);
        p.windows.advance(3.0);
        QCOMPARE(p.stops(), 1);
        QCOMPARE(p.f.api->writesOf("pause").size(), 1);
        QCOMPARE(p.windows.pendingTimers(), 0);
        QCOMPARE(p.library->opacity(), 1.0);
    }

    void anEarlierCloseLeavesTheNextOneAlone()
    {
        PlayerFixture p(home);
        QWindow* first = p.playing();
        p.windows.setFullScreen(first, true);
        p.player->close();
        // The first close would give up waiting for the exit 2.0 seconds from now. Its exit is
        // reported after 0.1, so that fallback has no more work to do.
        const double firstFallback = p.windows.now() + 2.0;
        p.windows.advance(0.1);
        p.windows.setFullScreen(first, false);
        p.windows.advance(PlayerWindowController::fadeOutSeconds);

        QWindow* second = p.playing();
        p.windows.setFullScreen(second, true);
        p.player->close();
        // The first close's fallback would have fallen due here.
        QVERIFY(p.windows.now() < firstFallback);
        // The second close is waiting for its own exit, and its own fallback is due later than
        // this. A fade seen here could only come from the first close's timer.
        p.windows.advance(firstFallback - p.windows.now() + 0.01);
        QVERIFY(!p.player->isFadingOut());
        QCOMPARE(second->opacity(), 1.0);
    }

    void closeTwiceClosesOnce_data()
    {
        QTest::addColumn<bool>("fullScreen");
        QTest::newRow("windowed") << false;
        QTest::newRow("full screen") << true;
    }

    void closeTwiceClosesOnce()
    {
        QFETCH(bool, fullScreen);
        PlayerFixture p(home);
        QWindow* window = p.playing();
        p.windows.setFullScreen(window, fullScreen);
        p.f.api->clear();

        p.player->close();
        // A repeated close must leave these two counts as they are: more would mean a second fade
        // or a second fallback.
        const int animations = p.windows.runningAnimations();
        const int timers = p.windows.pendingTimers();
        p.player->close();
        // Pause and, in full screen, the request to leave it, written once although close was
        // called twice.
        QCOMPARE(p.f.api->properties.size(), fullScreen ? 2 : 1);
        QCOMPARE(p.windows.runningAnimations(), animations);
        QCOMPARE(p.windows.pendingTimers(), timers);

        // Long enough for the fallback at 2.0 and the fade after it, so that the full-screen row
        // gets to its stop as well.
        p.windows.advance(3.0);
        QCOMPARE(p.stops(), 1);
    }

    void closeBeforeTheFirstFrameRevealsNothing()
    {
        PlayerFixture p(home);
        p.windows.orderOut(p.library);
        QWindow* window = p.showVideo();
        p.player->close();

        // The frame comes after the close has begun, while the window is still fading. It would
        // normally reveal the window and make it key, taking the focus from the library.
        p.firstFrame();
        QVERIFY(!p.player->isRevealed());
        QVERIFY(!p.windows.isKey(window));
        // Nor does the reveal fallback, which fires during the fade.
        p.windows.advance(PlayerWindowController::revealFallbackSeconds);
        QCOMPARE(window->opacity(), 0.0);
        QVERIFY(!p.player->isRevealed());
        QCOMPARE(p.stops(), 1);
    }

    void lateCloseFadeSparesANewWindow()
    {
        PlayerFixture p(home);
        QWindow* first = p.playing();
        p.player->close();
        p.windows.advance(0.1);

        // The next file's window arrives while the first still fades.
        QWindow* second = p.showVideo();
        QCOMPARE(p.player->window(), second);
        p.windows.advance(PlayerWindowController::fadeOutSeconds);
        QCOMPARE(first->opacity(), 0.0);
        // The first window's fade has run out, but its end must not send a stop or drop the
        // player's window, because both now belong to the second file.
        QCOMPARE(p.stops(), 0);
        QCOMPARE(p.player->window(), second);
        QCOMPARE(p.windows.observers(second), 6);
        QCOMPARE(p.windows.observers(first), 0);

        // The new window's own life goes on: its fallback still reveals it.
        p.windows.advance(PlayerWindowController::revealFallbackSeconds);
        QVERIFY(p.player->isRevealed());
    }

    // A file handed over (a second launch, a file manager's open, a drop) while the player
    // closes ends with that file playing in one window, whatever moment it comes at.
    void handOverDuringAClose_data()
    {
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<double>("handOverAt");
        // What the engine does with the closed window: keeps it for the next file, replaces
        // it once the file is handed over, or had removed it before.
        QTest::addColumn<QString>("engine");
        // How many stops the engine has received when the file is handed over: 1 once the fade is
        // complete, since its end sends the stop, and 0 before that.
        QTest::addColumn<int>("stopsBefore");

        // Handing over exactly at the end of the fade is the narrow case: the window is
        // transparent and the stop is sent, yet the engine may keep the window for the next file.
        const double fade = PlayerWindowController::fadeOutSeconds;
        QTest::newRow("before the fade: waiting for full screen to end")
            << true << 0.5 << "keeps" << 0;
        QTest::newRow("as the close begins") << false << 0.0 << "keeps" << 0;
        QTest::newRow("mid-fade") << false << fade / 2 << "keeps" << 0;
        QTest::newRow("mid-fade, the engine replaces its window")
            << false << fade / 2 << "replaces" << 0;
        QTest::newRow("as the fade completes, the engine keeps its window")
            << false << fade << "keeps" << 1;
        QTest::newRow("as the fade completes, the engine replaces its window")
            << false << fade << "replaces" << 1;
        QTest::newRow("after the engine removed its window") << false << fade << "removed" << 1;
    }

    void handOverDuringAClose()
    {
        QFETCH(bool, fullScreen);
        QFETCH(double, handOverAt);
        QFETCH(QString, engine);
        QFETCH(int, stopsBefore);
        PlayerFixture p(home);
        // A guarded pointer, because some rows destroy the window. It then turns null, and the
        // code below can tell whether there is still a window to remove.
        QPointer<QWindow> first = p.playing();
        p.windows.setFullScreen(first, fullScreen);
        p.player->close();
        p.windows.advance(handOverAt);
        // The window is gone before the file arrives. The loop pass lets the controller notice the
        // loss before anything new is opened.
        if (engine == "removed") {
            p.windows.destroyWindow(first);
            p.windows.runLoopPass();
        }
        QCOMPARE(p.stops(), stopsBefore);

        // Clears the stop of the finished close, so that the later checks can expect no stop at
        // all and "loadfile" as the first command.
        p.f.api->clear();
        p.f.model->open(QUrl::fromLocalFile(media(QStringLiteral("thirty.mp4"))));
        p.windows.runLoopPass();
        QPointer<QWindow> window = first;
        if (engine != "keeps") {
            // In the "replaces" rows the old window is still there and goes now. In the "removed"
            // row the pointer is already null, and only the new window has to be shown.
            if (first) {
                p.windows.destroyWindow(first);
                p.windows.runLoopPass();
                QVERIFY(!p.player->hasWindow());
            }
            window = p.showVideo();
        }
        p.firstFrame();
        p.windows.advance(PlayerWindowController::fadeInSeconds);

        QVERIFY(window);
        QCOMPARE(p.player->window(), window.data());
        QVERIFY(p.player->isRevealed());
        QCOMPARE(window->opacity(), 1.0);
        QVERIFY(p.windows.isVisible(window));
        QVERIFY(p.windows.isKey(window));
        QVERIFY(!p.windows.isVisible(p.library));
        // When the engine keeps its window it is adopted a second time, and it must end up with
        // one set of observers, not two.
        QCOMPARE(p.windows.observers(window), 6);
        // The next file plays: nothing stops it after its "loadfile", not even late.
        p.windows.advance(3.0);
        QCOMPARE(p.stops(), 0);
        QCOMPARE(p.f.api->commands.front().front(), QStringLiteral("loadfile"));
        QCOMPARE(p.player->window(), window.data());
        QCOMPARE(window->opacity(), 1.0);

        // And it closes as any other.
        p.windows.setFullScreen(window, false);
        p.player->close();
        p.windows.advance(PlayerWindowController::fadeInSeconds);
        QCOMPARE(p.stops(), 1);
        QVERIFY(!p.player->hasWindow());
        QCOMPARE(p.library->opacity(), 1.0);
    }

    // A close with nothing handed over leaves the engine's lingering window alone: it is not
    // taken up again while no file is awaited.
    void aClosedWindowIsNotAdoptedAgainUnasked()
    {
        PlayerFixture p(home);
        QWindow* window = p.playing();
        p.player->close();
        p.windows.advance(PlayerWindowController::fadeOutSeconds);
        // A pass is when a window would be adopted. The lingering one must come through it still
        // transparent and without observers.
        p.windows.runLoopPass();
        QVERIFY(!p.player->hasWindow());
        QCOMPARE(window->opacity(), 0.0);
        QCOMPARE(p.windows.observers(window), 0);
    }

    void closeDuringTheRevealFadeEndsWithTheLibraryShown_data()
    {
        QTest::addColumn<double>("closeAt");
        // The two rows change which of the two opposing fades ends last: closing at 0.05 leaves
        // most of the reveal fade still to run, while at 0.2 little of it is left.
        QTest::newRow("close fade ends before the reveal fade") << 0.05;
        QTest::newRow("close fade ends after the reveal fade") << 0.2;
    }

    void closeDuringTheRevealFadeEndsWithTheLibraryShown()
    {
        QFETCH(double, closeAt);
        PlayerFixture p(home);
        QWindow* window = p.showVideo();
        p.firstFrame();
        p.windows.advance(closeAt);
        p.player->close();

        // By now both fades have ended. The one that finishes later must not put back its own
        // result, so the library has to be opaque and on screen whichever it was.
        p.windows.advance(1.0);
        QCOMPARE(window->opacity(), 0.0);
        QCOMPARE(p.library->opacity(), 1.0);
        QVERIFY(p.windows.isVisible(p.library));
        QCOMPARE(p.stops(), 1);
    }

    void minimisedIsNotLost()
    {
        PlayerFixture p(home);
        QWindow* window = p.playing();
        // A minimised window is off the screen much as a hidden one is, but it must not count as
        // lost, or the library would come back and the observers would go.
        p.windows.setMinimised(window, true);
        p.windows.runLoopPass();
        QCOMPARE(p.player->window(), window);
        QCOMPARE(p.windows.observers(window), 6);
        QVERIFY(!p.windows.isVisible(p.library));
    }

    void lostWindow_data()
    {
        QTest::addColumn<bool>("destroyed");
        QTest::addColumn<bool>("awaiting");

        QTest::newRow("hidden") << false << false;
        QTest::newRow("destroyed") << true << false;
        QTest::newRow("hidden while the next video is awaited") << false << true;
        QTest::newRow("destroyed while the next video is awaited") << true << true;
    }

    void lostWindow()
    {
        QFETCH(bool, destroyed);
        QFETCH(bool, awaiting);
        PlayerFixture p(home);
        QWindow* window = p.playing();
        // Set after playing(), because revealing a window clears the flag.
        p.player->setAwaitingVideo(awaiting);
        if (destroyed) {
            p.windows.destroyWindow(window);
        } else {
            p.windows.hide(window);
        }
        p.windows.runLoopPass();

        QVERIFY(!p.player->hasWindow());
        QVERIFY(!p.player->isRevealed());
        QCOMPARE(p.windows.pendingTimers(), 0);
        // With another video on its way the library stays hidden, so it does not flash up between
        // two files. Otherwise it returns, as there is nothing left to show.
        QCOMPARE(p.windows.isVisible(p.library), !awaiting);
        p.windows.advance(PlayerWindowController::fadeInSeconds);
        QCOMPARE(p.library->opacity(), awaiting ? 0.0 : 1.0);
        // Losing the window is not a close asked for by the player, so no stop is sent.
        QCOMPARE(p.stops(), 0);

        // The next window is adopted afresh.
        p.showVideo();
        QVERIFY(p.player->hasWindow());
    }

    void neverConceals_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<bool>("concealed");

        QTest::newRow("the library window") << "library" << false;
        QTest::newRow("the current player window") << "current" << false;
        QTest::newRow("an earlier player window") << "earlier" << false;
        QTest::newRow("any other window") << "plain" << false;
        QTest::newRow("after the controller is gone") << "gone" << false;
        QTest::newRow("a new video window") << "new" << true;
    }

    void neverConceals()
    {
        QFETCH(QString, which);
        QFETCH(bool, concealed);
        PlayerFixture p(home);
        QWindow* earlier = p.playing();
        QWindow* current = earlier;
        // Closing the first window and playing again leaves two player windows, of which only the
        // second is the current one.
        if (which == u"earlier") {
            p.player->close();
            p.windows.advance(1.0);
            current = p.playing();
        }
        QWindow* window = nullptr;
        if (which == u"library") {
            window = p.library;
        } else if (which == u"current") {
            window = current;
        } else if (which == u"earlier") {
            window = earlier;
        } else if (which == u"plain") {
            window = p.windows.createWindow();
        } else {
            if (which == u"gone") {
                p.f.stop();
                // The predicate that decides what to conceal stays installed after the controller
                // has gone. It must still give an answer, and that answer must be no, even for a
                // video window.
                QVERIFY(p.windows.hasConcealPredicate());
            }
            window = p.windows.createWindow(true);
        }
        // Hiding the window and making it opaque gives every row the same start, so an opacity of
        // 0 afterwards can only come from the ordering below.
        p.windows.hide(window);
        window->setOpacity(1);

        p.windows.orderIn(window);
        QCOMPARE(window->opacity(), concealed ? 0.0 : 1.0);
    }

    void displayFollowsTheWindowsScreen_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("window changed screen") << "screen";
        QTest::newRow("window changed pixel ratio") << "ratio";
        QTest::newRow("screens changed") << "screens";
    }

    void displayFollowsTheWindowsScreen()
    {
        QFETCH(QString, change);
        PlayerFixture p(home);
        QScreen* screen = QGuiApplication::primaryScreen();
        // The two numbers are the headroom the screen can reach and what it has now, which the
        // display text shows as 2.0 and 1.5.
        p.windows.setHeadroom(screen, {2.0, 1.5});
        QWindow* window = p.showVideo();
        QCOMPARE(p.f.model->display(),
                 QStringLiteral("EDR \u00B7 2.0\u00D7 headroom (now 1.5\u00D7)"));

        p.windows.setHeadroom(screen, {});
        if (change == u"screen") {
            // The window is sent to the very same screen. What counts is the notice of a change,
            // which must make the model read the headroom again and find none.
            p.windows.moveToScreen(window, screen);
        } else if (change == u"ratio") {
            p.windows.changeDevicePixelRatio(window);
        } else {
            p.windows.changeScreenParameters();
        }
        QCOMPARE(p.f.model->display(), QStringLiteral("SDR display"));
    }

    void toggleFullscreenAsksTheEngine_data()
    {
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<QString>("written");
        QTest::newRow("windowed") << false << "yes";
        QTest::newRow("full screen") << true << "no";
    }

    void toggleFullscreenAsksTheEngine()
    {
        QFETCH(bool, fullScreen);
        QFETCH(QString, written);
        PlayerFixture p(home);
        QWindow* window = p.playing();
        p.windows.setFullScreen(window, fullScreen);
        // The value written is the opposite of the window's present state: "yes" from a window,
        // "no" from full screen.
        p.player->toggleFullscreen();
        QCOMPARE(p.f.api->writesOf("fullscreen"), QStringList{written});
        // The window is left to the engine.
        QCOMPARE(p.windows.isFullScreen(window), fullScreen);
    }

    void playsAndClosesWithoutALibraryWindow()
    {
        // The second argument leaves out the library window, so the cross-fade and the return to
        // the library have nothing to work on. Playing and closing must still run to their end.
        PlayerFixture p(home, false);
        QWindow* window = p.playing();
        QCOMPARE(window->opacity(), 1.0);
        p.player->close();
        p.windows.advance(PlayerWindowController::fadeOutSeconds);
        QCOMPARE(p.stops(), 1);
        QVERIFY(!p.player->hasWindow());
    }

    void teardownResetsTheSubtitleLift_data()
    {
        QTest::addColumn<double>("lift");
        QTest::addColumn<QStringList>("written");
        // A lift of 12.5 is undone by writing the position for 100 back to the engine. 0.25 is too
        // small to be worth a write.
        QTest::newRow("lifted") << 12.5 << QStringList{enginePosition("100.00")};
        QTest::newRow("barely lifted") << 0.25 << QStringList();
        QTest::newRow("not lifted") << 0.0 << QStringList();
    }

    void teardownResetsTheSubtitleLift()
    {
        QFETCH(double, lift);
        QFETCH(QStringList, written);
        PlayerFixture p(home);
        p.playing();
        p.f.model->subtitleLift = lift;
        p.player->close();
        p.windows.advance(PlayerWindowController::fadeOutSeconds);
        QCOMPARE(p.f.api->writesOf("sub-pos"), written);
        // The model's lift goes back to 0 only together with a write. A lift too small to reset
        // keeps its value, here 0.25.
        QCOMPARE(p.f.model->subtitleLift, written.isEmpty() ? lift : 0.0);
    }

    void terminationLetsEverythingGo()
    {
        PlayerFixture p(home);
        QWindow* window = p.showVideo();
        // The toast and the hidden cursor are set up so that termination has something to release;
        // without them the checks below would hold from the start.
        p.player->showToast(QStringLiteral("Volume 50%"));
        p.windows.hideCursorUntilMoved();

        p.player->prepareForTermination();
        QVERIFY(!p.player->hasWindow());
        QCOMPARE(p.windows.observers(window), 0);
        QCOMPARE(p.windows.pendingTimers(), 0);
        // With its loop observer gone the controller no longer sees new windows, which is why the
        // one shown further down is not adopted.
        QCOMPARE(p.windows.runLoopObservers(), 0);
        QVERIFY(!p.windows.isCursorHidden());
        QVERIFY(!p.player->chrome().hasToast());
        // The engine's window is left to the engine's shutdown, and no longer watched.
        QVERIFY(p.windows.isVisible(window));
        p.showVideo();
        QVERIFY(!p.player->hasWindow());
        QCOMPARE(p.stops(), 0);
    }
};

// The application object must exist before windows and timers can be used, so it comes first and
// is destroyed last. This file's suite lives on the stack, and the other two are owned here
// through unique_ptr. The result of runSuites becomes the exit code.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    PlayerWindowTest window;
    std::unique_ptr<QObject> chrome(makeChromeTest());
    std::unique_ptr<QObject> keys(makeKeysTest());
    return runSuites(argc, argv, {&window, chrome.get(), keys.get()});
}

#include "tst_playerwindow.moc"

/*
 * Drives QtWindowSystem against real windows and an event loop, covering resizing, key monitoring,
 * timers, fades, cursor hiding, window events and close requests. Each test builds its own
 * QtWindowSystem and windows, so no state passes between tests except what belongs to the
 * application, such as the override cursor. Monitors, timers and observers come back as handles,
 * and several tests reset a handle, or destroy the context object passed along with it, to show
 * that the callbacks then stop. Results that depend on the display or the event loop are polled
 * with the QTRY macros, while key presses are checked straight after they are sent. The suite
 * leaves the file through a factory function that main calls.
 */
#include "QtWindowSystem.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTest>

#include <optional>

namespace {

// Counts the key presses that get as far as the window, which shows whether a monitor let them
// through or consumed them. The base handler is not called, so the count is the only effect.
class KeyWindow : public QWindow {
public:
    int delivered = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++delivered; }
};

// Sends a key press through the platform's input path, with the text X11 reports for it.
void press(QWindow* window, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    // The event is handled before this returns, so callers can check their counters on the next
    // line without waiting.
    qt_handleKeyEvent(window, QEvent::KeyPress, key, modifiers, text);
}

} // namespace

// The Qt window system on a real display: what later work builds the keyboard map, the chrome
// timers and the cursor hiding on.
class QtWindowSystemTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void minimumSizeGrowsAboutTheCentreKeepingTheAspect()
    {
        QtWindowSystem windows;
        QWindow window;
        window.setFlag(Qt::FramelessWindowHint);
        window.setGeometry(352, 264, 320, 240);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint centre = window.geometry().center();
        windows.setMinimumSize(&window, QSize(520, 300));
        // 320x240 is 4:3. Width is the tighter limit: 520 wide needs 520 * 3 / 4 = 390 high, which
        // also clears 300, while growing only to 300 high would give a width of 400, below the
        // minimum.
        QTRY_COMPARE(window.size(), QSize(520, 390));
        // QRect::center() rounds to whole pixels, so one pixel of drift on one axis is accepted.
        QVERIFY((window.geometry().center() - centre).manhattanLength() <= 1);

        // Already large enough: only the minimum changes.
        window.setGeometry(100, 100, 800, 600);
        // The new size has to arrive first; otherwise the minimum would be applied to the size
        // left by the step above.
        QTRY_COMPARE(window.size(), QSize(800, 600));
        windows.setMinimumSize(&window, QSize(520, 300));
        QCOMPARE(window.geometry(), QRect(100, 100, 800, 600));
        QCOMPARE(window.minimumSize(), QSize(520, 300));
    }

    void keyPresses_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        // platformText is what goes in with the key and modifiers; text and reported are what the
        // monitor should be told.
        QTest::addColumn<QString>("platformText");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Qt::KeyboardModifiers>("reported");

        // Rows must stream exactly the type of their column, hence this typed empty set and the
        // explicit int and KeyboardModifiers conversions below.
        const Qt::KeyboardModifiers none;
        QTest::newRow("letter") << int(Qt::Key_N) << none << "n"
                                << "n" << none;
        QTest::newRow("Shift letter")
            << int(Qt::Key_N) << Qt::KeyboardModifiers(Qt::ShiftModifier) << "N"
            << "N" << Qt::KeyboardModifiers(Qt::ShiftModifier);
        // The platform says "N" but Shift is not among the modifiers, so the expected letter is
        // lower case: case follows Shift, not the platform's text.
        QTest::newRow("Caps Lock is ignored") << int(Qt::Key_N) << none << "N"
                                              << "n" << none;
        // With Ctrl held the platform text is a control character, so the letter has to come from
        // the key code instead.
        QTest::newRow("Ctrl letter gives the letter")
            << int(Qt::Key_W) << Qt::KeyboardModifiers(Qt::ControlModifier) << "\x17"
            << "w" << Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("Alt letter")
            << int(Qt::Key_M) << Qt::KeyboardModifiers(Qt::AltModifier) << "m"
            << "m" << Qt::KeyboardModifiers(Qt::AltModifier);
        QTest::newRow("Shift slash")
            << int(Qt::Key_Question) << Qt::KeyboardModifiers(Qt::ShiftModifier) << "?"
            << "?" << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("Ctrl Shift slash")
            << int(Qt::Key_Question) << (Qt::ControlModifier | Qt::ShiftModifier) << "\x1f"
            << "?" << (Qt::ControlModifier | Qt::ShiftModifier);
        QTest::newRow("space") << int(Qt::Key_Space) << none << " "
                               << " " << none;
        QTest::newRow("Escape has no characters") << int(Qt::Key_Escape) << none << "\x1b"
                                                  << "" << none;
        QTest::newRow("keypad flag is dropped")
            << int(Qt::Key_Left) << Qt::KeyboardModifiers(Qt::KeypadModifier) << ""
            << "" << none;
    }

    void keyPresses()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, platformText);
        QFETCH(QString, text);
        QFETCH(Qt::KeyboardModifiers, reported);
        QtWindowSystem windows;
        KeyWindow window;
        window.resize(100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QList<WindowSystem::KeyPress> seen;
        auto monitor = windows.monitorKeyPresses(this, [&](const WindowSystem::KeyPress& p) {
            seen << p;
            // False passes the key on, which is why the window's own count is 1 at the end.
            return false;
        });
        press(&window, key, modifiers, platformText);
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].key, key);
        QCOMPARE(seen[0].text, text);
        QCOMPARE(seen[0].modifiers, reported);
        QCOMPARE(seen[0].window.data(), &window);
        QCOMPARE(window.delivered, 1);
    }

    void keyMonitorConsumesAndGoesAway()
    {
        QtWindowSystem windows;
        KeyWindow window;
        window.resize(100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto context = std::make_unique<QObject>();
        int calls = 0;
        auto monitor = windows.monitorKeyPresses(context.get(), [&](const auto& p) {
            ++calls;
            // True consumes the key, so F stops here and G goes on to the window.
            return p.text == u"f";
        });
        press(&window, Qt::Key_F, {}, QStringLiteral("f"));
        press(&window, Qt::Key_G, {}, QStringLiteral("g"));
        // Both keys reached the monitor, but only G reached the window.
        QCOMPARE(calls, 2);
        QCOMPARE(window.delivered, 1);

        // The context dies while the handle is still held, then the handle goes too. Neither F
        // press is seen by the monitor, so calls stays at 2 and delivered rises from 1 to 3.
        context.reset();
        press(&window, Qt::Key_F, {}, QStringLiteral("f"));
        monitor.reset();
        press(&window, Qt::Key_F, {}, QStringLiteral("f"));
        QCOMPARE(calls, 2);
        QCOMPARE(window.delivered, 3);
    }

    void timersFireOnTheirOwnTermsOnly()
    {
        QtWindowSystem windows;
        int once = 0;
        int repeating = 0;
        int cancelled = 0;
        int orphaned = 0;
        int later = 0;
        auto context = std::make_unique<QObject>();
        auto oneShot = windows.startTimer(0.02, WindowSystem::Repeat::once, this, [&] { ++once; });
        auto repeat =
            windows.startTimer(0.02, WindowSystem::Repeat::repeating, this, [&] { ++repeating; });
        auto dropped =
            windows.startTimer(0.02, WindowSystem::Repeat::once, this, [&] { ++cancelled; });
        auto orphan = windows.startTimer(0.02, WindowSystem::Repeat::once, context.get(),
                                         [&] { ++orphaned; });
        windows.callLater(0.02, this, [&] { ++later; });
        // Both are dropped before the event loop runs again, so neither timer can have fired yet.
        dropped.reset();
        context.reset();

        // Three repeats mean that several periods have passed, which gives the single timers time
        // to fire and makes the zero counts below meaningful.
        QTRY_VERIFY(repeating >= 3);
        QCOMPARE(once, 1);
        QCOMPARE(later, 1);
        QCOMPARE(cancelled, 0);
        QCOMPARE(orphaned, 0);
        repeat.reset();
        const int stoppedAt = repeating;
        // Three periods of 0.02 seconds, long enough for a timer that was still running to show
        // itself.
        QTest::qWait(60);
        QCOMPARE(repeating, stoppedAt);
    }

    void aLaterFadeTakesOver()
    {
        QtWindowSystem windows;
        QWindow window;
        window.setOpacity(0);
        QStringList done;
        windows.animate({WindowSystem::alpha(&window, 1)}, 0.3, WindowSystem::Easing::easeOut, this,
                        [&] { done << QStringLiteral("in"); });
        QTest::qWait(50);
        windows.animate({WindowSystem::alpha(&window, 0)}, 0.1, WindowSystem::Easing::easeIn, this,
                        [&] { done << QStringLiteral("out"); });

        // The fade out starts about 50 ms in and ends near 150 ms, before the 300 ms of the fade
        // in are over. The overtaken fade still reports its end, at its own time, so "in" comes
        // last.
        QTRY_COMPARE(done, (QStringList{"out", "in"}));
        // The fade in, overtaken, never wrote again after the fade out began.
        QCOMPARE(window.opacity(), 0.0);
    }

    void cursorHidesUntilThePointerMoves()
    {
        QtWindowSystem windows;
        QWindow window;
        window.resize(200, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        windows.hideCursorUntilMoved();
        windows.hideCursorUntilMoved();
        QVERIFY(windows.isCursorHidden());
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);

        QTest::mouseMove(&window, QPoint(50, 50));
        QTest::mouseMove(&window, QPoint(60, 60));
        QVERIFY(!windows.isCursorHidden());
        // Hidden twice, restored once: no override of anyone else's is taken away.
        QVERIFY(!QGuiApplication::overrideCursor());

        // Nothing is hidden by now, so showCursor() must leave an override set by other code in
        // place. It is restored afterwards so that it does not leak into later tests.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        windows.showCursor();
        QVERIFY(QGuiApplication::overrideCursor());
        QGuiApplication::restoreOverrideCursor();
    }

    void windowNotifications()
    {
        QtWindowSystem windows;
        QWindow other;
        QWindow window;
        for (QWindow* w : {&other, &window}) {
            w->resize(200, 200);
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
        }
        QStringList seen;
        using Event = WindowSystem::WindowEvent;
        const auto log = [&](Event event, const char* name) {
            return windows.observe(&window, event, this, [&seen, &window, name] {
                // The active state is read as the report arrives, so an entry shows whether the
                // window's state already agreed with the event.
                seen << QString::fromLatin1(name) + (window.isActive() ? " (key)" : "");
            });
        };
        windows.bringToFront(&other);
        // The other window is made key before observing starts, so that bringing the observed one
        // forward is a real change.
        QTRY_VERIFY(windows.isKey(&other));
        auto became = log(Event::becameKey, "became key");
        auto resigned = log(Event::resignedKey, "resigned key");
        auto exited = log(Event::exitedFullScreen, "exited full screen");

        // The window manager may pass the focus around on the way; each report matches the
        // state it reports, and the last one the state reached.
        windows.bringToFront(&window);
        QTRY_VERIFY(windows.isKey(&window));
        // value() gives an empty string for index -1, so polling is fine while nothing has been
        // reported yet.
        QTRY_COMPARE(seen.value(seen.size() - 1), QStringLiteral("became key (key)"));
        windows.bringToFront(&other);
        QTRY_VERIFY(windows.isKey(&other));
        QTRY_COMPARE(seen.value(seen.size() - 1), QStringLiteral("resigned key"));
        for (const QString& entry : seen) {
            QVERIFY2(entry == u"became key (key)" || entry == u"resigned key", qPrintable(entry));
        }

        seen.clear();
        window.showFullScreen();
        // Full screen has to be reached before it is left, or there would be no exit to report.
        QTRY_VERIFY(windows.isFullScreen(&window));
        window.showNormal();
        QTRY_VERIFY(!windows.isFullScreen(&window));
        QTRY_COMPARE(seen.count(QStringLiteral("exited full screen")), 1);
    }

    // A close request leaves an observed window open and is reported; once nobody observes,
    // the window closes as usual. Qt delivers QWindow::close() as it delivers the window
    // manager's request, through the platform window.
    void closeRequestsAreReportedNotCarriedOut()
    {
        QtWindowSystem windows;
        QWindow window;
        window.resize(200, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int requests = 0;
        auto observer = windows.observe(&window, WindowSystem::WindowEvent::closeRequested, this,
                                        [&requests] { ++requests; });
        // close() returns false when the close event is refused, which here is the observer's
        // doing.
        QVERIFY(!window.close());
        QTRY_COMPARE(requests, 1);
        QVERIFY(window.isVisible());

        observer.reset();
        QVERIFY(window.close());
        QTRY_VERIFY(!window.isVisible());
        QCOMPARE(requests, 1);
    }
};

// The test class is defined only in this source file, so main gets it as a plain QObject. The
// caller owns the result.
QObject* makeQtWindowSystemTest()
{
    return new QtWindowSystemTest;
}

#include "tst_qtwindowsystem.moc"

#pragma once

#include "WindowSystem.h"

#include <QHash>
#include <QObject>
#include <QPair>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace testing {

// The window system as the player's tests see it. Windows are QWindow objects that are never
// shown: their state lives here, and their alpha is their opacity. Time stands still until
// the test advances the clock; timers fire and animations move and complete on the way, in
// the order they fall due. The main loop waits only when the test says so.
class FakeWindowSystem : public QObject, public WindowSystem {
    Q_OBJECT
public:
    FakeWindowSystem();
    ~FakeWindowSystem() override;

    QList<QWindow*> windows() const override;
    bool isVisible(QWindow* window) const override;
    bool isMinimised(QWindow* window) const override;
    bool isKey(QWindow* window) const override;
    bool isFullScreen(QWindow* window) const override;
    QScreen* screen(QWindow* window) const override;
    bool isVideoWindow(QWindow* window) const override;
    Headroom headroom(QScreen* screen) const override;

    double alpha(QWindow* window) const override;
    void setAlpha(QWindow* window, double alpha) override;
    void setMinimumSize(QWindow* window, QSize size) override;
    void setDarkBackground(QWindow* window) override;
    void setFrameless(QWindow* window) override;
    void bringToFront(QWindow* window) override;
    void orderOut(QWindow* window) override;

    void setConcealPredicate(ConcealPredicate predicate) override;

    void animate(const QList<Tween>& tweens, double seconds, Easing easing, QObject* context,
                 std::function<void()> completion) override;
    Handle startTimer(double seconds, Repeat repeat, QObject* context,
                      std::function<void()> fire) override;
    void callLater(double seconds, QObject* context, std::function<void()> work) override;
    Handle observeRunLoop(QObject* context, std::function<void()> beforeWaiting) override;

    Handle observe(QWindow* window, WindowEvent event, QObject* context,
                   std::function<void()> handler) override;
    Handle observeScreenParameters(QObject* context, std::function<void()> handler) override;

    Handle monitorKeyPresses(QObject* context, KeyHandler handler) override;
    void hideCursorUntilMoved() override { m_cursorHidden = true; }
    void showCursor() override { m_cursorHidden = false; }
    bool isCursorHidden() const override { return m_cursorHidden; }

    // What the engine, the window manager and the user do.
    // A hidden window, owned here.
    QWindow* createWindow(bool isVideo = false);
    // Created and ordered in, as the engine puts its window on screen.
    QWindow* showVideoWindow();
    // The platform's order-in path, concealment check included.
    void orderIn(QWindow* window);
    void hide(QWindow* window);
    void destroyWindow(QWindow* window);
    // The window manager's close button, or Alt+F4.
    void requestClose(QWindow* window);
    void setMinimised(QWindow* window, bool minimised);
    // There is one key window at most; the one that loses that is told so.
    void makeKey(QWindow* window);
    void setFullScreen(QWindow* window, bool fullScreen);
    void moveToScreen(QWindow* window, QScreen* screen);
    void changeDevicePixelRatio(QWindow* window);
    void presentVideoFrame(QWindow* window);
    void changeScreenParameters();
    void setHeadroom(QScreen* screen, Headroom headroom) { m_headroom.insert(screen, headroom); }
    // Returns whether a monitor consumed the press.
    bool pressKey(const KeyPress& press);
    void moveCursor() { m_cursorHidden = false; }

    // One pass of the main loop about to wait.
    void runLoopPass();
    void advance(double seconds);
    double now() const { return m_now; }

    bool isFrameless(QWindow* window) const;
    bool hasDarkBackground(QWindow* window) const;
    QSize minimumSize(QWindow* window) const;
    bool hasConcealPredicate() const { return static_cast<bool>(m_conceal); }
    int runningAnimations() const { return static_cast<int>(m_animations.size()); }
    int pendingTimers() const { return static_cast<int>(m_timers.size()); }
    int runLoopObservers() const { return static_cast<int>(m_runLoopObservers.size()); }
    int keyMonitors() const { return static_cast<int>(m_keyMonitors.size()); }
    // Window observers still registered for that window.
    int observers(QWindow* window) const;

private:
    struct Record {
        std::unique_ptr<QWindow> window;
        bool shown = false;
        bool minimised = false;
        bool fullScreen = false;
        bool isVideo = false;
        bool frameless = false;
        bool dark = false;
        QSize minimumSize;
        QScreen* screen = nullptr;
    };
    struct Callback {
        QPointer<QObject> context;
        bool hasContext = false;
        bool alive() const { return !hasContext || context; }
    };
    struct Timer {
        double due = 0;
        double interval = 0;
        bool repeating = false;
        Callback guard;
        std::function<void()> fire;
    };
    struct Track {
        QPointer<QObject> object;
        QByteArray property;
        double from = 0;
        double to = 0;
    };
    struct Animation {
        double start = 0;
        double end = 0;
        QEasingCurve curve;
        std::vector<Track> tracks;
        Callback guard;
        std::function<void()> completion;
    };
    struct Observer {
        QPointer<QWindow> window; // absent for the application's screen parameters
        std::optional<WindowEvent> event;
        Callback guard;
        std::function<void()> handler;
    };
    struct KeyMonitor {
        Callback guard;
        KeyHandler handler;
    };
    struct Work {
        Callback guard;
        std::function<void()> run;
    };
    class Registration;
    using TweenKey = QPair<const QObject*, QByteArray>;

    Record* record(QWindow* window);
    const Record* record(QWindow* window) const;
    static Callback guardOf(QObject* context) { return {context, context != nullptr}; }
    quint64 nextId() { return ++m_lastId; }
    Handle registration(quint64 id);
    void unregister(quint64 id);
    // No event: the application's screen parameters.
    void notify(QWindow* window, std::optional<WindowEvent> event);
    void stepAnimations();
    void finishAnimation(quint64 id);

    std::vector<Record> m_windows;
    QPointer<QWindow> m_key;
    ConcealPredicate m_conceal;
    QHash<QScreen*, Headroom> m_headroom;
    bool m_cursorHidden = false;
    double m_now = 0;
    quint64 m_lastId = 0;
    // Keyed by registration order, so callbacks run in the order they were made.
    std::map<quint64, Timer> m_timers;
    std::map<quint64, Animation> m_animations;
    std::map<quint64, Observer> m_observers;
    std::map<quint64, Work> m_runLoopObservers;
    std::map<quint64, KeyMonitor> m_keyMonitors;
    QHash<TweenKey, quint64> m_tweenOwners;
};

} // namespace testing

#pragma once

#include <QByteArray>
#include <QEasingCurve>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWindow>

#include <functional>
#include <memory>

class QScreen;

// What the player window, its chrome, the keyboard map and the overlay need of the window
// system. Main thread only; every callback is delivered there, and a callback given a context
// object is dropped once that object is gone. Tests run on a fake with a virtual clock.
class WindowSystem {
public:
    // Ends what it stands for when destroyed: a timer, an observer or a monitor.
    class Subscription {
    public:
        virtual ~Subscription() = default;
    };
    using Handle = std::unique_ptr<Subscription>;

    enum class WindowEvent {
        becameKey,
        resignedKey,
        exitedFullScreen,
        changedScreen,
        changedDevicePixelRatio,
        // The window manager asked to close the window (Alt+F4, a taskbar's close). While
        // observed, the window is not closed: the observer decides what closing means.
        closeRequested,
        // The engine's window put one of the video's frames on screen; reported after that
        // frame is drawn, so what the handler changes goes into a later one.
        presentedVideoFrame,
    };
    enum class Easing { easeIn, easeOut, easeInOut };
    enum class Repeat { once, repeating };

    // A numeric property of an object moving from its current value to `to`. A later animation
    // of the same property takes over from one in flight, whose completion still runs.
    struct Tween {
        QPointer<QObject> object;
        QByteArray property;
        double to = 0;
    };
    // Window and view alpha alike: both are the object's "opacity".
    static Tween alpha(QObject* object, double to) { return {object, "opacity", to}; }

    struct KeyPress {
        int key = 0; // a Qt::Key
        // Shift, Ctrl, Alt and Meta only; Caps Lock and the keypad are not reported.
        Qt::KeyboardModifiers modifiers;
        // The characters the key gives with Shift applied and every other modifier ignored.
        QString text;
        QPointer<QWindow> window;
        bool isAutoRepeat = false;
    };
    // Returns true to consume the press.
    using KeyHandler = std::function<bool(const KeyPress&)>;
    using ConcealPredicate = std::function<bool(QWindow*)>;

    // Extended-dynamic-range headroom of a screen; 1.0 is a standard-range display.
    struct Headroom {
        double potential = 1.0;
        double current = 1.0;
    };

    virtual ~WindowSystem() = default;

    // The application's windows, in order.
    virtual QList<QWindow*> windows() const = 0;
    // Shown and not minimised.
    virtual bool isVisible(QWindow* window) const = 0;
    virtual bool isMinimised(QWindow* window) const = 0;
    virtual bool isKey(QWindow* window) const = 0;
    virtual bool isFullScreen(QWindow* window) const = 0;
    virtual QScreen* screen(QWindow* window) const = 0;
    // The engine's window: one of its content's direct children is the engine's video surface.
    virtual bool isVideoWindow(QWindow* window) const = 0;
    virtual Headroom headroom(QScreen* screen) const = 0;

    virtual double alpha(QWindow* window) const = 0;
    virtual void setAlpha(QWindow* window, double alpha) = 0;
    virtual void setMinimumSize(QWindow* window, QSize size) = 0;
    virtual void setDarkBackground(QWindow* window) = 0;
    // No title bar and no window buttons.
    virtual void setFrameless(QWindow* window) = 0;
    // Orders a hidden window in (through the concealment check), raises it and makes it key.
    virtual void bringToFront(QWindow* window) = 0;
    virtual void orderOut(QWindow* window) = 0;

    // Consulted for every window about to be ordered in while not yet visible; an accepted
    // window appears fully transparent. Process-wide: a second install replaces the first.
    virtual void setConcealPredicate(ConcealPredicate predicate) = 0;

    // Animations, timers and delayed calls run on the window system's clock.
    virtual void animate(const QList<Tween>& tweens, double seconds, Easing easing,
                         QObject* context, std::function<void()> completion) = 0;
    virtual Handle startTimer(double seconds, Repeat repeat, QObject* context,
                              std::function<void()> fire) = 0;
    virtual void callLater(double seconds, QObject* context, std::function<void()> work) = 0;
    // Called each time the main loop is about to wait.
    virtual Handle observeRunLoop(QObject* context, std::function<void()> beforeWaiting) = 0;

    virtual Handle observe(QWindow* window, WindowEvent event, QObject* context,
                           std::function<void()> handler) = 0;
    // Screens added, removed, made primary or changed in geometry.
    virtual Handle observeScreenParameters(QObject* context, std::function<void()> handler) = 0;

    // Every key press of the application, before it is delivered.
    virtual Handle monitorKeyPresses(QObject* context, KeyHandler handler) = 0;
    virtual void hideCursorUntilMoved() = 0;
    virtual void showCursor() = 0;
    virtual bool isCursorHidden() const = 0;

    // The timing curves of the fades; both implementations move along the same ones.
    static QEasingCurve curve(Easing easing)
    {
        QEasingCurve curve(QEasingCurve::BezierSpline);
        switch (easing) {
        case Easing::easeIn:
            curve.addCubicBezierSegment({0.42, 0}, {1, 1}, {1, 1});
            break;
        case Easing::easeOut:
            curve.addCubicBezierSegment({0, 0}, {0.58, 1}, {1, 1});
            break;
        case Easing::easeInOut:
            curve.addCubicBezierSegment({0.42, 0}, {0.58, 1}, {1, 1});
            break;
        }
        return curve;
    }
};

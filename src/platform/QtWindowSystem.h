/*
 * Declares the Qt side of the WindowSystem interface. Queries and changes act directly on the
 * window passed in, while observers, timers and key monitors return a Handle that the caller must
 * keep, since dropping it ends the calls. The state kept here covers only running animations and
 * the hidden cursor.
 */
#pragma once

#include "WindowSystem.h"

#include <QHash>
#include <QObject>
#include <QPair>

#include <memory>

// The window-system services on Qt: the application's top-level windows, Qt's animation
// clock and timers, the main event dispatcher's about-to-block signal, and an application-wide
// event filter for keys and the cursor.
class QtWindowSystem : public QObject, public WindowSystem {
    Q_OBJECT
public:
    explicit QtWindowSystem(QObject* parent = nullptr);
    ~QtWindowSystem() override;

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
    // The returned handle owns the timer: discarding it stops the timer before it ever fires.
    Handle startTimer(double seconds, Repeat repeat, QObject* context,
                      std::function<void()> fire) override;
    // Unlike startTimer(), this returns nothing to hold and cannot be cancelled except by
    // destroying the context.
    void callLater(double seconds, QObject* context, std::function<void()> work) override;
    Handle observeRunLoop(QObject* context, std::function<void()> beforeWaiting) override;

    Handle observe(QWindow* window, WindowEvent event, QObject* context,
                   std::function<void()> handler) override;
    Handle observeScreenParameters(QObject* context, std::function<void()> handler) override;

    Handle monitorKeyPresses(QObject* context, KeyHandler handler) override;
    void hideCursorUntilMoved() override;
    void showCursor() override;
    bool isCursorHidden() const override { return m_cursorWatch != nullptr; }

private:
    using TweenKey = QPair<const QObject*, QByteArray>;

    // Which animation currently drives each animated property.
    QHash<TweenKey, quint64> m_tweenOwners;
    // Raised before use, so the first id is 1 and 0 stays free to mean that no animation owns a
    // property.
    quint64 m_lastAnimation = 0;
    // Set exactly while this object hides the cursor. It is held as a plain QObject because the
    // watch's class is local to the source file.
    std::unique_ptr<QObject> m_cursorWatch;
};

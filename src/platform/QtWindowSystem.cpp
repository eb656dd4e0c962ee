/*
 * Implements the window services on Qt: window state and ordering, property animations, timers,
 * event subscriptions, key monitoring and cursor hiding. A subscription is handed out as an owning
 * handle whose destruction stops the timer, removes the event filter or cuts the signal
 * connections behind it, so callers keep the handle for as long as they want calls. Callbacks may
 * also be bound to a context object and are dropped once that object is gone. Animations share a
 * table of which animation owns each property, so a newer one takes over from an older one, and
 * the cursor's hidden state is the existence of its watch object.
 */
#include "QtWindowSystem.h"

#include "EngineWindowHost.h"
#include "VideoSurfaceItem.h"
#include "WindowOrdering.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Rounds to the nearest millisecond and turns negative times into 0: 0.25 gives 250, 0.0004 gives
// 0 and -1 gives 0.
int milliseconds(double seconds)
{
    return std::max(0, static_cast<int>(std::lround(seconds * 1000)));
}

// A callback that is dropped once its context is gone; a null context never goes.
std::function<void()> guarded(QObject* context, std::function<void()> work)
{
    // Without a context the callback is returned as it is, so an empty one stays empty. With a
    // context the result is a non-empty function even around empty work, which is why the wrapper
    // tests the work itself.
    if (!context) {
        return work;
    }
    return [context = QPointer<QObject>(context), work = std::move(work)] {
        if (context && work) {
            work();
        }
    };
}

// Everything a subscription connects is connected with this object as the receiver, so
// destroying the subscription disconnects all of it.
class Receiver : public QObject, public WindowSystem::Subscription {};

// Owns a timer that has no parent, so the timer lives exactly as long as this handle, apart from
// the deferred deletion.
class TimerSubscription : public WindowSystem::Subscription {
public:
    explicit TimerSubscription(QTimer* timer) : m_timer(timer) {}
    ~TimerSubscription() override
    {
        // The timer may be the one whose timeout is running right now.
        m_timer->stop();
        // The timer object survives until the event loop handles deleteLater(), so its connections
        // are cut here to keep the callback from running in between.
        m_timer->disconnect();
        m_timer->deleteLater();
    }

private:
    QTimer* m_timer;
};

// A window's device pixel ratio follows its screen; Qt reports a ratio change only as a dots-
// per-inch change of that screen.
// Keeps a window open when asked to close, and reports the request instead.
class CloseWatch : public Receiver {
public:
    CloseWatch(QWindow* window, std::function<void()> handler)
        : m_window(window), m_handler(std::move(handler))
    {
        window->installEventFilter(this);
    }
    ~CloseWatch() override
    {
        // The window may be destroyed before the subscription, and the pointer is then null.
        if (m_window) {
            m_window->removeEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window || event->type() != QEvent::Close) {
            return false;
        }
        // Returning true keeps the event from the window itself, so the window stays open unless
        // the handler closes it by other means. The handler's delayed call has this object as its
        // context and is dropped if the subscription ends first.
        event->ignore();
        // Later, so that whatever the handler tears down is not the event's own receiver.
        QTimer::singleShot(0, this, [this] { m_handler(); });
        return true;
    }

private:
    QPointer<QWindow> m_window;
    std::function<void()> m_handler;
};

// Calls the handler when the window's ratio really differs from the last one seen. It listens to
// the window for a change of screen and to the current screen for changes of its density, and both
// lead to check(). Moving between two screens with ratio 1 reports nothing, while moving from 1 to
// 2 reports once.
class PixelRatioWatch : public Receiver {
public:
    PixelRatioWatch(QWindow* window, std::function<void()> handler)
        : m_window(window), m_ratio(window->devicePixelRatio()), m_handler(std::move(handler))
    {
        connect(window, &QWindow::screenChanged, this, [this] {
            attach();
            check();
        });
        attach();
    }

private:
    void attach()
    {
        // The former screen's connections go first. Otherwise that screen would still trigger
        // checks after the window left it, and each return to it would add another pair.
        for (const QMetaObject::Connection& connection : m_screenConnections) {
            disconnect(connection);
        }
        m_screenConnections.clear();
        QScreen* screen = m_window ? m_window->screen() : nullptr;
        if (!screen) {
            return;
        }
        m_screenConnections << connect(screen, &QScreen::physicalDotsPerInchChanged, this, [this] {
            check();
        }) << connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this] { check(); });
    }

    void check()
    {
        if (!m_window) {
            return;
        }
        const qreal ratio = m_window->devicePixelRatio();
        if (!qFuzzyCompare(ratio, m_ratio)) {
            // Stored before the handler runs, so a check made from within the handler compares
            // with the new ratio and does not report the same change twice.
            m_ratio = ratio;
            m_handler();
        }
    }

    QPointer<QWindow> m_window;
    qreal m_ratio;
    std::function<void()> m_handler;
    QList<QMetaObject::Connection> m_screenConnections;
};

// Reports any change in the set of screens, the primary screen or a screen's geometry through one
// handler. Screens present at construction are attached there and later ones as they are added. A
// removed screen needs no detaching, since Qt drops a destroyed sender's connections.
class ScreenParametersWatch : public Receiver {
public:
    explicit ScreenParametersWatch(std::function<void()> handler) : m_handler(std::move(handler))
    {
        connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
            attach(screen);
            m_handler();
        });
        connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this] { m_handler(); });
        connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, [this] { m_handler(); });
        for (QScreen* screen : QGuiApplication::screens()) {
            attach(screen);
        }
    }

private:
    void attach(QScreen* screen)
    {
        connect(screen, &QScreen::geometryChanged, this, [this] { m_handler(); });
    }

    std::function<void()> m_handler;
};

// What the key gives with Shift applied and every other modifier ignored: Qt's own text holds
// control characters under Ctrl, and letters follow Shift only, never Caps Lock.
QString keyText(const QKeyEvent& event)
{
    // Letters are built from the key code: A gives "a", with or without Ctrl, and Shift+A gives
    // "A". Other keys use Qt's text if it is wholly printable. Ctrl+[ yields a control character,
    // so it falls through to the key code and gives "[". Arrow keys have no text and lie outside
    // the ASCII range, so they give an empty string.
    const int key = event.key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        const QChar letter(u'a' + (key - Qt::Key_A));
        return event.modifiers().testFlag(Qt::ShiftModifier) ? QString(letter.toUpper())
                                                             : QString(letter);
    }
    const QString text = event.text();
    if (!text.isEmpty() &&
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); })) {
        return text;
    }
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) {
        return QString(QChar(key));
    }
    return {};
}

// Sees each key press in the application before its window does. The handler's result becomes the
// filter's result, so returning true consumes the press and returning false lets it travel on.
class KeyMonitor : public Receiver {
public:
    KeyMonitor(QObject* context, WindowSystem::KeyHandler handler)
        : m_context(context), m_hasContext(context != nullptr), m_handler(std::move(handler))
    {
        qGuiApp->installEventFilter(this);
    }
    ~KeyMonitor() override { qGuiApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A window hands its key events on to its items; only the window's own copy counts.
        if (event->type() != QEvent::KeyPress || !watched->isWindowType()) {
            return false;
        }
        // A null pointer alone could mean that no context was given or that it has been destroyed.
        // The flag tells them apart: only in the second case is the handler skipped and the key
        // left to the window.
        if (m_hasContext && !m_context) {
            return false;
        }
        const auto& key = static_cast<const QKeyEvent&>(*event);
        constexpr Qt::KeyboardModifiers reported =
            Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
        WindowSystem::KeyPress press;
        press.key = key.key();
        press.modifiers = key.modifiers() & reported;
        press.text = keyText(key);
        press.window = static_cast<QWindow*>(watched);
        press.isAutoRepeat = key.isAutoRepeat();
        return m_handler(press);
    }

private:
    QPointer<QObject> m_context;
    bool m_hasContext;
    WindowSystem::KeyHandler m_handler;
};

// Lives only while the cursor is hidden and ends that state at the first mouse move over one of
// the application's windows. It returns false, so the move still reaches the window.
class CursorWatch : public QObject {
public:
    explicit CursorWatch(QtWindowSystem& windows) : m_windows(windows)
    {
        qGuiApp->installEventFilter(this);
    }
    ~CursorWatch() override { qGuiApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseMove && watched->isWindowType()) {
            // Destroys this filter; nothing of it is used afterwards.
            m_windows.showCursor();
        }
        return false;
    }

private:
    QtWindowSystem& m_windows;
};

} // namespace

QtWindowSystem::QtWindowSystem(QObject* parent) : QObject(parent) {}

QtWindowSystem::~QtWindowSystem()
{
    // The override cursor belongs to the application and not to this object, so a cursor still
    // hidden here would otherwise stay blank.
    showCursor();
}

QList<QWindow*> QtWindowSystem::windows() const
{
    return QGuiApplication::topLevelWindows();
}

bool QtWindowSystem::isVisible(QWindow* window) const
{
    // Qt still calls a minimised window visible, so that state is excluded separately.
    return window && window->isVisible() && !isMinimised(window);
}

bool QtWindowSystem::isMinimised(QWindow* window) const
{
    return window && window->windowStates().testFlag(Qt::WindowMinimized);
}

bool QtWindowSystem::isKey(QWindow* window) const
{
    // Qt's isActive() also holds for windows in the same transient parent chain as the focused
    // one, so more than one window can be key at a time.
    return window && window->isActive();
}

bool QtWindowSystem::isFullScreen(QWindow* window) const
{
    return window && window->windowStates().testFlag(Qt::WindowFullScreen);
}

QScreen* QtWindowSystem::screen(QWindow* window) const
{
    return window ? window->screen() : nullptr;
}

bool QtWindowSystem::isVideoWindow(QWindow* window) const
{
    return window && EngineWindowHost::isEngineWindow(window);
}

WindowSystem::Headroom QtWindowSystem::headroom(QScreen*) const
{
    // Linux desktops report no extended dynamic range: every screen is a standard one.
    return {};
}

double QtWindowSystem::alpha(QWindow* window) const
{
    return window ? window->opacity() : 0;
}

void QtWindowSystem::setAlpha(QWindow* window, double alpha)
{
    if (window) {
        window->setOpacity(alpha);
    }
}

void QtWindowSystem::setMinimumSize(QWindow* window, QSize size)
{
    if (!window) {
        return;
    }
    const QRect frame = window->geometry();
    // A window without a size yet has no aspect to keep and would divide by zero below, so it only
    // receives the minimum.
    if (frame.width() > 0 && frame.height() > 0 &&
        (frame.width() < size.width() || frame.height() < size.height())) {
        // Grown to fit the minimum by scaling, so a video's window keeps its aspect, and about
        // its centre, so it stays where it was placed.
        const double scale =
            std::max(double(size.width()) / frame.width(), double(size.height()) / frame.height());
        // The larger of the two ratios makes both sides fit. A 400x200 window with a minimum of
        // 600x400 has ratios 1.5 and 2, so it grows to 800x400. Rounding up keeps a fractional
        // side from ending below the minimum.
        QRect grown(QPoint(), QSize(int(std::ceil(frame.width() * scale)),
                                    int(std::ceil(frame.height() * scale))));
        grown.moveCenter(frame.center());
        window->setMinimumSize(size);
        window->setGeometry(grown);
        return;
    }
    window->setMinimumSize(size);
}

void QtWindowSystem::setDarkBackground(QWindow* window)
{
    if (auto* quick = qobject_cast<QQuickWindow*>(window)) {
        QColor black(Qt::black);
        // Where the window's opacity is carried by its content and clear colour, it stays.
        if (!WindowOrdering::windowOpacityIsDrawn() && quick->format().alphaBufferSize() > 0) {
            black.setAlphaF(static_cast<float>(quick->opacity()));
        }
        quick->setColor(black);
    }
}

void QtWindowSystem::setFrameless(QWindow* window)
{
    // Changing the flags of a mapped window makes some window managers remap it.
    if (window && !window->flags().testFlag(Qt::FramelessWindowHint)) {
        window->setFlag(Qt::FramelessWindowHint, true);
    }
}

void QtWindowSystem::bringToFront(QWindow* window)
{
    if (!window) {
        return;
    }
    // Minimising is a state apart from visibility, so it is undone first and on its own. A hidden
    // window is then shown through WindowOrdering, and only after that are raising and activation
    // requested.
    if (isMinimised(window)) {
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    }
    if (!window->isVisible()) {
        WindowOrdering::orderIn(window);
    }
    window->raise();
    window->requestActivate();
}

void QtWindowSystem::orderOut(QWindow* window)
{
    if (window) {
        window->hide();
    }
}

void QtWindowSystem::setConcealPredicate(ConcealPredicate predicate)
{
    WindowOrdering::setConcealPredicate(std::move(predicate));
}

// Runs all tweens on one 0 to 1 clock, each from its property's current value to its target.
// Starting a tween on a property that is already animated takes it over from where it stands: a
// fade to 1 replaced at 0.5 by a fade to 0 starts from 0.5. The older animation keeps running
// without touching that property, and its completion is still called at its end.
void QtWindowSystem::animate(const QList<Tween>& tweens, double seconds, Easing easing,
                             QObject* context, std::function<void()> completion)
{
    struct Track {
        QPointer<QObject> object;
        QByteArray property;
        double from;
        double to;
    };
    // Ids start at 1, so the 0 that the hash returns for an absent key matches no animation.
    const quint64 id = ++m_lastAnimation;
    auto tracks = std::make_shared<std::vector<Track>>();
    for (const Tween& tween : tweens) {
        if (!tween.object) {
            continue;
        }
        tracks->push_back({tween.object, tween.property,
                           tween.object->property(tween.property).toDouble(), tween.to});
        m_tweenOwners.insert({tween.object.data(), tween.property}, id);
    }
    // Ownership is looked up on every step, because a later animate() call may take over some of
    // the tracks and leave the others.
    const auto apply = [this, id, tracks](double progress) {
        for (const Track& track : *tracks) {
            if (track.object && m_tweenOwners.value({track.object.data(), track.property}) == id) {
                track.object->setProperty(track.property.constData(),
                                          track.from + (track.to - track.from) * progress);
            }
        }
    };

    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(milliseconds(seconds));
    animation->setEasingCurve(curve(easing));
    connect(animation, &QVariantAnimation::valueChanged, this,
            [apply](const QVariant& value) { apply(value.toDouble()); });
    connect(animation, &QAbstractAnimation::finished, this,
            [this, id, tracks, apply, done = guarded(context, std::move(completion))] {
                // Puts the properties this animation still owns exactly on their targets, whatever
                // the last clock step was.
                apply(1.0);
                for (const Track& track : *tracks) {
                    const TweenKey key{track.object.data(), track.property};
                    // An entry that a newer animation has overwritten must stay, or that animation
                    // would stop moving the property.
                    if (m_tweenOwners.value(key) == id) {
                        m_tweenOwners.remove(key);
                    }
                }
                // Called after ownership is released, so the completion can start a new animation
                // on the same properties.
                if (done) {
                    done();
                }
            });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

WindowSystem::Handle QtWindowSystem::startTimer(double seconds, Repeat repeat, QObject* context,
                                                std::function<void()> fire)
{
    auto* timer = new QTimer;
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(repeat == Repeat::once);
    timer->setInterval(milliseconds(seconds));
    // The context is the receiver, so its destruction ends the calls even while the handle is
    // held. The timer itself runs on until the handle goes, or until a single shot has fired.
    connect(timer, &QTimer::timeout, context ? context : timer, std::move(fire));
    timer->start();
    return std::make_unique<TimerSubscription>(timer);
}

// There is no handle to cancel with. The work is dropped when the context is destroyed or, without
// a context, when this object is.
void QtWindowSystem::callLater(double seconds, QObject* context, std::function<void()> work)
{
    QTimer::singleShot(milliseconds(seconds), Qt::PreciseTimer, context ? context : this,
                       std::move(work));
}

WindowSystem::Handle QtWindowSystem::observeRunLoop(QObject* context,
                                                    std::function<void()> beforeWaiting)
{
    auto receiver = std::make_unique<Receiver>();
    // A thread without an event dispatcher gets a handle that never fires. Otherwise the callback
    // runs each time the loop is about to sleep, not once per event.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, receiver.get(),
                guarded(context, std::move(beforeWaiting)));
    }
    return receiver;
}

WindowSystem::Handle QtWindowSystem::observe(QWindow* window, WindowEvent event, QObject* context,
                                             std::function<void()> handler)
{
    // An unconnected handle instead of null, so callers can hold the result without checking the
    // window first.
    if (!window) {
        return std::make_unique<Receiver>();
    }
    auto work = guarded(context, std::move(handler));
    if (event == WindowEvent::changedDevicePixelRatio) {
        return std::make_unique<PixelRatioWatch>(window, std::move(work));
    }
    if (event == WindowEvent::closeRequested) {
        return std::make_unique<CloseWatch>(window, std::move(work));
    }
    auto receiver = std::make_unique<Receiver>();
    const QPointer<QWindow> weak(window);
    switch (event) {
    case WindowEvent::becameKey:
    case WindowEvent::resignedKey: {
        // Both events come from one signal that does not say which way the window changed, so the
        // window's state is compared with the wanted one.
        const bool becoming = event == WindowEvent::becameKey;
        connect(window, &QWindow::activeChanged, receiver.get(), [weak, becoming, work] {
            if (weak && weak->isActive() == becoming) {
                work();
            }
        });
        break;
    }
    case WindowEvent::exitedFullScreen:
        connect(window, &QWindow::windowStateChanged, receiver.get(),
                [weak, wasFullScreen = isFullScreen(window), work]() mutable {
                    // The signal fires on every state change, so the last known state is carried
                    // in the lambda, beginning with the one at subscription. Only a change from
                    // full screen to not full screen is reported. The flag is tested among all
                    // states, so minimising a window whose full-screen flag stays set is no exit.
                    const bool fullScreen = weak && weak->windowStates() & Qt::WindowFullScreen;
                    const bool exited = wasFullScreen && !fullScreen;
                    wasFullScreen = fullScreen;
                    if (exited) {
                        work();
                    }
                });
        break;
    case WindowEvent::changedScreen:
        connect(window, &QWindow::screenChanged, receiver.get(), [work] { work(); });
        break;
    case WindowEvent::presentedVideoFrame:
        // Reported from the scene graph's thread while the window's items are synchronised;
        // they may change only once that is over, under the basic render loop too.
        if (VideoSurfaceItem* surface = EngineWindowHost::videoSurface(window)) {
            connect(
                surface, &VideoSurfaceItem::framePresented, receiver.get(), [work] { work(); },
                Qt::QueuedConnection);
        }
        // The surface is looked up once, at subscription. A window that has none at that moment
        // gets a handle that never fires.
        break;
    // Both were answered by their own watch classes above and are listed only to complete the
    // switch.
    case WindowEvent::changedDevicePixelRatio:
    case WindowEvent::closeRequested:
        break;
    }
    return receiver;
}

WindowSystem::Handle QtWindowSystem::observeScreenParameters(QObject* context,
                                                             std::function<void()> handler)
{
    return std::make_unique<ScreenParametersWatch>(guarded(context, std::move(handler)));
}

WindowSystem::Handle QtWindowSystem::monitorKeyPresses(QObject* context, KeyHandler handler)
{
    return std::make_unique<KeyMonitor>(context, std::move(handler));
}

void QtWindowSystem::hideCursorUntilMoved()
{
    // Qt stacks override cursors. Pushing one only when no watch exists keeps each push matched by
    // the single pop in showCursor(), however often this is called.
    if (m_cursorWatch) {
        return;
    }
    QGuiApplication::setOverrideCursor(Qt::BlankCursor);
    m_cursorWatch = std::make_unique<CursorWatch>(*this);
}

void QtWindowSystem::showCursor()
{
    // Without this check, a call while the cursor is shown would pop an override cursor that
    // someone else had set.
    if (!m_cursorWatch) {
        return;
    }
    m_cursorWatch.reset();
    QGuiApplication::restoreOverrideCursor();
}

/*
 * Imitates a window system for tests: windows are records with flags, and time is a number that
 * moves only in advance. Timers, animations, observers and key monitors are stored under ids from
 * nextId, and the handle given out for a registration removes its entry when destroyed. Callbacks
 * run on the caller's stack, from advance, pressKey, runLoopPass or a state change that goes
 * through notify. They may add or remove entries while running, so the code collects ids first,
 * looks each one up again and calls a copy of the function. A guard made from the caller's context
 * silences a callback once that context is gone.
 */
#include "FakeWindowSystem.h"

#include <QGuiApplication>

#include <algorithm>

namespace testing {

// Times this close count as the same instant, so a clock advanced in steps meets a deadline
// computed in one.
constexpr double slack = 1e-9;

// The handle behind every subscription: destroying it ends the registration.
class FakeWindowSystem::Registration : public WindowSystem::Subscription {
public:
    Registration(FakeWindowSystem* fake, quint64 id) : m_fake(fake), m_id(id) {}
    ~Registration() override
    {
        if (m_fake) {
            m_fake->unregister(m_id);
        }
    }

private:
    // Becomes null when the fake is destroyed, so a handle that outlives it does nothing.
    QPointer<FakeWindowSystem> m_fake;
    quint64 m_id;
};

FakeWindowSystem::FakeWindowSystem() = default;

FakeWindowSystem::~FakeWindowSystem() = default;

// Returns null for a null or unknown window, which is how the other methods come to ignore such
// windows. The pointer leads into m_windows, so look it up again after anything that may create or
// destroy a window.
FakeWindowSystem::Record* FakeWindowSystem::record(QWindow* window)
{
    const auto found = std::find_if(m_windows.begin(), m_windows.end(),
                                    [window](const Record& r) { return r.window.get() == window; });
    return window && found != m_windows.end() ? &*found : nullptr;
}

// Reuses the search above; the result is const again, so callers cannot change the record through
// it.
const FakeWindowSystem::Record* FakeWindowSystem::record(QWindow* window) const
{
    return const_cast<FakeWindowSystem*>(this)->record(window);
}

QList<QWindow*> FakeWindowSystem::windows() const
{
    QList<QWindow*> list;
    for (const Record& r : m_windows) {
        list << r.window.get();
    }
    return list;
}

// Minimising leaves shown as it was, so a window that is restored becomes visible again without
// being ordered in.
bool FakeWindowSystem::isVisible(QWindow* window) const
{
    const Record* r = record(window);
    return r && r->shown && !r->minimised;
}

bool FakeWindowSystem::isMinimised(QWindow* window) const
{
    const Record* r = record(window);
    return r && r->minimised;
}

// Without the null check, asking about a null window would give true whenever no window is key.
bool FakeWindowSystem::isKey(QWindow* window) const
{
    return window && m_key == window;
}

bool FakeWindowSystem::isFullScreen(QWindow* window) const
{
    const Record* r = record(window);
    return r && r->fullScreen;
}

QScreen* FakeWindowSystem::screen(QWindow* window) const
{
    const Record* r = record(window);
    return r ? r->screen : nullptr;
}

bool FakeWindowSystem::isVideoWindow(QWindow* window) const
{
    const Record* r = record(window);
    return r && r->isVideo;
}

WindowSystem::Headroom FakeWindowSystem::headroom(QScreen* screen) const
{
    return m_headroom.value(screen);
}

// Kept in the QWindow's own opacity property, so an animation of that property shows up here too.
// An unknown window gives 0.
double FakeWindowSystem::alpha(QWindow* window) const
{
    return record(window) ? window->opacity() : 0;
}

void FakeWindowSystem::setAlpha(QWindow* window, double alpha)
{
    if (record(window)) {
        window->setOpacity(alpha);
    }
}

// Only noted for minimumSize to report; the QWindow itself is not constrained.
void FakeWindowSystem::setMinimumSize(QWindow* window, QSize size)
{
    if (Record* r = record(window)) {
        r->minimumSize = size;
    }
}

void FakeWindowSystem::setDarkBackground(QWindow* window)
{
    if (Record* r = record(window)) {
        r->dark = true;
    }
}

void FakeWindowSystem::setFrameless(QWindow* window)
{
    if (Record* r = record(window)) {
        r->frameless = true;
    }
}

// Ordered in first, so a becameKey handler already finds the window visible.
void FakeWindowSystem::bringToFront(QWindow* window)
{
    if (!record(window)) {
        return;
    }
    orderIn(window);
    makeKey(window);
}

void FakeWindowSystem::orderOut(QWindow* window)
{
    hide(window);
}

// Holds one predicate at a time. orderIn asks it about a window about to appear, and a true answer
// makes that window appear fully transparent.
void FakeWindowSystem::setConcealPredicate(ConcealPredicate predicate)
{
    m_conceal = std::move(predicate);
}

// Nothing moves until the clock does. A negative duration counts as zero, and an animation of no
// length ends on the next advance, even one of 0 seconds.
void FakeWindowSystem::animate(const QList<Tween>& tweens, double seconds, Easing easing,
                               QObject* context, std::function<void()> completion)
{
    const quint64 id = nextId();
    Animation animation;
    animation.start = m_now;
    animation.end = m_now + std::max(0.0, seconds);
    animation.curve = curve(easing);
    animation.guard = guardOf(context);
    animation.completion = std::move(completion);
    for (const Tween& tween : tweens) {
        if (!tween.object) {
            continue;
        }
        // The start value is read now, so a tween that replaces one which has reached 0.4 carries
        // on from 0.4 without a jump.
        animation.tracks.push_back({tween.object, tween.property,
                                    tween.object->property(tween.property).toDouble(), tween.to});
        // Replaces the id of any earlier animation of the same property. That one stops writing
        // the property but still runs to its end and calls its completion.
        m_tweenOwners.insert({tween.object.data(), tween.property}, id);
    }
    m_animations.emplace(id, std::move(animation));
}

// The first firing comes one interval from now, never at once. Dropping the returned handle
// cancels the timer.
WindowSystem::Handle FakeWindowSystem::startTimer(double seconds, Repeat repeat, QObject* context,
                                                  std::function<void()> fire)
{
    const quint64 id = nextId();
    // A repeating timer of no interval would never let the clock move on.
    const double interval = repeat == Repeat::repeating ? std::max(seconds, 0.001) : seconds;
    m_timers.emplace(id, Timer{m_now + interval, interval, repeat == Repeat::repeating,
                               guardOf(context), std::move(fire)});
    return registration(id);
}

// Gives no handle, so the only thing that can silence the work is the end of its context.
void FakeWindowSystem::callLater(double seconds, QObject* context, std::function<void()> work)
{
    m_timers.emplace(nextId(),
                     Timer{m_now + seconds, seconds, false, guardOf(context), std::move(work)});
}

// These run in runLoopPass alone; advancing the clock does not call them.
WindowSystem::Handle FakeWindowSystem::observeRunLoop(QObject* context,
                                                      std::function<void()> beforeWaiting)
{
    const quint64 id = nextId();
    m_runLoopObservers.emplace(id, Work{guardOf(context), std::move(beforeWaiting)});
    return registration(id);
}

WindowSystem::Handle FakeWindowSystem::observe(QWindow* window, WindowEvent event, QObject* context,
                                               std::function<void()> handler)
{
    const quint64 id = nextId();
    // For an unknown window nothing is stored, but the caller still gets a handle, whose removal
    // then finds no entry.
    if (record(window)) {
        m_observers.emplace(id, Observer{window, event, guardOf(context), std::move(handler)});
    }
    return registration(id);
}

WindowSystem::Handle FakeWindowSystem::observeScreenParameters(QObject* context,
                                                               std::function<void()> handler)
{
    const quint64 id = nextId();
    // An observer without an event is the mark of a screen parameter observer, which notify
    // matches when it is itself given no event.
    m_observers.emplace(id, Observer{nullptr, std::nullopt, guardOf(context), std::move(handler)});
    return registration(id);
}

WindowSystem::Handle FakeWindowSystem::monitorKeyPresses(QObject* context, KeyHandler handler)
{
    const quint64 id = nextId();
    m_keyMonitors.emplace(id, KeyMonitor{guardOf(context), std::move(handler)});
    return registration(id);
}

WindowSystem::Handle FakeWindowSystem::registration(quint64 id)
{
    return std::make_unique<Registration>(this, id);
}

// The handle does not know which kind of entry it stands for, so every map is tried. Erasing a
// missing id does nothing, which also covers a one-shot timer that has already fired.
void FakeWindowSystem::unregister(quint64 id)
{
    m_timers.erase(id);
    m_observers.erase(id);
    m_runLoopObservers.erase(id);
    m_keyMonitors.erase(id);
}

QWindow* FakeWindowSystem::createWindow(bool isVideo)
{
    Record r;
    r.window = std::make_unique<QWindow>();
    r.isVideo = isVideo;
    r.screen = QGuiApplication::primaryScreen();
    m_windows.push_back(std::move(r));
    // The QWindow is allocated apart from its record, so this pointer stays valid when records
    // move and ends with destroyWindow.
    return m_windows.back().window.get();
}

// The window is shown but not made key.
QWindow* FakeWindowSystem::showVideoWindow()
{
    QWindow* window = createWindow(true);
    orderIn(window);
    return window;
}

void FakeWindowSystem::orderIn(QWindow* window)
{
    Record* r = record(window);
    if (!r) {
        return;
    }
    // The predicate is asked only when the window goes from not visible to visible, restoring from
    // minimised included. Ordering in a visible window leaves its opacity alone.
    if (!isVisible(window) && m_conceal && m_conceal(window)) {
        window->setOpacity(0);
    }
    // The predicate may have done anything, including ending the window.
    if ((r = record(window))) {
        r->shown = true;
        r->minimised = false;
    }
}

void FakeWindowSystem::hide(QWindow* window)
{
    if (Record* r = record(window)) {
        r->shown = false;
        // The record is changed first, so a resignedKey handler sees the window as hidden. No
        // other window becomes key in its place.
        if (m_key == window) {
            makeKey(nullptr);
        }
    }
}

// Sends no event, not even resignedKey; observers of the window stay registered until their
// handles are dropped.
void FakeWindowSystem::destroyWindow(QWindow* window)
{
    const auto found = std::find_if(m_windows.begin(), m_windows.end(),
                                    [window](const Record& r) { return r.window.get() == window; });
    if (found != m_windows.end()) {
        m_windows.erase(found);
    }
}

// Minimising the key window takes key status from it, and restoring the window does not give it
// back.
void FakeWindowSystem::setMinimised(QWindow* window, bool minimised)
{
    if (Record* r = record(window)) {
        r->minimised = minimised;
        if (minimised && m_key == window) {
            makeKey(nullptr);
        }
    }
}

void FakeWindowSystem::makeKey(QWindow* window)
{
    if (m_key == window) {
        return;
    }
    const QPointer<QWindow> previous = m_key;
    // Set before anyone is told, so handlers that ask isKey get the new answer. The old window
    // hears first, then the new one; repeating the call for the same window tells nobody.
    m_key = window;
    if (previous) {
        notify(previous, WindowEvent::resignedKey);
    }
    if (window) {
        notify(window, WindowEvent::becameKey);
    }
}

void FakeWindowSystem::setFullScreen(QWindow* window, bool fullScreen)
{
    Record* r = record(window);
    if (!r) {
        return;
    }
    // Only leaving full screen is announced; entering it, or setting the same state again, is
    // silent.
    const bool exited = r->fullScreen && !fullScreen;
    r->fullScreen = fullScreen;
    if (exited) {
        notify(window, WindowEvent::exitedFullScreen);
    }
}

void FakeWindowSystem::moveToScreen(QWindow* window, QScreen* screen)
{
    if (Record* r = record(window)) {
        r->screen = screen;
        notify(window, WindowEvent::changedScreen);
    }
}

// Only passes on the request. The window stays as it is unless a handler acts.
void FakeWindowSystem::requestClose(QWindow* window)
{
    notify(window, WindowEvent::closeRequested);
}

void FakeWindowSystem::changeDevicePixelRatio(QWindow* window)
{
    notify(window, WindowEvent::changedDevicePixelRatio);
}

void FakeWindowSystem::presentVideoFrame(QWindow* window)
{
    notify(window, WindowEvent::presentedVideoFrame);
}

void FakeWindowSystem::changeScreenParameters()
{
    notify(nullptr, {});
}

void FakeWindowSystem::notify(QWindow* window, std::optional<WindowEvent> event)
{
    std::vector<quint64> due;
    for (const auto& [id, observer] : m_observers) {
        // With no event given, only the screen parameter observers match and the window is not
        // compared.
        if (observer.event == event && (!event || observer.window == window)) {
            due.push_back(id);
        }
    }
    // A handler may remove observers, its own included.
    for (quint64 id : due) {
        const auto found = m_observers.find(id);
        if (found != m_observers.end() && found->second.guard.alive()) {
            // A handler may drop its own handle, which would destroy the stored function in the
            // middle of its call; the copy survives. Observers added by a handler are not told of
            // this event.
            const auto handler = found->second.handler;
            handler();
        }
    }
}

int FakeWindowSystem::observers(QWindow* window) const
{
    return static_cast<int>(
        std::count_if(m_observers.begin(), m_observers.end(), [window](const auto& entry) {
            // Screen parameter observers have no event and are left out. Entries whose context has
            // gone still count until their handle is dropped.
            return entry.second.event && entry.second.window == window;
        }));
}

// The first monitor to return true takes the key press, and the rest never see it. False means
// that nobody wanted it.
bool FakeWindowSystem::pressKey(const KeyPress& press)
{
    std::vector<quint64> monitors;
    for (const auto& [id, monitor] : m_keyMonitors) {
        monitors.push_back(id);
    }
    for (quint64 id : monitors) {
        const auto found = m_keyMonitors.find(id);
        if (found != m_keyMonitors.end() && found->second.guard.alive()) {
            const auto handler = found->second.handler;
            if (handler(press)) {
                return true;
            }
        }
    }
    return false;
}

// An observer registered during the pass waits for the next one, and one removed during it is
// skipped.
void FakeWindowSystem::runLoopPass()
{
    std::vector<quint64> observers;
    for (const auto& [id, observer] : m_runLoopObservers) {
        observers.push_back(id);
    }
    for (quint64 id : observers) {
        const auto found = m_runLoopObservers.find(id);
        if (found != m_runLoopObservers.end() && found->second.guard.alive()) {
            const auto run = found->second.run;
            run();
        }
    }
}

// Moves from one due moment to the next instead of jumping to the target, so every callback sees
// its own time. With a timer repeating every 0.2 and a call due at 0.5, advance(0.5) stops at 0.2,
// 0.4 and 0.5. Work that a callback adds within the span runs in the same call.
void FakeWindowSystem::advance(double seconds)
{
    const double target = m_now + seconds;
    for (;;) {
        // The next timer or animation end falling due, earliest first, then the older first.
        std::optional<std::pair<double, quint64>> next;
        bool isTimer = false;
        const auto consider = [&](double due, quint64 id, bool timer) {
            // Ten steps of 0.1 add up to slightly less than 1, so without the slack a timer due at
            // 1 would not fire on the tenth. Comparing pairs settles equal times by the lower id.
            if (due <= target + slack && (!next || std::pair(due, id) < *next)) {
                next = std::pair(due, id);
                isTimer = timer;
            }
        };
        for (const auto& [id, timer] : m_timers) {
            consider(timer.due, id, true);
        }
        for (const auto& [id, animation] : m_animations) {
            consider(animation.end, id, false);
        }
        if (!next) {
            break;
        }
        m_now = std::max(m_now, next->first);
        // Brings animated properties up to this moment before the callback can read them.
        stepAnimations();
        if (!isTimer) {
            finishAnimation(next->second);
            continue;
        }
        Timer& timer = m_timers.at(next->second);
        // Copied, and the timer rescheduled or erased, before the call, because the function may
        // drop the handle and with it the entry that timer refers to.
        const auto fire = timer.fire;
        const bool alive = timer.guard.alive();
        if (timer.repeating) {
            // Counted from the due time and not from the clock, so the rhythm does not drift.
            timer.due += timer.interval;
        } else {
            m_timers.erase(next->second);
        }
        if (alive && fire) {
            fire();
        }
    }
    // An entry due within the slack may have carried the clock just past the target; it must not
    // go back.
    m_now = std::max(m_now, target);
    stepAnimations();
}

void FakeWindowSystem::stepAnimations()
{
    for (const auto& [id, animation] : m_animations) {
        const double span = animation.end - animation.start;
        // Halfway between start and end gives 0.5, which under a linear curve takes a track from
        // 10 to 20 to the value 15. A zero span counts as finished, which avoids dividing by zero.
        const double progress =
            span > 0 ? std::clamp((m_now - animation.start) / span, 0.0, 1.0) : 1.0;
        const double eased = animation.curve.valueForProgress(progress);
        for (const Track& track : animation.tracks) {
            // Only the latest animation of a property may write it, or two running ones would
            // overwrite each other at every step.
            if (track.object && m_tweenOwners.value({track.object.data(), track.property}) == id) {
                track.object->setProperty(track.property.constData(),
                                          track.from + (track.to - track.from) * eased);
            }
        }
    }
}

void FakeWindowSystem::finishAnimation(quint64 id)
{
    // Taken out of the map before the completion runs, since that may start animations of its own.
    Animation animation = std::move(m_animations.at(id));
    m_animations.erase(id);
    for (const Track& track : animation.tracks) {
        const TweenKey key{track.object.data(), track.property};
        if (track.object && m_tweenOwners.value(key) == id) {
            // Writes the exact target, free of rounding from the curve, and then gives up the
            // property unless a newer animation has claimed it.
            track.object->setProperty(track.property.constData(), track.to);
            m_tweenOwners.remove(key);
        }
    }
    if (animation.guard.alive() && animation.completion) {
        animation.completion();
    }
}

bool FakeWindowSystem::isFrameless(QWindow* window) const
{
    const Record* r = record(window);
    return r && r->frameless;
}

bool FakeWindowSystem::hasDarkBackground(QWindow* window) const
{
    const Record* r = record(window);
    return r && r->dark;
}

// An unknown window gives the default QSize, which is invalid and so differs from a size of zero
// by zero.
QSize FakeWindowSystem::minimumSize(QWindow* window) const
{
    const Record* r = record(window);
    return r ? r->minimumSize : QSize();
}

} // namespace testing

/*
 * Turns raw window, pointer, wheel and drop events into a few callbacks for an owner, and loads
 * the QML scene that draws the controls on top. Construction builds the scene first, then ties the
 * item to its parent's size and to its window, and itemChange renews both ties whenever the item
 * moves. A press records state that the move, double-click, ungrab and release handlers then read
 * or clear, so that one gesture ends as a resize, a drag, a click or a double click. Pointer
 * activity takes a separate path through an event filter on the window.
 */
#include "PlayerOverlayView.h"

#include "EngineCommands.h"
#include "OverlayModule.h"
#include "PlaybackModel.h"
#include "PlayerChrome.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMimeData>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QStyleHints>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// The frameless window's resize border, and how far along an edge a corner reaches.
constexpr double resizeBorder = 6;
constexpr double resizeCornerReach = 18;
// A drag has to exceed this distance, so a hand that shakes slightly while pressing still produces
// a click.
constexpr double dragThreshold = 3;
// Four pixels of precise scrolling make one step.
constexpr double preciseScrollFactor = 0.25;
// One wheel notch of 120 angle units makes two steps.
constexpr double lineScrollFactor = 2.0;
constexpr int showMilliseconds = 180;
constexpr int hideMilliseconds = 350;

// The hosts in PlayerOverlay.qml, in the order of View.
constexpr std::array<const char*, 6> hostNames = {"closeButtonHost", "signalBadgeHost",
                                                  "infoPanelHost",   "controlBarHost",
                                                  "toastHost",       "shortcutsPanelHost"};

} // namespace

PlayerOverlayView::PlayerOverlayView(PlaybackModel& playback, PlayerChrome& chrome,
                                     std::function<void()> close,
                                     std::function<void()> toggleFullscreen, QQuickItem* parent)
    : QQuickItem(parent), m_close(std::move(close)), m_toggleFullscreen(std::move(toggleFullscreen))
{
    clock = [] {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    };
    setAcceptedMouseButtons(Qt::LeftButton);
    setFlag(ItemAcceptsDrops);
    // Must exist before createViews, which hands it to the QML scene as an initial property.
    m_engine = new EngineCommands(playback.engine(), this);
    createViews(playback, chrome);
    // The base constructor sets the parent while virtual calls still resolve to QQuickItem, so
    // itemChange above never saw that parent or its window; both are picked up by hand here.
    fillParent();
    watchWindow(window());
}

PlayerOverlayView::~PlayerOverlayView()
{
    // Detaches the filter and the activation handler first, so that neither runs on this item
    // while it is being taken apart.
    watchWindow(nullptr);
    // Before the engine commands and the model the views are bound to.
    delete m_root;
}

void PlayerOverlayView::createViews(PlaybackModel& playback, PlayerChrome& chrome)
{
    // Only the count is checked here. The order of the names has to be kept in step with View by
    // hand, since hosts and views are looked up by the enum's value.
    static_assert(hostNames.size() == viewCount);
    QQmlComponent component(&sharedQmlEngine(),
                            QUrl(QStringLiteral("qrc:/qt/qml/Brontel/Overlay/PlayerOverlay.qml")));
    // Qt 6.4 crashes when asked to create a component that did not load.
    QObject* created = component.isReady()
                           ? component.createWithInitialProperties(
                                 {{QStringLiteral("playback"), QVariant::fromValue(&playback)},
                                  {QStringLiteral("chrome"), QVariant::fromValue(&chrome)},
                                  {QStringLiteral("engine"), QVariant::fromValue(m_engine)}})
                           : nullptr;
    // Gives null both when nothing was created and when the root is not a QQuickItem; either one
    // ends the program below.
    m_root = qobject_cast<QQuickItem*>(created);
    if (!m_root) {
        qFatal("The player's overlay could not be created: %s",
               qPrintable(component.errorString()));
    }
    // The QObject parent gives ownership, while the parent item places the root in the visual
    // scene; setting one does not set the other.
    m_root->setParent(this);
    m_root->setParentItem(this);
    m_root->setSize(size());
    for (int index = 0; index < viewCount; ++index) {
        // Searching direct children only keeps an item of the same name deeper in the scene from
        // being picked up.
        auto* host = m_root->findChild<QQuickItem*>(QString::fromLatin1(hostNames[index]),
                                                    Qt::FindDirectChildrenOnly);
        Q_ASSERT(host);
        m_hosts[index] = host;
        // Read once, so a later change of the property is not followed. A host without such a
        // property gives null.
        m_views[index] = host->property("view").value<QQuickItem*>();
    }
    // Signals declared in QML have no C++ member pointer, so they are connected by name, and their
    // receivers have to be declared as slots.
    connect(m_root, SIGNAL(closeRequested()), this, SLOT(requestClose()));
    connect(m_root, SIGNAL(fullscreenToggleRequested()), this, SLOT(requestFullscreenToggle()));
    m_chromeViews = {host(View::closeButton), host(View::signalBadge), host(View::infoPanel),
                     host(View::controlBar)};
    // The bar's frame is what keeps subtitles clear of it.
    for (auto changed : {&QQuickItem::yChanged, &QQuickItem::heightChanged}) {
        // The lambda reads onLayout when the signal fires, so a callback installed after
        // construction is still the one called.
        connect(host(View::controlBar), changed, this, [this] { onLayout(); });
    }
}

void PlayerOverlayView::requestClose()
{
    m_close();
}

void PlayerOverlayView::requestFullscreenToggle()
{
    m_toggleFullscreen();
}

QRectF PlayerOverlayView::controlsFrame() const
{
    const QQuickItem* bar = controls();
    return QRectF(bar->position(), bar->size());
}

// With an overlay 720 high and the bar's top at 640, this gives 80.
double PlayerOverlayView::controlsTopFromBottom() const
{
    return height() - controlsFrame().top();
}

void PlayerOverlayView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The size can change before the scene exists, hence the null check. The root is resized
    // before onLayout runs, so that listeners do not measure against the old size.
    if (m_root && newGeometry.size() != oldGeometry.size()) {
        m_root->setSize(newGeometry.size());
        onLayout();
    }
}

// Keeps this item the size of its parent item. It can be called again after each reparenting,
// because it drops the connections to the previous parent first.
void PlayerOverlayView::fillParent()
{
    if (m_filledParent) {
        disconnect(m_filledParent, nullptr, this, nullptr);
    }
    m_filledParent = parentItem();
    if (!m_filledParent) {
        return;
    }
    const auto follow = [this] { setSize(m_filledParent->size()); };
    connect(m_filledParent, &QQuickItem::widthChanged, this, follow);
    connect(m_filledParent, &QQuickItem::heightChanged, this, follow);
    setPosition(QPointF(0, 0));
    // The signals only report later changes, so the current size is taken over here.
    follow();
}

// Moves the event filter and the activation handler from the old window to the new one; null just
// ends the watch.
void PlayerOverlayView::watchWindow(QQuickWindow* window)
{
    if (m_watchedWindow) {
        m_watchedWindow->removeEventFilter(this);
    }
    disconnect(m_activeConnection);
    // An activation time from the old window would make a first press in the new one look like an
    // activating click.
    m_activatedAt.reset();
    m_watchedWindow = window;
    if (window) {
        window->installEventFilter(this);
        m_activeConnection = connect(window, &QWindow::activeChanged, this, [this] {
            if (m_watchedWindow && m_watchedWindow->isActive()) {
                m_activatedAt = clock();
            }
        });
    }
}

void PlayerOverlayView::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemParentHasChanged) {
        fillParent();
    } else if (change == ItemSceneChange) {
        // The new window comes from the change data, and is null when the item leaves its scene.
        watchWindow(value.window);
    }
}

bool PlayerOverlayView::eventFilter(QObject* watched, QEvent* event)
{
    // Pointer movement anywhere over the overlay is activity, over the controls too, which
    // take the hover events themselves; so it is watched at the window.
    if (watched == m_watchedWindow && isVisible()) {
        std::optional<QPointF> at;
        if (event->type() == QEvent::MouseMove) {
            auto* move = static_cast<QMouseEvent*>(event);
            // Moves with a button held belong to a drag or a press and do not count as activity.
            if (move->buttons() == Qt::NoButton) {
                at = move->scenePosition();
            }
        } else if (event->type() == QEvent::Enter) {
            at = static_cast<QEnterEvent*>(event)->scenePosition();
        }
        // The filter sees the whole window, so points outside this item are dropped after
        // conversion to its coordinates.
        if (at && contains(mapFromScene(*at))) {
            showResizeCursor(mapFromScene(*at));
            onActivity();
        }
    }
    return QQuickItem::eventFilter(watched, event);
}

void PlayerOverlayView::setChromeVisible(bool visible, bool animated)
{
    // A fade in flight gives way; its completion never runs, so it hides nothing late.
    if (m_fade) {
        m_fade->stop();
    }
    if (visible) {
        // Views hidden by an earlier fade must be visible before their opacity rises, or the fade
        // would not be seen.
        for (QQuickItem* chromeView : std::as_const(m_chromeViews)) {
            chromeView->setVisible(true);
        }
    }
    if (!animated) {
        for (QQuickItem* chromeView : std::as_const(m_chromeViews)) {
            chromeView->setOpacity(visible ? 1 : 0);
            chromeView->setVisible(visible);
        }
        return;
    }
    auto* group = new QParallelAnimationGroup(this);
    for (QQuickItem* chromeView : std::as_const(m_chromeViews)) {
        // No start value is set, so each fade begins at the current opacity: one interrupted at
        // 0.4 carries on from 0.4 without a jump.
        auto* fade = new QPropertyAnimation(chromeView, "opacity", group);
        fade->setDuration(visible ? showMilliseconds : hideMilliseconds);
        fade->setEndValue(visible ? 1.0 : 0.0);
        fade->setEasingCurve(QEasingCurve::InOutQuad);
    }
    if (!visible) {
        connect(group, &QAbstractAnimation::finished, this, [this] {
            for (QQuickItem* chromeView : std::as_const(m_chromeViews)) {
                // An item at zero opacity still receives pointer input in Qt Quick, so it has to
                // be hidden as well once faded out.
                if (chromeView->opacity() == 0) {
                    chromeView->setVisible(false);
                }
            }
        });
    }
    m_fade = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// Asks for the cursor's position instead of relying on the last event. A view that is fading out
// still counts, as it stays visible until the fade ends.
bool PlayerOverlayView::isMouseInsideChrome() const
{
    QQuickWindow* shownIn = window();
    if (!shownIn) {
        return false;
    }
    const QPointF scenePosition = shownIn->mapFromGlobal(QCursor::pos(shownIn->screen()));
    const QPointF at = mapFromScene(scenePosition);
    return std::any_of(m_chromeViews.begin(), m_chromeViews.end(), [at](QQuickItem* chromeView) {
        return chromeView->isVisible() &&
               QRectF(chromeView->position(), chromeView->size()).contains(at);
    });
}

bool PlayerOverlayView::hasOpenMenu() const
{
    const QQuickItem* bar = view(View::controlBar);
    return bar && bar->property("menuOpen").toBool();
}

// Coordinates are half open: in an 800 by 600 view the right border covers x from 794 up to but
// not including 800. A point at (10, 2) lies in the top border and within 18 of the left side, so
// it gives top and left; (300, 2) gives top alone.
Qt::Edges PlayerOverlayView::resizeEdges(QPointF at, QSizeF size)
{
    if (size.isEmpty() || at.x() < 0 || at.y() < 0 || at.x() >= size.width() ||
        at.y() >= size.height()) {
        return {};
    }
    const bool left = at.x() < resizeBorder;
    const bool right = at.x() >= size.width() - resizeBorder;
    const bool top = at.y() < resizeBorder;
    const bool bottom = at.y() >= size.height() - resizeBorder;
    if (!left && !right && !top && !bottom) {
        return {};
    }
    // Along an edge close to a corner the corner is meant: a border this thin is hard to hit
    // exactly where two of them meet.
    Qt::Edges edges;
    if (left || ((top || bottom) && at.x() < resizeCornerReach)) {
        edges |= Qt::LeftEdge;
    }
    if (right || ((top || bottom) && at.x() >= size.width() - resizeCornerReach)) {
        edges |= Qt::RightEdge;
    }
    if (top || ((left || right) && at.y() < resizeCornerReach)) {
        edges |= Qt::TopEdge;
    }
    if (bottom || ((left || right) && at.y() >= size.height() - resizeCornerReach)) {
        edges |= Qt::BottomEdge;
    }
    return edges;
}

Qt::Edges PlayerOverlayView::edgesAt(QPointF at) const
{
    const QQuickWindow* shownIn = window();
    // Any state other than normal rules out resizing, so a maximized window has no active border
    // either.
    if (!shownIn || shownIn->windowStates() != Qt::WindowNoState) {
        return {};
    }
    return resizeEdges(at, size());
}

void PlayerOverlayView::showResizeCursor(QPointF at)
{
    const Qt::Edges edges = edgesAt(at);
    if (!edges) {
        unsetCursor();
        return;
    }
    const bool diagonal =
        (edges & (Qt::LeftEdge | Qt::RightEdge)) && (edges & (Qt::TopEdge | Qt::BottomEdge));
    if (!diagonal) {
        setCursor(edges & (Qt::LeftEdge | Qt::RightEdge) ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    } else {
        // Top left and bottom right share the cursor that slopes down to the right; the other two
        // corners take its mirror image.
        const bool falling =
            edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
        setCursor(falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
    }
}

void PlayerOverlayView::mousePressEvent(QMouseEvent* event)
{
    // In the border the window manager resizes the window, keeping the pointer to itself.
    if (const Qt::Edges edges = edgesAt(event->position());
        edges && event->button() == Qt::LeftButton && window()->startSystemResize(edges)) {
        // Leaves nothing for a later release to take as a click or a later move to take as a drag.
        m_clickCount = 0;
        m_dragStartMouse.reset();
        event->accept();
        return;
    }
    const QPointF position = event->scenePosition();
    const int distance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
    const bool quick =
        event->timestamp() - m_lastPressTime <=
            static_cast<quint64>(QGuiApplication::styleHints()->mouseDoubleClickInterval()) &&
        (position - m_lastPressPosition).manhattanLength() <= distance;
    // Only mouseDoubleClickEvent raises the count to 2, so a second press is first counted as 1
    // here and corrected there. A quick third press then finds 2 and becomes 3, and its release is
    // no click. A slow or distant press starts again at 1.
    m_clickCount = m_clickCount >= 2 && quick ? m_clickCount + 1 : 1;
    m_lastPressTime = event->timestamp();
    m_lastPressPosition = position;

    // The window manager may report the activation just before the press that caused it.
    m_activatingPress = !window() || !window()->isActive() ||
                        (m_activatedAt && clock() - *m_activatedAt < activationSeconds);

    // Kept in global coordinates, because positions relative to the window would shift as the
    // window itself moves.
    m_dragStartMouse = event->globalPosition();
    m_dragStartOrigin = window() ? window()->position() : QPoint(0, 0);
    m_didDrag = false;
    event->accept();
}

void PlayerOverlayView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt reports the second press of a double click twice: as a press, then as this.
    m_clickCount = 2;
    // Ends the drag that the preceding press event had set up, so moving during a double click
    // does not move the window.
    m_dragStartMouse.reset();
    event->accept();
    onDoubleClick();
}

void PlayerOverlayView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    QQuickWindow* moved = window();
    if (!moved || !m_dragStartMouse || moved->windowStates().testFlag(Qt::WindowFullScreen)) {
        return;
    }
    const QPointF delta = event->globalPosition() - *m_dragStartMouse;
    // The distance is measured from the press: (3, 0) is exactly 3 and does not start a drag, (3,
    // 1) is about 3.16 and does. Once a drag has begun the threshold no longer applies, so the
    // window can return close to its origin.
    if (!m_didDrag && std::hypot(delta.x(), delta.y()) <= dragThreshold) {
        return;
    }
    // The window manager moves the window where it can: on Wayland a client cannot place its
    // own window at all.
    if (!m_didDrag && moved->startSystemMove()) {
        m_didDrag = true;
        // The window manager now has the drag, so later move events must not place the window too.
        m_dragStartMouse.reset();
        return;
    }
    m_didDrag = true;
    // Adds the total offset to the origin saved at the press, so rounding errors do not build up
    // from move to move.
    moved->setPosition(m_dragStartOrigin + delta.toPoint());
}

void PlayerOverlayView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // The click is reported on release without waiting for a possible second press, so a double
    // click runs onClick for its first press and then onDoubleClick. The start position is missing
    // after a resize, a system move or a lost grab, which rules out a click.
    const bool click = m_clickCount == 1 && m_dragStartMouse && !m_didDrag && !m_activatingPress;
    m_dragStartMouse.reset();
    if (click) {
        onClick();
    }
}

void PlayerOverlayView::mouseUngrabEvent()
{
    // After the grab is lost the matching release may never arrive, so the gesture is dropped
    // here.
    m_dragStartMouse.reset();
}

void PlayerOverlayView::wheelEvent(QWheelEvent* event)
{
    event->accept();
    // Pixel deltas come from touchpads and other precise devices; wheels report angles, one
    // line per 120 units.
    const bool precise = !event->pixelDelta().isNull();
    const QPointF delta =
        precise ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / 120.0;
    // Mostly horizontal and exactly diagonal movement is dropped, without touching the remainder.
    if (std::abs(delta.x()) >= std::abs(delta.y())) {
        return;
    }
    // Fractions carry over between events: 3 precise pixels add 0.75 and give no step, 3 more make
    // 1.5, which sends 1 and keeps 0.5. Truncating toward zero treats both directions alike, so
    // -1.5 sends -1 and keeps -0.5.
    m_scrollRemainder += delta.y() * (precise ? preciseScrollFactor : lineScrollFactor);
    const double steps = std::trunc(m_scrollRemainder);
    if (steps == 0) {
        return;
    }
    m_scrollRemainder -= steps;
    onScroll(steps);
}

QList<QUrl> PlayerOverlayView::fileURLs(const QMimeData* data)
{
    QList<QUrl> files;
    if (!data || !data->hasUrls()) {
        return files;
    }
    const QList<QUrl> urls = data->urls();
    std::copy_if(urls.begin(), urls.end(), std::back_inserter(files),
                 [](const QUrl& url) { return url.isLocalFile(); });
    return files;
}

void PlayerOverlayView::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag enter event is a kind of drag move event, so both share one decision.
    dragMoveEvent(event);
}

void PlayerOverlayView::dragMoveEvent(QDragMoveEvent* event)
{
    // The answer given on entering holds for the whole drag, as the items do not change.
    if (fileURLs(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    // The source may propose a move, after which it could remove its originals; asking for a copy
    // leaves them in place.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void PlayerOverlayView::dropEvent(QDropEvent* event)
{
    const QList<QUrl> files = fileURLs(event->mimeData());
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    onDropFiles(files);
}

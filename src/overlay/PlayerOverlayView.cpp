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

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr double edgeInset = 18;
constexpr double badgeGap = 16;
constexpr double infoGap = 10;
constexpr double controlBarWidth = 760;
constexpr double controlBarMargin = 20;
constexpr double controlBarBottom = 22;
constexpr double toastTop = 22;
constexpr double shortcutsMargin = 20;
// The frameless window's resize border, and how far along an edge a corner reaches.
constexpr double resizeBorder = 6;
constexpr double resizeCornerReach = 18;
constexpr double dragThreshold = 3;
constexpr double preciseScrollFactor = 0.25;
constexpr double lineScrollFactor = 2.0;
constexpr int showMilliseconds = 180;
constexpr int hideMilliseconds = 350;

// Holds one view at the view's own frame. A press on a shown view's empty parts, such as the
// glass around the buttons, stays with the view instead of reaching the bare video beneath.
class ViewHost : public QQuickItem {
public:
    explicit ViewHost(QQuickItem* parent) : QQuickItem(parent)
    {
        setAcceptedMouseButtons(Qt::LeftButton);
    }

    QQuickItem* view = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        event->setAccepted(view && view->isVisible());
    }
};

QSizeF implicitSize(const QQuickItem* view)
{
    return view ? QSizeF(view->implicitWidth(), view->implicitHeight()) : QSizeF();
}

void place(QQuickItem* host, double x, double y, QSizeF size)
{
    host->setPosition(QPointF(std::round(x), std::round(y)));
    host->setSize(QSizeF(std::round(size.width()), std::round(size.height())));
    if (auto* view = static_cast<ViewHost*>(host)->view) {
        view->setSize(host->size());
    }
}

} // namespace

PlayerOverlayView::PlayerOverlayView(PlaybackModel& playback, PlayerChrome& chrome,
                                     std::function<void()> close,
                                     std::function<void()> toggleFullscreen, QQuickItem* parent)
    : QQuickItem(parent), m_close(std::move(close)),
      m_toggleFullscreen(std::move(toggleFullscreen)), m_qml(std::make_unique<QQmlEngine>())
{
    clock = [] {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    };
    setAcceptedMouseButtons(Qt::LeftButton);
    setFlag(ItemAcceptsDrops);
    prepareOverlayQml(*m_qml);
    m_engine = new EngineCommands(playback.engine(), this);
    createViews(playback, chrome);
    fillParent();
    watchWindow(window());
}

PlayerOverlayView::~PlayerOverlayView()
{
    watchWindow(nullptr);
    // The views were made by the QML engine and have to go before it does.
    for (QQuickItem*& host : m_hosts) {
        delete host;
        host = nullptr;
    }
}

void PlayerOverlayView::createViews(PlaybackModel& playback, PlayerChrome& chrome)
{
    for (QQuickItem*& host : m_hosts) {
        host = new ViewHost(this);
    }
    const QVariant model = QVariant::fromValue(&playback);
    const QVariant state = QVariant::fromValue(&chrome);
    const auto make = [this](View which, const char* name, const QVariantMap& properties) {
        auto* host = static_cast<ViewHost*>(m_hosts[static_cast<int>(which)]);
        host->view = createView(name, properties, host);
        m_views[static_cast<int>(which)] = host->view;
    };
    make(View::closeButton, "PlayerCloseButton", {});
    make(View::signalBadge, "PlayerSignalBadge", {{QStringLiteral("playback"), model}});
    make(View::infoPanel, "PlayerInfoPanel",
         {{QStringLiteral("playback"), model}, {QStringLiteral("chrome"), state}});
    make(View::controlBar, "PlayerControlBar",
         {{QStringLiteral("playback"), model},
          {QStringLiteral("chrome"), state},
          {QStringLiteral("engine"), QVariant::fromValue(m_engine)}});
    make(View::toast, "PlayerToast", {{QStringLiteral("chrome"), state}});
    make(View::shortcutsPanel, "PlayerShortcutsPanel", {{QStringLiteral("chrome"), state}});

    if (QQuickItem* button = view(View::closeButton)) {
        connect(button, SIGNAL(closeRequested()), this, SLOT(requestClose()));
    }
    if (QQuickItem* bar = view(View::controlBar)) {
        connect(bar, SIGNAL(fullscreenToggleRequested()), this, SLOT(requestFullscreenToggle()));
    }
    m_chromeViews = {host(View::closeButton), host(View::signalBadge), host(View::infoPanel),
                     host(View::controlBar)};
    for (QQuickItem* shown : m_views) {
        if (shown) {
            connect(shown, &QQuickItem::implicitWidthChanged, this,
                    &PlayerOverlayView::layoutViews);
            connect(shown, &QQuickItem::implicitHeightChanged, this,
                    &PlayerOverlayView::layoutViews);
        }
    }
}

QQuickItem* PlayerOverlayView::createView(const char* name, const QVariantMap& properties,
                                          QQuickItem* host)
{
    QQmlComponent component(m_qml.get());
    component.setData(QByteArrayLiteral("import Brontel.Overlay\nimport Brontel.Panels\n") + name +
                          " {}\n",
                      QUrl());
    QObject* created = component.createWithInitialProperties(properties);
    auto* item = qobject_cast<QQuickItem*>(created);
    if (!item) {
        qCritical("The overlay's %s could not be created: %s", name,
                  qPrintable(component.errorString()));
        delete created;
        return nullptr;
    }
    item->setParent(host);
    item->setParentItem(host);
    return item;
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

double PlayerOverlayView::controlsTopFromBottom() const
{
    return height() - controlsFrame().top();
}

void PlayerOverlayView::layoutViews()
{
    // Sizing a view can change its implicit size, which asks for another pass; that pass runs
    // once this one is done rather than inside it.
    if (m_layingOut) {
        m_layoutAgain = true;
        return;
    }
    m_layingOut = true;
    for (int pass = 0; pass < 3; ++pass) {
        m_layoutAgain = false;
        const double w = width();
        const double h = height();

        const QSizeF close = implicitSize(view(View::closeButton));
        place(host(View::closeButton), edgeInset, edgeInset, close);

        QSizeF badge = implicitSize(view(View::signalBadge));
        const double badgeRoom = w - edgeInset - (edgeInset + close.width() + badgeGap);
        badge.setWidth(std::clamp(badgeRoom, 0.0, badge.width()));
        place(host(View::signalBadge), w - edgeInset - badge.width(), edgeInset, badge);

        QSizeF bar = implicitSize(view(View::controlBar));
        bar.setWidth(std::max(0.0, std::min(controlBarWidth, w - 2 * controlBarMargin)));
        const double barTop = h - controlBarBottom - bar.height();
        place(host(View::controlBar), (w - bar.width()) / 2, barTop, bar);

        // The information panel keeps to the room above the bar and scrolls within it: two
        // translucent surfaces over each other would be read as neither.
        QSizeF info = implicitSize(view(View::infoPanel));
        const double infoTop =
            host(View::signalBadge)->y() + host(View::signalBadge)->height() + infoGap;
        info.setHeight(std::clamp(barTop - infoGap - infoTop, 0.0, info.height()));
        place(host(View::infoPanel), w - edgeInset - info.width(), infoTop, info);

        const QSizeF toast = implicitSize(view(View::toast));
        place(host(View::toast), (w - toast.width()) / 2, toastTop, toast);

        QSizeF shortcuts = implicitSize(view(View::shortcutsPanel));
        shortcuts.setHeight(
            std::clamp(h - 2 * shortcutsMargin, 0.0, std::max(shortcuts.height(), 0.0)));
        place(host(View::shortcutsPanel), (w - shortcuts.width()) / 2, (h - shortcuts.height()) / 2,
              shortcuts);

        if (!m_layoutAgain) {
            break;
        }
    }
    m_layingOut = false;
    onLayout();
}

void PlayerOverlayView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        layoutViews();
    }
}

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
    follow();
}

void PlayerOverlayView::watchWindow(QQuickWindow* window)
{
    if (m_watchedWindow) {
        m_watchedWindow->removeEventFilter(this);
    }
    disconnect(m_activeConnection);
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
            if (move->buttons() == Qt::NoButton) {
                at = move->scenePosition();
            }
        } else if (event->type() == QEvent::Enter) {
            at = static_cast<QEnterEvent*>(event)->scenePosition();
        }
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
        auto* fade = new QPropertyAnimation(chromeView, "opacity", group);
        fade->setDuration(visible ? showMilliseconds : hideMilliseconds);
        fade->setEndValue(visible ? 1.0 : 0.0);
        fade->setEasingCurve(QEasingCurve::InOutQuad);
    }
    if (!visible) {
        connect(group, &QAbstractAnimation::finished, this, [this] {
            for (QQuickItem* chromeView : std::as_const(m_chromeViews)) {
                if (chromeView->opacity() == 0) {
                    chromeView->setVisible(false);
                }
            }
        });
    }
    m_fade = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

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
    m_clickCount = m_clickCount >= 2 && quick ? m_clickCount + 1 : 1;
    m_lastPressTime = event->timestamp();
    m_lastPressPosition = position;

    // The window manager may report the activation just before the press that caused it.
    m_activatingPress = !window() || !window()->isActive() ||
                        (m_activatedAt && clock() - *m_activatedAt < activationSeconds);

    m_dragStartMouse = event->globalPosition();
    m_dragStartOrigin = window() ? window()->position() : QPoint(0, 0);
    m_didDrag = false;
    event->accept();
}

void PlayerOverlayView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt reports the second press of a double click twice: as a press, then as this.
    m_clickCount = 2;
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
    if (!m_didDrag && std::hypot(delta.x(), delta.y()) <= dragThreshold) {
        return;
    }
    // The window manager moves the window where it can: on Wayland a client cannot place its
    // own window at all.
    if (!m_didDrag && moved->startSystemMove()) {
        m_didDrag = true;
        m_dragStartMouse.reset();
        return;
    }
    m_didDrag = true;
    moved->setPosition(m_dragStartOrigin + delta.toPoint());
}

void PlayerOverlayView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const bool click = m_clickCount == 1 && m_dragStartMouse && !m_didDrag && !m_activatingPress;
    m_dragStartMouse.reset();
    if (click) {
        onClick();
    }
}

void PlayerOverlayView::mouseUngrabEvent()
{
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
    if (std::abs(delta.x()) >= std::abs(delta.y())) {
        return;
    }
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
    dragMoveEvent(event);
}

void PlayerOverlayView::dragMoveEvent(QDragMoveEvent* event)
{
    // The answer given on entering holds for the whole drag, as the items do not change.
    if (fileURLs(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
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

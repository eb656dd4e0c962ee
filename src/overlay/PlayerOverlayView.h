#pragma once

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QPointF>
#include <QQuickItem>
#include <QRectF>
#include <QUrl>

#include <array>
#include <functional>
#include <optional>

class EngineCommands;
class PlaybackModel;
class PlayerChrome;
class QMimeData;
class QParallelAnimationGroup;

// The one item laid over the engine's video: it hosts the player's controls, fades the chrome
// (close button, badge, info panel, control bar) in and out, and turns pointer input on the
// bare video into callbacks. It keeps no playback state; the window controller decides what a
// click or a scroll means. Main thread only.
class PlayerOverlayView : public QQuickItem {
    Q_OBJECT
public:
    // The hosted views, in the order they are stacked (later ones on top).
    enum class View { closeButton, signalBadge, infoPanel, controlBar, toast, shortcutsPanel };

    // `close` runs when the close button is clicked, `toggleFullscreen` when the control bar's
    // full-screen button is; both are the window controller's and should hold it weakly.
    PlayerOverlayView(PlaybackModel& playback, PlayerChrome& chrome, std::function<void()> close,
                      std::function<void()> toggleFullscreen, QQuickItem* parent = nullptr);
    ~PlayerOverlayView() override;

    // Installed by the window controller; each should hold the controller weakly.
    std::function<void()> onActivity = [] {};
    std::function<void()> onClick = [] {};
    std::function<void()> onDoubleClick = [] {};
    std::function<void()> onLayout = [] {};
    // A whole number of scroll steps, signed.
    std::function<void(double)> onScroll = [](double) {};
    std::function<void(const QList<QUrl>&)> onDropFiles = [](const QList<QUrl>&) {};

    // Seconds on a monotonic clock; tests drive their own.
    std::function<double()> clock;
    // A press this soon after the window became active, or on a window that is not active,
    // is the click that activates the window, and only activates it.
    static constexpr double activationSeconds = 0.4;

    // Fades the chrome over 0.18 s in or 0.35 s out, or sets it at once when not animated.
    void setChromeVisible(bool visible, bool animated);
    // Whether the pointer is over a chrome view that is not hidden; false without a window.
    bool isMouseInsideChrome() const;
    // Whether a menu over the video (the speed menu) is open. It takes every key while it is,
    // as menus do: arrows, Return and Space act in it and Escape closes only it.
    bool hasOpenMenu() const;

    // The host of a view in PlayerOverlay.qml, which fills the overlay; its geometry is the
    // view's frame in the overlay's coordinates.
    QQuickItem* host(View which) const { return m_hosts[static_cast<int>(which)]; }
    // The QML view inside a host. The shortcuts card's is the loader that builds the card
    // when it is first shown.
    QQuickItem* view(View which) const { return m_views[static_cast<int>(which)]; }
    // Close button, badge, info panel and control bar, in that order.
    const QList<QQuickItem*>& chromeViews() const { return m_chromeViews; }
    QQuickItem* controls() const { return host(View::controlBar); }
    // The control bar's frame, and its top edge measured up from the overlay's bottom edge,
    // which is what keeps subtitles clear of the bar.
    QRectF controlsFrame() const;
    double controlsTopFromBottom() const;

    double scrollRemainder() const { return m_scrollRemainder; }

    // The local files among the dropped items; non-file locations are left out.
    static QList<QUrl> fileURLs(const QMimeData* data);

    // The window edges a press at `at` resizes, in a border a few points wide around a view
    // of `size`; near a corner, both of its edges. None inside, or outside the view.
    static Qt::Edges resizeEdges(QPointF at, QSizeF size);

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private Q_SLOTS:
    void requestClose();
    void requestFullscreenToggle();

private:
    static constexpr int viewCount = 6;

    void createViews(PlaybackModel& playback, PlayerChrome& chrome);
    void fillParent();
    void watchWindow(QQuickWindow* window);
    // The edges the window can be resized from at `at` now: none in full screen.
    Qt::Edges edgesAt(QPointF at) const;
    void showResizeCursor(QPointF at);

    std::function<void()> m_close;
    std::function<void()> m_toggleFullscreen;

    EngineCommands* m_engine = nullptr;
    // PlayerOverlay.qml, made by the program's one QML engine; a child of this item.
    QQuickItem* m_root = nullptr;
    std::array<QQuickItem*, viewCount> m_hosts{};
    std::array<QQuickItem*, viewCount> m_views{};
    QList<QQuickItem*> m_chromeViews;
    QPointer<QParallelAnimationGroup> m_fade;
    QPointer<QQuickItem> m_filledParent;
    QPointer<QQuickWindow> m_watchedWindow;
    QMetaObject::Connection m_activeConnection;
    std::optional<double> m_activatedAt;
    bool m_activatingPress = false;

    std::optional<QPointF> m_dragStartMouse;
    QPoint m_dragStartOrigin;
    bool m_didDrag = false;
    // The current press's click count: 2 for the second press of a double click, 3 and more
    // for presses that follow it quickly.
    int m_clickCount = 0;
    quint64 m_lastPressTime = 0;
    QPointF m_lastPressPosition;
    double m_scrollRemainder = 0;
};

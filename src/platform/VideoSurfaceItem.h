#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QSize>
#include <QTimer>

#include <chrono>

class MpvRenderThread;

// Shows the engine's latest frame and tells the renderer how large, in device pixels, it is
// drawn. The engine's window has exactly one, as a direct child of its content item.
class VideoSurfaceItem : public QQuickItem {
    Q_OBJECT
public:
    explicit VideoSurfaceItem(MpvRenderThread* renderer, QQuickItem* parent = nullptr);

    // Detaches from a renderer that is about to stop; the item then shows nothing.
    void setRenderer(MpvRenderThread* renderer);
    // Out of line, so that users need not see the renderer's class.
    MpvRenderThread* renderer() const;

    // Keeps the picture on screen as it is until the item changes size, or for `timeout` at
    // most: the window is about to take another size, and frames drawn before it has would
    // show the new picture boxed into the old size. A window manager that refuses the size
    // leaves the picture frozen no longer than the timeout.
    void holdPicture(std::chrono::milliseconds timeout);
    void releasePicture();

Q_SIGNALS:
    // Emitted on the scene graph's render thread each time a frame is put on screen: its
    // size and the item's, both in device pixels.
    void framePresented(QSize frame, QSize item);

protected:
    // Runs on the scene graph's render thread while the main thread waits.
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    QSize pixelSize() const;
    void reportSize();

    bool holding() const;

    QPointer<MpvRenderThread> m_renderer;
    // Read on the scene graph's thread while the main thread waits.
    bool m_holding = false;
    std::chrono::steady_clock::time_point m_holdUntil;
    QTimer m_holdTimer;
};

#pragma once

#include <QPointer>
#include <QQuickItem>

class MpvRenderThread;

// Shows the engine's latest frame and tells the renderer how large, in device pixels, it is
// drawn. The engine's window has exactly one, as a direct child of its content item.
class VideoSurfaceItem : public QQuickItem {
    Q_OBJECT
public:
    explicit VideoSurfaceItem(MpvRenderThread* renderer, QQuickItem* parent = nullptr);

    // Detaches from a renderer that is about to stop; the item then shows nothing.
    void setRenderer(MpvRenderThread* renderer);
    MpvRenderThread* renderer() const { return m_renderer; }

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

    QPointer<MpvRenderThread> m_renderer;
};

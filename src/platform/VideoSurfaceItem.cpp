#include "VideoSurfaceItem.h"

#include "MpvRenderThread.h"

#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QSGTexture>
#include <QtQuick/qsgtexture_platform.h>

#include <cmath>

VideoSurfaceItem::VideoSurfaceItem(MpvRenderThread* renderer, QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    setRenderer(renderer);
}

void VideoSurfaceItem::setRenderer(MpvRenderThread* renderer)
{
    if (m_renderer == renderer) {
        return;
    }
    if (m_renderer) {
        disconnect(m_renderer, nullptr, this, nullptr);
    }
    m_renderer = renderer;
    if (m_renderer) {
        connect(m_renderer, &MpvRenderThread::frameReady, this, &QQuickItem::update,
                Qt::QueuedConnection);
        reportSize();
    }
    update();
}

QSGNode* VideoSurfaceItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    auto* node = static_cast<QSGSimpleTextureNode*>(oldNode);
    const auto frame = m_renderer ? m_renderer->takeFrame() : std::nullopt;
    if (!frame || width() <= 0 || height() <= 0) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = new QSGSimpleTextureNode;
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        m_shownSerial = 0;
    }
    if (!node->texture() || frame->serial != m_shownSerial) {
        // Only wraps the renderer's texture; deleting the wrapper leaves the texture alone.
        node->setTexture(
            QNativeInterface::QSGOpenGLTexture::fromNative(frame->texture, window(), frame->size));
        m_shownSerial = frame->serial;
    }
    node->setRect(boundingRect());
    return node;
}

void VideoSurfaceItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        reportSize();
        update();
    }
}

void VideoSurfaceItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged) {
        reportSize();
    }
}

void VideoSurfaceItem::reportSize()
{
    if (!m_renderer || !window() || width() <= 0 || height() <= 0) {
        return;
    }
    const qreal ratio = window()->effectiveDevicePixelRatio();
    m_renderer->setTargetSize(QSize(static_cast<int>(std::lround(width() * ratio)),
                                    static_cast<int>(std::lround(height() * ratio))));
}

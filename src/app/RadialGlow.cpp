/*
 * Draws a disc as a fan of triangles whose vertex colours run from the chosen colour at the centre
 * to transparent at the rim. Each setter stores a changed value, asks for a repaint and then
 * signals; a value equal to the stored one does none of this. The repaint leads the scene graph to
 * updatePaintNode, which builds the node once and afterwards only rewrites its vertices.
 */
#include "RadialGlow.h"

#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>

#include <cmath>
#include <numbers>

namespace {

// Enough that the rim's straight edges lie within a thousandth of the radius of the circle:
// the colour never differs from a true circle's by a step of eight bits.
constexpr int segments = 128;

} // namespace

RadialGlow::RadialGlow(QQuickItem* parent) : QQuickItem(parent)
{
    // Without this flag the scene graph would not call updatePaintNode.
    setFlag(ItemHasContents);
}

void RadialGlow::setColor(const QColor& color)
{
    if (color == m_color) {
        return;
    }
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

void RadialGlow::setCentreX(qreal x)
{
    if (x == m_centreX) {
        return;
    }
    m_centreX = x;
    update();
    Q_EMIT centreChanged();
}

void RadialGlow::setCentreY(qreal y)
{
    if (y == m_centreY) {
        return;
    }
    m_centreY = y;
    update();
    Q_EMIT centreChanged();
}

void RadialGlow::setRadius(qreal radius)
{
    if (radius == m_radius) {
        return;
    }
    m_radius = radius;
    update();
    Q_EMIT radiusChanged();
}

QSGNode* RadialGlow::updatePaintNode(QSGNode* old, UpdatePaintNodeData* /*data*/)
{
    // With nothing to show, the old node goes, along with the geometry and material it owns; a
    // later visible state builds a new one.
    if (m_radius <= 0 || m_color.alpha() == 0) {
        delete old;
        return nullptr;
    }
    auto* node = static_cast<QSGGeometryNode*>(old);
    if (!node) {
        node = new QSGGeometryNode;
        auto* geometry =
            new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), segments + 2,
                            segments * 3, QSGGeometry::UnsignedShortType);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        quint16* indices = geometry->indexDataAsUShort();
        // Triangle i joins the centre, vertex 0, to rim vertices i + 1 and i + 2; the last, i =
        // 127, ends at vertex 129.
        for (int i = 0; i < segments; ++i) {
            indices[3 * i] = 0;
            indices[3 * i + 1] = quint16(i + 1);
            indices[3 * i + 2] = quint16(i + 2);
        }
        node->setGeometry(geometry);
        node->setFlag(QSGNode::OwnsGeometry);
        auto* material = new QSGVertexColorMaterial;
        node->setMaterial(material);
        node->setFlag(QSGNode::OwnsMaterial);
    }

    // The scene graph blends premultiplied colours; the rim is fully transparent.
    const QColor centre = m_color.toRgb();
    // Full red at alpha 128 is stored as 128, and red 128 at that alpha as 64.
    const auto channel = [&](float value) {
        return uchar(std::lround(value * centre.alphaF() * 255));
    };
    QSGGeometry::ColoredPoint2D* vertices = node->geometry()->vertexDataAsColoredPoint2D();
    vertices[0].set(float(m_centreX), float(m_centreY), channel(centre.redF()),
                    channel(centre.greenF()), channel(centre.blueF()), uchar(centre.alpha()));
    // Runs one past the last segment, so that vertex 129 repeats the place of vertex 1 and closes
    // the circle.
    for (int i = 0; i <= segments; ++i) {
        const double angle = 2 * std::numbers::pi * i / segments;
        vertices[i + 1].set(float(m_centreX + m_radius * std::cos(angle)),
                            float(m_centreY + m_radius * std::sin(angle)), 0, 0, 0, 0);
    }
    // The vertices were changed in place, which the renderer does not notice by itself.
    node->markDirty(QSGNode::DirtyGeometry | QSGNode::DirtyMaterial);
    return node;
}

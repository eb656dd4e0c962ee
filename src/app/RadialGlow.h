#pragma once

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// A glow of one colour that fades to nothing over a fixed radius around a centre, drawn as a
// disc of vertex colours, so that it shares the scene graph's plain colour shader with the
// rectangles around it. Outside the radius it draws nothing; clip its parent to its bounds.
class RadialGlow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The colour at the centre, its alpha included.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal centreX READ centreX WRITE setCentreX NOTIFY centreChanged)
    Q_PROPERTY(qreal centreY READ centreY WRITE setCentreY NOTIFY centreChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit RadialGlow(QQuickItem* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    qreal centreX() const { return m_centreX; }
    void setCentreX(qreal x);
    qreal centreY() const { return m_centreY; }
    void setCentreY(qreal y);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

Q_SIGNALS:
    void colorChanged();
    void centreChanged();
    void radiusChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

private:
    QColor m_color = Qt::transparent;
    qreal m_centreX = 0;
    qreal m_centreY = 0;
    qreal m_radius = 0;
};

import QtQuick
import QtQuick.Shapes

// The library's background: a deep blue-black with a cyan glow near the top left and a purple
// one near the bottom right, each fading to nothing over a fixed radius.
Rectangle {
    id: backdrop

    color: Qt.rgba(0.035, 0.043, 0.06, 1)

    component Glow: ShapePath {
        id: glow

        property color tint
        property real tintOpacity
        property real centreX
        property real centreY
        property real radius

        strokeColor: "transparent"
        fillGradient: RadialGradient {
            centerX: glow.centreX
            centerY: glow.centreY
            centerRadius: glow.radius
            focalX: glow.centreX
            focalY: glow.centreY
            focalRadius: 0
            GradientStop {
                position: 0
                color: Qt.rgba(glow.tint.r, glow.tint.g, glow.tint.b, glow.tintOpacity)
            }
            GradientStop {
                position: 1
                color: Qt.rgba(glow.tint.r, glow.tint.g, glow.tint.b, 0)
            }
        }
        startX: 0
        startY: 0
        PathLine { x: backdrop.width; y: 0 }
        PathLine { x: backdrop.width; y: backdrop.height }
        PathLine { x: 0; y: backdrop.height }
        PathLine { x: 0; y: 0 }
    }

    Shape {
        anchors.fill: parent

        Glow {
            tint: Qt.rgba(0.39, 0.82, 1.0, 1)
            tintOpacity: 0.16
            centreX: backdrop.width * 0.2
            centreY: backdrop.height * 0.15
            radius: 520
        }
        Glow {
            tint: Qt.rgba(0.75, 0.35, 0.95, 1)
            tintOpacity: 0.14
            centreX: backdrop.width * 0.85
            centreY: backdrop.height * 0.9
            radius: 560
        }
    }
}

import QtQuick
import QtQuick.Shapes

// The dashed outline that says a drop would be taken: a rounded rectangle, the stroke inside
// its bounds, 8 drawn and 6 blank along its edge.
Shape {
    id: outline

    property color color
    readonly property real lineWidth: 2
    readonly property real cornerRadius: 24
    // The path runs along the middle of the stroke, so the stroke stays inside the bounds.
    readonly property real inset: lineWidth / 2
    readonly property real r: cornerRadius - inset
    readonly property real x0: inset
    readonly property real y0: inset
    readonly property real x1: width - inset
    readonly property real y1: height - inset

    enabled: false

    ShapePath {
        strokeColor: outline.color
        strokeWidth: outline.lineWidth
        fillColor: "transparent"
        strokeStyle: ShapePath.DashLine
        // In units of the line width.
        dashPattern: [8 / outline.lineWidth, 6 / outline.lineWidth]
        capStyle: ShapePath.FlatCap

        startX: outline.x0 + outline.r
        startY: outline.y0
        PathLine { x: outline.x1 - outline.r; y: outline.y0 }
        PathArc {
            x: outline.x1; y: outline.y0 + outline.r
            radiusX: outline.r; radiusY: outline.r
        }
        PathLine { x: outline.x1; y: outline.y1 - outline.r }
        PathArc {
            x: outline.x1 - outline.r; y: outline.y1
            radiusX: outline.r; radiusY: outline.r
        }
        PathLine { x: outline.x0 + outline.r; y: outline.y1 }
        PathArc {
            x: outline.x0; y: outline.y1 - outline.r
            radiusX: outline.r; radiusY: outline.r
        }
        PathLine { x: outline.x0; y: outline.y0 + outline.r }
        PathArc {
            x: outline.x0 + outline.r; y: outline.y0
            radiusX: outline.r; radiusY: outline.r
        }
    }
}

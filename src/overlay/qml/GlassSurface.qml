import QtQuick

// The glass behind a floating surface: a translucent dark fill in the surface's shape with a
// faint white outline. There is no glass material here, so this is the frosted look of systems
// without one. An interactive surface brightens under the pointer and when pressed.
Rectangle {
    id: surface

    // The shape: a capsule, or a rounded rectangle of cornerRadius.
    property bool capsule: false
    property real cornerRadius: 0
    property bool interactive: false
    property bool hovered: false
    property bool pressed: false

    radius: capsule ? height / 2 : cornerRadius
    antialiasing: true
    color: !interactive ? Qt.rgba(0.09, 0.09, 0.11, 0.72)
         : pressed ? Qt.rgba(0.06, 0.06, 0.08, 0.80)
         : hovered ? Qt.rgba(0.17, 0.17, 0.20, 0.78)
         : Qt.rgba(0.09, 0.09, 0.11, 0.72)
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.1)

    // A soft sheen from the top edge, which keeps the fill from reading as a flat grey box.
    Rectangle {
        anchors.fill: parent
        anchors.margins: 1
        radius: Math.max(0, surface.radius - 1)
        antialiasing: true
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.rgba(1, 1, 1, 0.07) }
            GradientStop { position: 0.55; color: Qt.rgba(1, 1, 1, 0.0) }
        }
    }
}

import QtQuick
import Brontel.App

// The library's background: a deep blue-black with a cyan glow near the top left and a purple
// one near the bottom right, each fading to nothing over a fixed radius.
Rectangle {
    id: backdrop

    color: Qt.rgba(0.035, 0.043, 0.06, 1)
    // The glows reach past the edges.
    clip: true

    RadialGlow {
        anchors.fill: parent
        color: Qt.rgba(0.39, 0.82, 1.0, 0.16)
        centreX: backdrop.width * 0.2
        centreY: backdrop.height * 0.15
        radius: 520
    }
    RadialGlow {
        anchors.fill: parent
        color: Qt.rgba(0.75, 0.35, 0.95, 0.14)
        centreX: backdrop.width * 0.85
        centreY: backdrop.height * 0.9
        radius: 560
    }
}

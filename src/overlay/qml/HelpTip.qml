import QtQuick
import QtQuick.Controls.Fusion
import Brontel.Overlay

// The help text of the control it is declared in, shown while the pointer rests on it.
ToolTip {
    id: tip

    // Whether the control is hovered; the tip shows after a short rest.
    property bool shown: false

    visible: shown && text.length > 0
    delay: 600
    padding: 6
    leftPadding: 9
    rightPadding: 9

    contentItem: Text {
        text: tip.text
        font.pixelSize: 11
        color: Theme.primary
    }
    background: Rectangle {
        radius: 6
        antialiasing: true
        color: Qt.rgba(0.14, 0.14, 0.16, 0.96)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.12)
    }
}

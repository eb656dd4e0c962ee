import QtQuick
import QtQuick.Controls.Fusion
import Brontel.Overlay

// The help text of the control it is declared in, shown while the pointer rests on it. The tip
// is made the first time the control is hovered and kept: each tip is a popup of its own, and
// making a dozen of them with the control bar held up the player's first picture.
Loader {
    id: tip

    property string text
    // Whether the control is hovered; the tip shows after a short rest.
    property bool shown: false

    // The tip is a popup over the window; this holder shows nothing itself.
    visible: false
    active: false
    onShownChanged: {
        if (shown)
            active = true
    }

    sourceComponent: ToolTip {
        parent: tip.parent
        text: tip.text
        visible: tip.shown && text.length > 0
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
}

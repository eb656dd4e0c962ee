import QtQuick
import QtQuick.Layouts
import Brontel.Overlay

// A delay and the buttons that move it by 50 milliseconds either way or back to none. The
// value always comes from the model; `changeRequested` asks for a new one, in seconds.
RowLayout {
    id: row

    required property string title
    required property real value

    signal changeRequested(real seconds)

    readonly property real step: 0.05

    spacing: 8
    Layout.fillWidth: true

    Text {
        text: row.title
        font.pixelSize: 13
        color: Theme.secondary
    }
    Item { Layout.fillWidth: true }
    PanelButton {
        objectName: "minus"
        symbol: "minus"
        color: Theme.primary
        onClicked: row.changeRequested(row.value - row.step)
    }
    Text {
        objectName: "delay"
        text: Formatters.formatDelay(row.value)
        font.pixelSize: 13
        font.family: Theme.monospaceFamily
        color: Theme.primary
        horizontalAlignment: Text.AlignHCenter
        Layout.minimumWidth: 64
    }
    PanelButton {
        objectName: "plus"
        symbol: "plus"
        color: Theme.primary
        onClicked: row.changeRequested(row.value + row.step)
    }
    PanelButton {
        objectName: "reset"
        text: qsTr("Reset")
        enabled: row.value !== 0
        onClicked: row.changeRequested(0)
    }
}

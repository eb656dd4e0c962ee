import QtQuick
import QtQuick.Controls.Fusion
import Brontel.Overlay

// The control bar's plain icon button: a 28-point square, filled faintly while its panel or
// mode is active, with its help text as a tooltip.
AbstractButton {
    id: button

    property string symbol
    property string help
    property bool active: false
    property real symbolSize: 15

    implicitWidth: 28
    implicitHeight: 28
    focusPolicy: Qt.NoFocus
    hoverEnabled: true

    contentItem: SymbolIcon {
        symbol: button.symbol
        size: button.symbolSize
        color: button.active ? Theme.primary : Qt.rgba(1, 1, 1, 0.85)
        opacity: !button.enabled ? 0.35 : button.pressed ? 0.6 : 1
    }
    background: Rectangle {
        radius: 7
        antialiasing: true
        color: button.active ? Qt.rgba(1, 1, 1, 0.16) : "transparent"
    }

    HelpTip {
        text: button.help
        shown: button.hovered
    }
}

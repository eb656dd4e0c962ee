import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Brontel.Overlay

// A borderless button of the panels: its text, and an optional symbol before it, in the accent
// colour; dimmed while disabled.
AbstractButton {
    id: button

    property string symbol
    property color color: Qt.lighter(Theme.accent, 1.25)

    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    topPadding: 2
    bottomPadding: 2
    font.pixelSize: 13

    contentItem: RowLayout {
        spacing: 4
        opacity: !button.enabled ? 0.35 : button.pressed ? 0.6 : 1

        SymbolIcon {
            visible: button.symbol.length > 0
            symbol: button.symbol
            size: button.font.pixelSize
            color: button.color
        }
        Text {
            visible: button.text.length > 0
            text: button.text
            font: button.font
            color: button.color
        }
    }
    background: Item {}
}

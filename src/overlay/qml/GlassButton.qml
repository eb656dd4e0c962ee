import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Brontel.Overlay

// A button in the glass button style. Without a glass material that is the bordered button, a
// faint fill inside a faint outline, or, when prominent, the bordered button filled with the
// accent colour. It draws the dark look itself, whatever window it is in.
Button {
    id: button

    property bool prominent: false
    // An optional symbol before the text ("play.fill").
    property string symbol

    highlighted: prominent
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    leftPadding: 14
    rightPadding: 14
    topPadding: 7
    bottomPadding: 7
    font.pixelSize: 13
    font.weight: Font.DemiBold

    contentItem: RowLayout {
        spacing: 6
        opacity: button.enabled ? 1 : 0.4

        SymbolIcon {
            visible: button.symbol.length > 0
            symbol: button.symbol
            size: button.font.pixelSize
        }
        Text {
            text: button.text
            font: button.font
            color: Theme.primary
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
        }
    }
    background: Rectangle {
        implicitHeight: 30
        radius: 7
        antialiasing: true
        color: button.prominent
               ? (button.down ? Qt.darker(Theme.accent, 1.25)
                  : button.hovered ? Qt.lighter(Theme.accent, 1.12) : Theme.accent)
               : Qt.rgba(1, 1, 1, button.down ? 0.22 : button.hovered ? 0.16 : 0.1)
        border.width: 1
        border.color: button.prominent ? Qt.rgba(1, 1, 1, 0.18) : Qt.rgba(1, 1, 1, 0.14)
    }
}

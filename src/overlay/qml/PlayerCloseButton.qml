import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Brontel.Overlay

// Closes the player; the overlay hands the request to the window controller.
OverlayControl {
    id: root

    signal closeRequested()

    contentItem: AbstractButton {
        id: button
        objectName: "close"
        focusPolicy: Qt.NoFocus
        hoverEnabled: true
        leftPadding: 12
        rightPadding: 12
        topPadding: 8
        bottomPadding: 8

        contentItem: RowLayout {
            spacing: 5
            opacity: button.pressed ? 0.7 : 1

            SymbolIcon {
                symbol: "xmark"
                size: 12
            }
            Text {
                text: qsTr("Close")
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Theme.primary
            }
        }
        background: GlassSurface {
            capsule: true
            interactive: true
            hovered: button.hovered
            pressed: button.pressed
        }

        HelpTip {
            text: qsTr("Close player (Esc)")
            shown: button.hovered
        }

        onClicked: root.closeRequested()
    }
}

import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Brontel.Overlay

// The keyboard shortcuts on a glass card over the video, shown while the chrome shows the
// shortcuts panel.
OverlayControl {
    id: card

    required property PlayerChrome chrome

    readonly property bool shown: chrome.panel === PlayerPanel.Shortcuts

    function scrollLines(lines) {
        scroll.scrollLines(lines)
    }

    visible: shown
    implicitWidth: shown ? 640 : 0
    implicitHeight: shown ? column.implicitHeight + topPadding + bottomPadding : 0
    padding: 22

    background: GlassSurface {
        cornerRadius: 26
    }

    contentItem: ColumnLayout {
        id: column
        spacing: 14

        RowLayout {
            Layout.fillWidth: true

            Text {
                text: qsTr("Keyboard Shortcuts")
                font.pixelSize: Theme.title3
                font.weight: Font.DemiBold
                color: Theme.primary
            }
            Item { Layout.fillWidth: true }
            AbstractButton {
                id: close
                objectName: "close"
                focusPolicy: Qt.NoFocus
                hoverEnabled: true
                implicitWidth: 24
                implicitHeight: 24
                contentItem: SymbolIcon {
                    symbol: "xmark"
                    size: 13
                    opacity: close.pressed ? 0.6 : 0.85
                }
                background: Item {}
                HelpTip {
                    text: qsTr("Close (Esc)")
                    shown: close.hovered
                }
                onClicked: card.chrome.panel = PlayerPanel.None
            }
        }
        PanelScroll {
            id: scroll
            objectName: "scroll"
            padding: 0
            maximumHeight: Number.MAX_VALUE
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: implicitHeight

            ShortcutsList {
                Layout.fillWidth: true
            }
        }
    }
}

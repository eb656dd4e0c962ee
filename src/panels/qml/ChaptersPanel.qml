import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Brontel.Overlay

// The chapters of the file, the current one highlighted; a click jumps to a chapter and closes
// the panel.
PanelScroll {
    id: panel

    required property PlaybackModel playback
    required property PlayerChrome chrome

    implicitWidth: 320
    maximumHeight: 420
    padding: 10
    spacing: 2

    Repeater {
        model: panel.playback.chapters

        AbstractButton {
            id: row

            required property var modelData
            readonly property bool current: panel.playback.currentChapter === modelData.id

            objectName: "chapter " + modelData.id
            focusPolicy: Qt.NoFocus
            hoverEnabled: true
            leftPadding: 8
            rightPadding: 8
            topPadding: 6
            bottomPadding: 6
            Layout.fillWidth: true

            contentItem: RowLayout {
                spacing: 10
                opacity: row.pressed ? 0.6 : 1

                Text {
                    objectName: "number"
                    text: String(row.modelData.id + 1)
                    font.pixelSize: Theme.caption
                    font.family: Theme.monospaceFamily
                    color: Theme.secondary
                    horizontalAlignment: Text.AlignRight
                    Layout.preferredWidth: 22
                    Layout.minimumWidth: 22
                    Layout.maximumWidth: 22
                }
                Text {
                    objectName: "title"
                    text: row.modelData.title
                    font.pixelSize: 13
                    font.weight: row.current ? Font.DemiBold : Font.Normal
                    color: Theme.primary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Layout.fillWidth: true
                }
                Text {
                    objectName: "time"
                    text: Formatters.formatClock(row.modelData.time)
                    font.pixelSize: Theme.callout
                    font.family: Theme.monospaceFamily
                    color: Theme.secondary
                    Layout.leftMargin: 8 - parent.spacing
                }
            }
            background: Rectangle {
                radius: 7
                antialiasing: true
                color: row.current ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.25)
                     : row.hovered ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
            }

            onClicked: {
                panel.playback.seekToChapter(modelData.id)
                panel.chrome.panel = PlayerPanel.None
            }
        }
    }
}

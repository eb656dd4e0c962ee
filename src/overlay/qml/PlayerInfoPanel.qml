import QtQuick
import QtQuick.Layouts
import Brontel.Overlay

// The technical details of the signal path, shown while the chrome asks for them. While it is
// not shown it takes no room.
OverlayControl {
    id: panel

    required property PlaybackModel playback
    required property PlayerChrome chrome

    readonly property var rows: [
        [qsTr("Signal"), playback.dynamicRange.label],
        [qsTr("Output"), playback.output],
        [qsTr("Display"), playback.display],
        [qsTr("Video"), playback.videoSize + " \u00b7 " + playback.frameRate],
        [qsTr("Codec"), playback.codec],
        [qsTr("Decoder"), playback.decoder],
        [qsTr("Container"), playback.container],
        [qsTr("Dropped"), playback.decoderFrameDrops + qsTr(" decode \u00b7 ")
                          + playback.outputFrameDrops + qsTr(" output")]
    ]

    visible: chrome.showsInfo
    implicitWidth: visible ? 330 : 0
    implicitHeight: visible ? implicitContentHeight + topPadding + bottomPadding : 0
    padding: 14

    background: GlassSurface {
        cornerRadius: 18
    }

    // Scrolls when the window leaves it less room than its rows need.
    contentItem: Flickable {
        objectName: "infoScroll"
        implicitWidth: rowsColumn.implicitWidth
        implicitHeight: rowsColumn.implicitHeight
        contentWidth: width
        contentHeight: rowsColumn.implicitHeight
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: rowsColumn
            width: parent.width
            spacing: 8

            Repeater {
                model: panel.rows.slice(0, 3)
                delegate: InfoRow {
                    required property var modelData
                    label: modelData[0]
                    value: modelData[1]
                    Layout.fillWidth: true
                }
            }
            Rectangle {
                objectName: "divider"
                color: Qt.rgba(1, 1, 1, 0.08)
                implicitHeight: 1
                Layout.fillWidth: true
            }
            Repeater {
                model: panel.rows.slice(3)
                delegate: InfoRow {
                    required property var modelData
                    label: modelData[0]
                    value: modelData[1]
                    Layout.fillWidth: true
                }
            }
        }
    }
}

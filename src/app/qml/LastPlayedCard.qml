import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brontel.Overlay

// The last played file with its signal: title, four chips (the range in the warm colour when
// it is high dynamic range), how it was output, shown and decoded, and the buttons to play it
// again or to open another.
GlassSurface {
    id: card

    required property PlaybackModel playback
    // The featured file.
    required property url file

    readonly property color warm: Qt.rgba(1, 0.84, 0.5, 1)
    readonly property int padding: 24

    cornerRadius: 26
    implicitWidth: content.implicitWidth + 2 * padding
    implicitHeight: content.implicitHeight + 2 * padding

    component Chip: GlassSurface {
        id: chip

        property alias text: label.text
        property bool highlighted: false

        capsule: true
        implicitWidth: label.implicitWidth + 20
        implicitHeight: label.implicitHeight + 10

        Text {
            id: label

            objectName: "chipLabel"
            anchors.centerIn: parent
            font.pixelSize: Theme.caption
            font.weight: Font.DemiBold
            color: chip.highlighted ? card.warm : Theme.primary
        }
    }

    component DetailLine: RowLayout {
        property alias label: name.text
        property alias value: value.text

        spacing: 10

        Text {
            id: name

            Layout.preferredWidth: 58
            Layout.alignment: Qt.AlignBaseline
            font.pixelSize: Theme.callout
            color: Theme.secondary
        }
        Text {
            id: value

            Layout.fillWidth: true
            Layout.alignment: Qt.AlignBaseline
            font.pixelSize: Theme.callout
            color: Theme.primary
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    ColumnLayout {
        id: content

        anchors.fill: parent
        anchors.margins: card.padding
        spacing: 16

        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true

            Text {
                text: "LAST PLAYED"
                font.pixelSize: Theme.caption2
                font.weight: Font.Bold
                font.letterSpacing: 1.4
                color: Theme.secondary
            }
            Text {
                objectName: "lastPlayedTitle"
                Layout.fillWidth: true
                text: card.playback.title
                font.pixelSize: Theme.title2
                font.weight: Font.DemiBold
                color: Theme.primary
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }

        GlassGroup {
            spacing: 6

            Row {
                objectName: "chips"
                spacing: 6

                Chip {
                    objectName: "rangeChip"
                    text: card.playback.dynamicRange.label
                    highlighted: !card.playback.dynamicRange.isSdr
                }
                Chip { text: card.playback.videoSize }
                Chip { text: card.playback.frameRate }
                Chip { text: card.playback.codec }
            }
        }

        ColumnLayout {
            spacing: 5
            Layout.fillWidth: true

            DetailLine { label: "Output"; value: card.playback.output; Layout.fillWidth: true }
            DetailLine { label: "Display"; value: card.playback.display; Layout.fillWidth: true }
            DetailLine { label: "Decoder"; value: card.playback.decoder; Layout.fillWidth: true }
        }

        Row {
            spacing: 10

            LibraryButton {
                objectName: "playAgain"
                text: "Play Again"
                symbol: "play.fill"
                prominent: true
                onClicked: card.playback.open(card.file)
            }
            LibraryButton {
                objectName: "openOther"
                text: "Open Other\u2026"
                symbol: "folder"
                ToolTip.text: "Open videos (Ctrl+O)"
                ToolTip.visible: hovered
                ToolTip.delay: 700
                onClicked: card.playback.presentOpenPanel()
            }
        }
    }
}

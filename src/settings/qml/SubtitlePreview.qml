import QtQuick
import Brontel.Settings

// A sample line in the current subtitle style over a gradient, as a rough idea of the engine's
// rendering; it ignores whether styled subtitles are restyled.
Item {
    id: preview

    required property PlayerSettings settings
    readonly property int boxStyle: 2
    readonly property int shadowStyle: 1

    implicitHeight: 110
    clip: true

    // The gradient runs corner to corner inside rounded corners, which Qt Quick's own gradient
    // and clipping cannot do together.
    Canvas {
        anchors.fill: parent
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const gradient = ctx.createLinearGradient(0, 0, width, height)
            gradient.addColorStop(0, Qt.rgba(0.2, 0.32, 0.45, 1))
            gradient.addColorStop(1, Qt.rgba(0.55, 0.48, 0.4, 1))
            ctx.fillStyle = gradient
            ctx.beginPath()
            ctx.roundedRect(0, 0, width, height, 10, 10)
            ctx.fill()
        }
    }

    Item {
        id: sample

        objectName: "sample"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 14
        width: line.width + 2 * line.x
        height: line.height + 2 * line.y

        Rectangle {
            objectName: "box"
            anchors.fill: parent
            visible: preview.settings.subtitleBorderStyle === preview.boxStyle
            radius: 3
            color: Qt.rgba(0, 0, 0, 0.62)
        }
        Text {
            objectName: "dropShadow"
            visible: preview.settings.subtitleBorderStyle === preview.shadowStyle
            x: line.x + 1.5
            y: line.y + 1.5
            width: line.width
            text: line.text
            font: line.font
            wrapMode: line.wrapMode
            horizontalAlignment: line.horizontalAlignment
            color: Qt.rgba(0, 0, 0, 0.8)
        }
        Text {
            id: line

            objectName: "sampleText"
            readonly property bool boxed: preview.settings.subtitleBorderStyle === preview.boxStyle

            x: boxed ? 6 : 0
            y: boxed ? 2 : 0
            // A line too long for the preview wraps, as the engine wraps it on the video.
            width: Math.min(implicitWidth, preview.width - 28 - 2 * x)
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            text: "The quick brown fox jumps over the lazy dog"
            font.family: preview.settings.subtitleFont
            font.pixelSize: Math.max(1, preview.settings.subtitleSize * 0.42)
            font.bold: preview.settings.subtitleBold
            color: preview.settings.subtitleColor
            // The outline is a thin ring in the edge colour.
            style: preview.settings.subtitleBorderStyle === 0 ? Text.Outline : Text.Normal
            styleColor: preview.settings.subtitleOutlineColor
        }
    }
}

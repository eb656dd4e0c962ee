import QtQuick
import Brontel.Overlay

// The picture of the frame under the pointer on the timeline, with its time beneath it. It is
// drawn only once there is a picture, so a file without video never shows an empty frame.
Item {
    id: preview

    required property TimelinePreviews previews
    // The hovered time, which the label shows; the picture is of the keyframe nearest it.
    property real time: 0
    property bool shown: false

    readonly property size pictureSize: previews.hasPicture ? previews.pictureSize
                                                            : Qt.size(160, 90)

    visible: shown && previews.hasPicture
    implicitWidth: pictureSize.width + 8
    implicitHeight: pictureSize.height + label.implicitHeight + 14
    width: implicitWidth
    height: implicitHeight

    GlassSurface {
        anchors.fill: parent
        cornerRadius: 10
    }
    PreviewPicture {
        objectName: "picture"
        previews: preview.previews
        x: 4
        y: 4
        width: preview.pictureSize.width
        height: preview.pictureSize.height
    }
    Text {
        id: label
        objectName: "time"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 4
        text: Formatters.formatClock(preview.time)
        font.pixelSize: 11
        font.weight: Font.Medium
        font.family: Theme.monospaceFamily
        color: Theme.primary
    }
}

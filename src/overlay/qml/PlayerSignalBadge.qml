import QtQuick
import QtQuick.Layouts
import Brontel.Overlay

// What is playing, with a gold or silver tag when the signal is high dynamic range.
OverlayControl {
    id: badge

    required property PlaybackModel playback

    readonly property string tag: RangeTag.text(playback.dynamicRange)
    readonly property bool isGold: RangeTag.isGold(playback.dynamicRange)
    readonly property int chapterIndex: playback.currentChapter
    readonly property string chapterTitle: chapterIndex >= 0
                                           && chapterIndex < playback.chapters.length
                                           ? playback.chapters[chapterIndex].title : ""
    readonly property bool showsChapter: chapterIndex >= 0
                                         && chapterIndex < playback.chapters.length

    leftPadding: 8
    rightPadding: 12
    topPadding: 7
    bottomPadding: 7

    background: GlassSurface {
        capsule: true
    }

    contentItem: RowLayout {
        spacing: 9

        Rectangle {
            objectName: "rangeTag"
            visible: badge.tag.length > 0
            radius: 5
            antialiasing: true
            implicitWidth: tagText.implicitWidth + 14
            implicitHeight: tagText.implicitHeight + 8
            Layout.alignment: Qt.AlignVCenter
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop {
                    position: 0
                    color: badge.isGold ? Qt.rgba(1.0, 0.86, 0.55, 1) : Qt.rgba(1, 1, 1, 1)
                }
                GradientStop {
                    position: 1
                    color: badge.isGold ? Qt.rgba(0.93, 0.70, 0.36, 1)
                                        : Qt.rgba(0.82, 0.82, 0.82, 1)
                }
            }

            Text {
                id: tagText
                anchors.centerIn: parent
                text: badge.tag
                font.pixelSize: 9
                font.weight: Font.Black
                font.letterSpacing: 1.2
                color: Qt.rgba(0, 0, 0, 0.85)
            }
        }

        ColumnLayout {
            spacing: 1
            Layout.fillWidth: true
            Layout.maximumWidth: 360
            Layout.alignment: Qt.AlignVCenter

            Text {
                objectName: "title"
                text: badge.playback.title
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Qt.rgba(1, 1, 1, 0.9)
                elide: Text.ElideMiddle
                maximumLineCount: 1
                horizontalAlignment: Text.AlignRight
                Layout.fillWidth: true
                Layout.maximumWidth: 360
            }
            Text {
                objectName: "chapter"
                visible: badge.showsChapter
                text: badge.chapterTitle
                font.pixelSize: 10
                font.weight: Font.Medium
                color: Qt.rgba(1, 1, 1, 0.6)
                elide: Text.ElideMiddle
                maximumLineCount: 1
                horizontalAlignment: Text.AlignRight
                Layout.fillWidth: true
                Layout.maximumWidth: 360
            }
        }
    }
}

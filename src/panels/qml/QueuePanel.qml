import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Brontel.Overlay

// The engine's playlist, the playing file highlighted. Its commands go to the engine, which
// reports the changed playlist; the model republishes it and the panel redraws.
Item {
    id: panel

    required property PlaybackModel playback
    required property EngineCommands engine

    implicitWidth: 340
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        width: panel.width
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12

            Text {
                text: qsTr("Queue")
                font.pixelSize: Theme.headline
                font.bold: true
                color: Theme.primary
            }
            Item { Layout.fillWidth: true }
            PanelButton {
                objectName: "add"
                text: qsTr("Add…")
                symbol: "plus"
                onClicked: panel.playback.presentQueuePanel()
            }
            PanelButton {
                objectName: "clearUpNext"
                text: qsTr("Clear Up Next")
                enabled: panel.playback.hasNext
                onClicked: panel.engine.command(["playlist-clear"])
            }
        }
        Rectangle {
            color: Qt.rgba(1, 1, 1, 0.12)
            implicitHeight: 1
            Layout.fillWidth: true
        }
        Text {
            objectName: "note"
            visible: panel.playback.queue.length <= 1
            text: qsTr("Nothing up next. Drop videos on the player or choose Add….")
            font.pixelSize: Theme.callout
            color: Theme.secondary
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
            Layout.preferredWidth: panel.implicitWidth - 32
            Layout.margins: 16
        }
        PanelScroll {
            objectName: "rows"
            maximumHeight: 360
            padding: 10
            spacing: 2
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight

            Repeater {
                model: panel.playback.queue

                Control {
                    id: row

                    required property var modelData

                    objectName: "item " + modelData.id
                    hoverEnabled: true
                    leftPadding: 8
                    rightPadding: 8
                    topPadding: 6
                    bottomPadding: 6
                    Layout.fillWidth: true

                    contentItem: RowLayout {
                        spacing: 10

                        SymbolIcon {
                            symbol: row.modelData.isCurrent ? "speaker.wave.2.fill" : "film"
                            size: 12
                            color: row.modelData.isCurrent ? Theme.accent : Theme.secondary
                            Layout.preferredWidth: 18
                            Layout.minimumWidth: 18
                            Layout.maximumWidth: 18
                        }
                        Text {
                            objectName: "title"
                            text: row.modelData.title
                            font.pixelSize: 13
                            font.weight: row.modelData.isCurrent ? Font.DemiBold : Font.Normal
                            color: Theme.primary
                            elide: Text.ElideMiddle
                            maximumLineCount: 1
                            Layout.fillWidth: true
                        }
                        PanelButton {
                            id: remove
                            objectName: "remove"
                            visible: !row.modelData.isCurrent
                            symbol: "xmark.circle.fill"
                            color: Theme.secondary
                            Layout.leftMargin: 8 - parent.spacing
                            onClicked: panel.engine.command(["playlist-remove",
                                                             String(row.modelData.id)])
                            HelpTip {
                                text: qsTr("Remove from queue")
                                shown: remove.hovered
                            }
                        }
                    }
                    background: Rectangle {
                        radius: 7
                        antialiasing: true
                        color: row.modelData.isCurrent
                               ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.18)
                               : "transparent"

                        // The whole row takes clicks; a double click plays a file that is not
                        // playing, and a single click does nothing.
                        MouseArea {
                            anchors.fill: parent
                            onDoubleClicked: {
                                if (!row.modelData.isCurrent)
                                    panel.engine.command(["playlist-play-index",
                                                          String(row.modelData.id)])
                            }
                        }
                    }

                    HelpTip {
                        text: row.modelData.path
                        shown: row.hovered && !remove.hovered
                    }
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Layouts
import Brontel.Panels

// The shortcut help table in two columns: the first two groups on the left, the others on the
// right, each key text in a column of its own so that the actions of a column line up.
Item {
    id: list

    property var groups: PlayerShortcuts.groups
    // White on the glass by default; a window of another look passes its own colours.
    property color titleColor: Qt.rgba(1, 1, 1, 0.55)
    property color keyColor: "#ffffff"
    property color actionColor: Qt.rgba(1, 1, 1, 0.8)
    readonly property real keyWidth: 130
    readonly property real columnSpacing: 28

    implicitWidth: 2 * Math.max(left.implicitWidth, right.implicitWidth) + columnSpacing
    implicitHeight: Math.max(left.implicitHeight, right.implicitHeight)

    component GroupColumn: ColumnLayout {
        id: column

        property var groups: []

        spacing: 14

        Repeater {
            model: column.groups

            ColumnLayout {
                id: group

                required property var modelData

                objectName: "group " + modelData.title
                spacing: 5
                Layout.fillWidth: true

                Text {
                    text: group.modelData.title.toUpperCase()
                    font.pixelSize: 10
                    font.bold: true
                    font.letterSpacing: 1.2
                    color: list.titleColor
                }
                Repeater {
                    model: group.modelData.items

                    RowLayout {
                        id: line

                        required property var modelData

                        spacing: 10
                        Layout.fillWidth: true

                        Text {
                            objectName: "keys"
                            text: line.modelData.keys
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: list.keyColor
                            elide: Text.ElideRight
                            Layout.preferredWidth: list.keyWidth
                            Layout.minimumWidth: list.keyWidth
                            Layout.maximumWidth: list.keyWidth
                            Layout.alignment: Qt.AlignBaseline
                        }
                        Text {
                            objectName: "action"
                            text: line.modelData.action
                            font.pixelSize: 12
                            color: list.actionColor
                            wrapMode: Text.WordWrap
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignBaseline
                        }
                    }
                }
            }
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: list.columnSpacing

        // Equal preferred widths, so that each column takes the same share of the width.
        GroupColumn {
            id: left
            objectName: "leftColumn"
            groups: list.groups.slice(0, 2)
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
        }
        GroupColumn {
            id: right
            objectName: "rightColumn"
            groups: list.groups.slice(2)
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
        }
    }
}

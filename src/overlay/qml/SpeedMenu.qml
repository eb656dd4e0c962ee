import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import QtQml.Models
import Brontel.Overlay

// The speed label, highlighted whenever playback is not at normal speed, and the menu of the
// speed steps it opens.
AbstractButton {
    id: speedMenu

    required property PlaybackModel playback
    required property EngineCommands engine

    readonly property var speeds: [0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0, 3.0]
    readonly property bool highlighted: Math.abs(playback.speed - 1) > 0.001
    // Made the first time it opens, and kept: its nine items were a good part of making the
    // control bar, before the player's first picture.
    property Menu menu: null
    readonly property bool menuVisible: menu !== null && menu.visible

    function isCurrent(speed) {
        return Math.abs(playback.speed - speed) <= 0.001
    }
    function choose(speed) {
        playback.setPlaybackSpeed(speed)
    }

    implicitWidth: Math.max(30, label.implicitWidth + 8)
    implicitHeight: 22
    focusPolicy: Qt.NoFocus
    hoverEnabled: true

    contentItem: Text {
        id: label
        text: Formatters.formatSpeed(speedMenu.playback.speed)
        font.pixelSize: 11
        font.bold: true
        font.family: Theme.monospaceFamily
        color: Qt.rgba(1, 1, 1, 0.92)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        opacity: speedMenu.pressed ? 0.6 : 1
    }
    background: Rectangle {
        radius: 7
        antialiasing: true
        color: speedMenu.highlighted ? Qt.rgba(1, 1, 1, 0.16) : "transparent"
    }

    HelpTip {
        text: qsTr("Playback speed ([ and ])")
        shown: speedMenu.hovered && !speedMenu.menuVisible
    }

    onClicked: {
        if (!menu)
            menu = menuComponent.createObject(speedMenu, { parent: speedMenu })
        menu.visible ? menu.close() : menu.open()
    }

    Component {
        id: menuComponent

        Menu {
            id: menu

            // The bar sits at the bottom of the window, so the menu opens upwards.
            y: -height - 8
            x: Math.round((speedMenu.width - width) / 2)
            width: 112
            padding: 5
            background: Rectangle {
                radius: 9
                antialiasing: true
                color: Qt.rgba(0.12, 0.12, 0.14, 0.97)
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.1)
            }

            Instantiator {
                model: speedMenu.speeds
                delegate: MenuItem {
                    id: item

                    required property real modelData

                    objectName: "speed " + modelData
                    text: Formatters.formatSpeed(modelData)
                    implicitHeight: 24
                    background: Rectangle {
                        radius: 5
                        color: item.highlighted ? Theme.accent : "transparent"
                    }
                    contentItem: RowLayout {
                        spacing: 6
                        SymbolIcon {
                            symbol: "checkmark"
                            size: 11
                            opacity: speedMenu.isCurrent(item.modelData) ? 1 : 0
                            Layout.preferredWidth: 14
                        }
                        Text {
                            text: item.text
                            font.pixelSize: 12
                            color: Theme.primary
                            Layout.fillWidth: true
                        }
                    }
                    onTriggered: speedMenu.choose(modelData)
                }
                onObjectAdded: (index, object) => menu.insertItem(index, object)
                onObjectRemoved: (index, object) => menu.removeItem(object)
            }
        }
    }
}

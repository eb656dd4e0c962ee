import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brontel.App
import Brontel.Overlay

// The sidebar: the recently played files, newest first, each opening on a click, with a
// context menu to queue it, show it in the file manager or forget it.
Rectangle {
    id: sidebar

    required property AppDelegate delegate
    readonly property PlaybackModel playback: delegate.playback

    color: Qt.rgba(0.075, 0.078, 0.09, 1)

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: Qt.rgba(1, 1, 1, 0.08)
    }

    ListView {
        id: list

        objectName: "recentsList"
        anchors.fill: parent
        anchors.topMargin: 10
        anchors.leftMargin: 10
        anchors.rightMargin: 11
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: sidebar.playback.recents
        ScrollBar.vertical: ScrollBar {}

        header: Column {
            width: ListView.view.width
            bottomPadding: 4

            Text {
                text: "Recently Played"
                leftPadding: 8
                topPadding: 4
                bottomPadding: 6
                font.pixelSize: 11
                font.weight: Font.Bold
                color: Theme.secondary
            }
            Text {
                objectName: "recentsHint"
                visible: list.count === 0
                width: parent.width
                text: "Videos you play appear here."
                leftPadding: 8
                rightPadding: 8
                wrapMode: Text.Wrap
                font.pixelSize: Theme.callout
                color: Theme.secondary
            }
        }

        delegate: ItemDelegate {
            id: row

            required property url modelData

            objectName: "recentRow"
            width: ListView.view.width
            height: 28
            focusPolicy: Qt.NoFocus
            hoverEnabled: true
            leftPadding: 8
            rightPadding: 8
            text: FileNames.displayName(modelData)

            ToolTip.text: FileNames.path(modelData)
            ToolTip.visible: hovered
            ToolTip.delay: 700

            contentItem: RowLayout {
                spacing: 7

                SymbolIcon {
                    symbol: "film"
                    size: Theme.headline
                    color: Theme.accent
                }
                Text {
                    objectName: "recentName"
                    Layout.fillWidth: true
                    text: row.text
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    font.pixelSize: Theme.headline
                    color: Theme.primary
                }
            }
            background: Rectangle {
                radius: 6
                color: pointer.pressed && pointer.pressedButtons & Qt.LeftButton
                       ? Qt.rgba(1, 1, 1, 0.14)
                       : row.hovered || menu.visible ? Qt.rgba(1, 1, 1, 0.08) : "transparent"
            }

            // The button itself would take a right click for a left one.
            MouseArea {
                id: pointer

                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onClicked: mouse => {
                    if (mouse.button === Qt.RightButton) {
                        menu.popup();
                    } else {
                        sidebar.playback.open(row.modelData);
                    }
                }
            }

            Menu {
                id: menu

                objectName: "recentMenu"

                MenuItem {
                    objectName: "addToQueue"
                    text: "Add to Queue"
                    onTriggered: sidebar.playback.enqueueFiles([row.modelData])
                }
                MenuItem {
                    objectName: "showInFileManager"
                    text: "Show in File Manager"
                    onTriggered: sidebar.delegate.showInFileManager(row.modelData)
                }
                MenuItem {
                    objectName: "removeFromRecents"
                    text: "Remove from Recents"
                    onTriggered: sidebar.playback.removeRecent(row.modelData)
                }
            }
        }
    }
}

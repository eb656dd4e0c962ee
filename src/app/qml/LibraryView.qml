import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brontel.App
import Brontel.Overlay

// The library window's content: the recently played files in a sidebar and, beside them, the
// last played file with its signal or a call to open or drop videos, the model's error at the
// bottom, and the outline that says files may be dropped. Files dropped anywhere on it play as
// a queue, in drop order.
Item {
    id: view

    required property AppDelegate delegate
    readonly property PlaybackModel playback: delegate.playback

    readonly property bool featuresLastFile: playback.lastURL.toString().length > 0
                                             && playback.codec !== "\u2014"
    readonly property bool hasError: (playback.errorMessage ?? "").length > 0

    // SwiftUI's ease-out: a cubic Bézier through (0.42, 0) and (0.58, 1) without the ease-in.
    readonly property var easeOut: [0, 0, 0.58, 1, 1, 1]
    readonly property int changeDuration: 150

    SplitView {
        anchors.fill: parent
        orientation: Qt.Horizontal

        handle: Item {
            implicitWidth: 1
        }

        RecentsSidebar {
            objectName: "sidebar"
            delegate: view.delegate
            SplitView.minimumWidth: 200
            SplitView.preferredWidth: 230
            SplitView.maximumWidth: 300
        }

        Item {
            id: detail

            objectName: "detail"
            SplitView.fillWidth: true
            SplitView.minimumWidth: 360
            clip: true

            Backdrop {
                objectName: "backdrop"
                anchors.fill: parent
            }

            RowLayout {
                id: toolbar

                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 8
                height: 32

                ToolButton {
                    id: openButton

                    objectName: "openButton"
                    focusPolicy: Qt.NoFocus
                    hoverEnabled: true
                    text: "Open"
                    ToolTip.text: "Open a video (Ctrl+O)"
                    ToolTip.visible: hovered
                    ToolTip.delay: 700
                    contentItem: RowLayout {
                        spacing: 6

                        SymbolIcon {
                            symbol: "folder.badge.plus"
                            size: Theme.headline
                        }
                        Text {
                            text: openButton.text
                            font.pixelSize: Theme.headline
                            color: Theme.primary
                        }
                    }
                    background: Rectangle {
                        radius: 6
                        color: openButton.down ? Qt.rgba(1, 1, 1, 0.16)
                             : openButton.hovered ? Qt.rgba(1, 1, 1, 0.09) : "transparent"
                    }
                    onClicked: view.playback.presentOpenPanel()
                }
                Item {
                    Layout.fillWidth: true
                }
            }

            Item {
                id: stage

                anchors.fill: parent
                anchors.topMargin: toolbar.height + 16

                // Built when first featured, and kept: most launches never show it.
                Loader {
                    id: card

                    property bool wanted: view.featuresLastFile

                    active: wanted
                    visible: view.featuresLastFile
                    width: Math.min(560, stage.width - 64)
                    anchors.centerIn: parent
                    onVisibleChanged: if (visible) wanted = true

                    sourceComponent: LastPlayedCard {
                        objectName: "lastPlayedCard"
                        playback: view.playback
                        file: view.playback.lastURL
                    }
                }

                ColumnLayout {
                    id: emptyState

                    objectName: "emptyState"
                    visible: !view.featuresLastFile
                    anchors.centerIn: parent
                    width: Math.min(420, stage.width - 64)
                    spacing: 8

                    SymbolIcon {
                        symbol: "film.stack"
                        size: 36
                        color: Theme.secondary
                        Layout.alignment: Qt.AlignHCenter
                        Layout.bottomMargin: 4
                    }
                    Text {
                        text: "Drop a Video"
                        font.pixelSize: Theme.title2 + 1
                        font.weight: Font.Bold
                        color: Theme.primary
                        Layout.alignment: Qt.AlignHCenter
                    }
                    Text {
                        text: "Or choose some to play. Several videos play as a queue."
                        font.pixelSize: Theme.headline
                        color: Theme.secondary
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        Layout.fillWidth: true
                    }
                    LibraryButton {
                        objectName: "openVideos"
                        text: "Open Videos\u2026"
                        symbol: "folder"
                        prominent: true
                        ToolTip.text: "Open videos (Ctrl+O)"
                        ToolTip.visible: hovered
                        ToolTip.delay: 700
                        Layout.alignment: Qt.AlignHCenter
                        Layout.topMargin: 8
                        onClicked: view.playback.presentOpenPanel()
                    }
                }
            }

            // The message stays while the capsule fades out after the model cleared it.
            GlassSurface {
                id: errorCapsule

                property string message
                // The text's own width up to what the column leaves, so that long ones wrap.
                readonly property real textRoom: detail.width - 48 - 32 - errorIcon.width - 8

                objectName: "errorCapsule"
                capsule: true
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 24
                width: errorText.width + errorIcon.width + 8 + 32
                height: Math.max(errorText.height, errorIcon.height) + 20
                opacity: view.hasError ? 1 : 0
                visible: opacity > 0

                Behavior on opacity {
                    NumberAnimation {
                        duration: view.changeDuration
                        easing.type: Easing.BezierSpline
                        easing.bezierCurve: view.easeOut
                    }
                }

                Row {
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8

                    SymbolIcon {
                        id: errorIcon

                        symbol: "exclamationmark.triangle.fill"
                        size: Theme.callout
                        color: errorText.color
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        id: errorText

                        objectName: "errorText"
                        width: Math.min(implicitWidth, errorCapsule.textRoom)
                        text: errorCapsule.message
                        font.pixelSize: Theme.callout
                        font.weight: Font.Medium
                        color: Qt.rgba(1, 0.62, 0.04, 1)
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }

                Connections {
                    target: view.playback
                    function onErrorMessageChanged() {
                        if (view.hasError) {
                            errorCapsule.message = view.playback.errorMessage;
                        }
                    }
                }
                Component.onCompleted: message = view.hasError ? view.playback.errorMessage : ""
            }

            DropOutline {
                objectName: "dropOutline"
                anchors.fill: parent
                anchors.margins: 16
                color: Theme.accent
                opacity: drops.isTargeted ? 1 : 0
                visible: opacity > 0

                Behavior on opacity {
                    NumberAnimation {
                        duration: view.changeDuration
                        easing.type: Easing.BezierSpline
                        easing.bezierCurve: view.easeOut
                    }
                }
            }
        }
    }

    // Over everything, so that a drag anywhere on the view is seen; it takes no clicks.
    FileDropArea {
        id: drops

        objectName: "fileDropArea"
        anchors.fill: parent
        onFilesDropped: files => view.playback.openFiles(files)
    }
}

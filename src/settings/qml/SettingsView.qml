import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Brontel.Overlay
import Brontel.Settings

// The settings window's content: the controls' hide delay, the subtitle style with its
// preview, and the list of the player's keys. Every control writes straight into the store,
// which saves and re-applies at once; there is nothing to apply or cancel.
ColumnLayout {
    id: view

    required property PlayerSettings settings
    // The shortcut list belongs to the panels' module, which the application provides.
    property url shortcutsListUrl: "qrc:/qt/qml/Brontel/Panels/ShortcutsList.qml"

    readonly property var hideChoices: [
        { text: "1 second", seconds: 1 },
        { text: "2 seconds", seconds: 2 },
        { text: "3 seconds", seconds: 3 },
        { text: "5 seconds", seconds: 5 },
        { text: "10 seconds", seconds: 10 },
        { text: "Never", seconds: 0 }
    ]
    readonly property color secondaryColor: Qt.rgba(palette.windowText.r, palette.windowText.g,
                                                    palette.windowText.b, 0.55)
    readonly property int calloutSize: 12
    readonly property int headlineSize: 13

    implicitWidth: 520
    spacing: 0

    TabBar {
        id: tabs

        objectName: "tabs"
        Layout.fillWidth: true

        Repeater {
            model: [
                { label: "General", symbol: "gearshape" },
                { label: "Subtitles", symbol: "captions.bubble" },
                { label: "Shortcuts", symbol: "keyboard" }
            ]

            TabButton {
                id: tab

                required property var modelData

                objectName: "tab" + modelData.label
                text: modelData.label
                contentItem: Column {
                    spacing: 2
                    SymbolIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        symbol: tab.modelData.symbol
                        size: 15
                        color: tab.checked ? tab.palette.highlight : tab.palette.buttonText
                    }
                    Label {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: tab.text
                        color: tab.checked ? tab.palette.highlight : tab.palette.buttonText
                    }
                }
            }
        }
    }

    StackLayout {
        id: pages

        currentIndex: tabs.currentIndex
        Layout.fillWidth: true
        // Each tab has its own height, as the window does with it.
        Layout.preferredHeight: [general, subtitles, shortcuts][currentIndex].implicitHeight

        // A grouped form: the rows on a raised, rounded ground.
        Item {
            id: general

            implicitHeight: 170

            Rectangle {
                anchors.fill: parent
                anchors.margins: 20
                radius: 8
                color: view.palette.base
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.06)

                ColumnLayout {
                    anchors.fill: parent
                    anchors.margins: 14
                    spacing: 8

                    RowLayout {
                        Label {
                            text: "Hide player controls after"
                            Layout.fillWidth: true
                        }
                        ComboBox {
                            objectName: "hidePicker"
                            Accessible.name: "Hide player controls after"
                            model: view.hideChoices
                            textRole: "text"
                            valueRole: "seconds"
                            implicitContentWidthPolicy: ComboBox.WidestText
                            currentIndex: view.hideChoices.findIndex(
                                              choice => choice.seconds === view.settings.autoHideDelay)
                            onActivated: index => view.settings.autoHideDelay
                                         = view.hideChoices[index].seconds
                        }
                    }
                    Label {
                        objectName: "hideNote"
                        text: "Controls stay visible while paused, while a panel is open, or while the pointer is over them."
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                        font.pixelSize: view.calloutSize
                        color: view.secondaryColor
                    }
                    CheckBox {
                        objectName: "resumeToggle"
                        text: "Resume playback where I left off"
                        checked: view.settings.resumePlayback
                        onToggled: view.settings.resumePlayback = checked
                    }
                    Item { Layout.fillHeight: true }
                }
            }
        }

        ColumnLayout {
            id: subtitles

            spacing: 16
            // Padding 20 on every side.
            implicitHeight: subtitleContent.implicitHeight + 40

            ColumnLayout {
                id: subtitleContent

                Layout.margins: 20
                Layout.fillWidth: true
                spacing: 16

                SubtitlePreview {
                    objectName: "preview"
                    Layout.fillWidth: true
                    settings: view.settings
                }
                SubtitleStyleControls {
                    objectName: "styleControls"
                    Layout.fillWidth: true
                    settings: view.settings
                }
                RowLayout {
                    Layout.fillWidth: true

                    Label {
                        text: "Changes apply immediately, including during playback."
                        font.pixelSize: view.calloutSize
                        color: view.secondaryColor
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                    }
                    Button {
                        objectName: "resetButton"
                        text: "Reset"
                        onClicked: view.settings.resetSubtitleStyle()
                    }
                }
            }
        }

        ScrollView {
            id: shortcuts

            implicitHeight: 440
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AsNeeded

            ColumnLayout {
                width: shortcuts.availableWidth
                spacing: 16

                Loader {
                    id: list

                    objectName: "shortcutsList"
                    Layout.topMargin: 20
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    Layout.fillWidth: true
                    source: view.shortcutsListUrl
                    onLoaded: {
                        // The window's own colours in place of white on glass.
                        item.titleColor = view.palette.windowText
                        item.keyColor = view.palette.windowText
                        item.actionColor = view.secondaryColor
                    }
                }
                Label {
                    objectName: "shortcutsNote"
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    Layout.bottomMargin: 20
                    Layout.fillWidth: true
                    text: "Press ? in the player to show this list over the video."
                    wrapMode: Text.WordWrap
                    font.pixelSize: view.calloutSize
                    color: view.secondaryColor
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import Brontel.App

// The library window: the menu bar over the library view. The window is built once and only
// hidden when closed.
ApplicationWindow {
    id: window

    required property AppDelegate delegate

    title: "Brontel"
    width: 1100
    height: 720
    minimumWidth: 760
    minimumHeight: 480
    color: palette.window

    // The style's own palette is light, and Qt Quick does not take the application's.
    palette {
        window: "#1c1c1e"
        windowText: "#f2f2f7"
        base: "#2c2c2e"
        alternateBase: "#1c1c1e"
        text: "#f2f2f7"
        button: "#2c2c2e"
        buttonText: "#f2f2f7"
        brightText: "#ffffff"
        highlight: "#0a84ff"
        highlightedText: "#ffffff"
        link: "#0a84ff"
        light: "#48484a"
        midlight: "#3a3a3c"
        mid: "#2c2c2e"
        dark: "#121214"
        shadow: "#000000"
        toolTipBase: "#2c2c2e"
        toolTipText: "#f2f2f7"
        placeholderText: "#8e8e93"
    }

    menuBar: MenuBar {
        id: menuBar

        objectName: "menuBar"

        // A menu closed with Escape leaves its title highlighted, as if the bar still had the
        // keyboard; the bar lets go with the menu, as it does after a click elsewhere.
        // Moving along the bar opens the next menu as the last one closes; that one stays.
        function letGo() {
            let open = false;
            for (let i = 0; i < count; ++i) {
                const item = itemAt(i);
                if (item.menu && item.menu.visible) {
                    open = true;
                } else {
                    item.highlighted = false;
                }
            }
            if (!open && activeFocus) {
                window.contentItem.forceActiveFocus();
            }
        }

        Menu {
            objectName: "fileMenu"
            title: "File"
            onClosed: menuBar.letGo()

            CommandItem {
                objectName: "openCommand"
                text: "Open\u2026"
                shortcutText: "Ctrl+O"
                onTriggered: window.delegate.playback.presentOpenPanel()
            }
            CommandItem {
                objectName: "settingsCommand"
                text: "Settings\u2026"
                shortcutText: "Ctrl+,"
                onTriggered: window.delegate.showSettingsWindow()
            }
            MenuSeparator {}
            CommandItem {
                objectName: "quitCommand"
                text: "Quit"
                shortcutText: "Ctrl+Q"
                onTriggered: window.delegate.requestTermination()
            }
        }
        Menu {
            objectName: "windowMenu"
            title: "Window"
            onClosed: menuBar.letGo()

            CommandItem {
                objectName: "libraryCommand"
                text: "Library"
                shortcutText: "Shift+Ctrl+L"
                onTriggered: window.delegate.showLibraryWindow()
            }
        }
    }

    LibraryView {
        objectName: "libraryView"
        anchors.fill: parent
        delegate: window.delegate
    }
}

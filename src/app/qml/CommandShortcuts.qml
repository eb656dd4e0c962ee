import QtQuick
import Brontel.App

// The commands' keys. They reach every window of the application, the player's included, and
// work from launch on, before the library window is built.
Item {
    id: shortcuts

    required property AppDelegate delegate

    Shortcut {
        sequence: "Ctrl+O"
        context: Qt.ApplicationShortcut
        onActivated: shortcuts.delegate.playback.presentOpenPanel()
    }
    Shortcut {
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        onActivated: shortcuts.delegate.requestTermination()
    }
    Shortcut {
        sequence: "Ctrl+,"
        context: Qt.ApplicationShortcut
        onActivated: shortcuts.delegate.showSettingsWindow()
    }
    Shortcut {
        sequence: "Shift+Ctrl+L"
        context: Qt.ApplicationShortcut
        onActivated: shortcuts.delegate.showLibraryWindow()
    }
}

import QtQuick
import QtQuick.Controls.Fusion
import Brontel.Settings

// The application's one settings window, in the dark look. Closing it only hides it; every
// change was saved when it was made.
ApplicationWindow {
    id: window

    required property PlayerSettings settings

    title: "Settings"
    flags: Qt.Dialog
    width: 520
    height: view.implicitHeight
    minimumWidth: 520
    maximumWidth: 520
    minimumHeight: view.implicitHeight
    maximumHeight: view.implicitHeight
    color: palette.window

    // The style's own palette is light, and Qt Quick does not take the application's.
    palette {
        window: "#1c1c1e"
        windowText: "#f2f2f7"
        base: "#2c2c2e"
        alternateBase: "#1c1c1e"
        text: "#f2f2f7"
        button: "#3a3a3c"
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

    SettingsView {
        id: view

        objectName: "settingsView"
        anchors.fill: parent
        settings: window.settings
    }
}

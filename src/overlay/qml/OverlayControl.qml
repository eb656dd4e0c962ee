import QtQuick
import QtQuick.Controls.Fusion
import Brontel.Overlay

// The root of every view over the video: the dark colour scheme, whatever the desktop uses,
// and no control that takes keyboard focus away from the player's key handling.
Control {
    focusPolicy: Qt.NoFocus

    palette.window: "#1c1c1f"
    palette.windowText: Theme.primary
    palette.base: "#232327"
    palette.alternateBase: "#2a2a2e"
    palette.text: Theme.primary
    palette.button: "#2c2c31"
    palette.buttonText: Theme.primary
    palette.brightText: Theme.primary
    palette.highlight: Theme.accent
    palette.highlightedText: Theme.primary
    palette.light: "#4a4a50"
    palette.midlight: "#3a3a40"
    palette.mid: "#2a2a2f"
    palette.dark: "#141416"
    palette.shadow: "#000000"
    palette.toolTipBase: "#2c2c31"
    palette.toolTipText: Theme.primary
    palette.placeholderText: Theme.secondary
    palette.link: Theme.accent
    palette.disabled.text: Theme.secondary
    palette.disabled.buttonText: Theme.secondary
    palette.disabled.windowText: Theme.secondary
}

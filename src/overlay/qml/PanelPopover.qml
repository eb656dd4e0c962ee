import QtQuick
import QtQuick.Controls.Fusion
import Brontel.Overlay

// A panel shown above its button while the chrome shows that panel. Dismissing it closes the
// panel only if no other panel has been opened meanwhile. The panel is built the first time it
// opens, not with the control bar, and kept for the next time.
Popup {
    id: popover

    required property PlayerChrome chrome
    required property int panel
    // Makes the panel.
    property Component panelComponent: null

    visible: chrome.panel === panel
    onClosed: {
        if (chrome.panel === panel)
            chrome.panel = PlayerPanel.None
    }

    // Limited to the room above its button, so that a small window scrolls the panel rather
    // than cutting it off.
    onAboutToShow: {
        content.active = true
        const shown = content.item
        if (shown && shown.availableHeight !== undefined && parent)
            shown.availableHeight = Math.max(80, parent.mapToItem(null, 0, 0).y - 12 - 8)
    }

    x: Math.round((parent.width - width) / 2)
    y: -height - 12
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
    // The dark look of the views over the video, for the controls the panels hold.
    palette.window: "#1c1c1f"
    palette.windowText: Theme.primary
    palette.base: "#232327"
    palette.text: Theme.primary
    palette.button: "#2c2c31"
    palette.buttonText: Theme.primary
    palette.highlight: Theme.accent
    palette.highlightedText: Theme.primary
    palette.light: "#4a4a50"
    palette.midlight: "#3a3a40"
    palette.mid: "#2a2a2f"
    palette.dark: "#141416"
    palette.placeholderText: Theme.secondary
    palette.disabled.text: Theme.secondary
    palette.disabled.buttonText: Theme.secondary
    palette.disabled.windowText: Theme.secondary

    contentItem: Loader {
        id: content
        active: false
        sourceComponent: popover.panelComponent
    }

    background: GlassSurface {
        cornerRadius: 14
    }
}

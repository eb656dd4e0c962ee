import QtQuick
import QtQuick.Controls.Fusion
import Brontel.Overlay

// A panel shown above its button while the chrome shows that panel. Dismissing it closes the
// panel only if no other panel has been opened meanwhile.
Popup {
    id: popover

    required property PlayerChrome chrome
    required property int panel

    visible: chrome.panel === panel
    onClosed: {
        if (chrome.panel === panel)
            chrome.panel = PlayerPanel.None
    }

    x: Math.round((parent.width - width) / 2)
    y: -height - 12
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
    background: GlassSurface {
        cornerRadius: 14
    }
}

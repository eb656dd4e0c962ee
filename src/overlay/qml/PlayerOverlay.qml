import QtQuick
import Brontel.Overlay
import Brontel.Panels

// The player's views over the video: the close button and the signal badge along the top, the
// information panel under the badge, the control bar at the bottom, the toast at the top and
// the shortcuts card in the middle, stacked in that order. Frames are whole points, so that
// the glass draws sharp; the window controller's overlay fades the chrome and takes the
// pointer on the bare video.
Item {
    id: overlay

    required property PlaybackModel playback
    required property PlayerChrome chrome
    required property EngineCommands engine

    signal closeRequested()
    signal fullscreenToggleRequested()

    readonly property real edgeInset: 18
    readonly property real badgeGap: 16
    readonly property real infoGap: 10
    readonly property real controlBarWidth: 760
    readonly property real controlBarMargin: 20
    readonly property real controlBarBottom: 22
    readonly property real toastTop: 22
    readonly property real shortcutsMargin: 20

    // Where the control bar's top edge would be, before rounding: the information panel keeps
    // clear of it.
    readonly property real barTop: height - controlBarBottom - controlBar.implicitHeight

    ViewHost {
        id: closeHost
        objectName: "closeButtonHost"
        view: closeButton
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.leftMargin: overlay.edgeInset
        anchors.topMargin: overlay.edgeInset
        width: Math.round(closeButton.implicitWidth)
        height: Math.round(closeButton.implicitHeight)

        PlayerCloseButton {
            id: closeButton
            objectName: "closeButton"
            anchors.fill: parent
            onCloseRequested: overlay.closeRequested()
        }
    }

    // Shortened rather than pushed into the close button by a long title.
    ViewHost {
        id: badgeHost
        objectName: "signalBadgeHost"
        view: badge
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.rightMargin: overlay.edgeInset
        anchors.topMargin: overlay.edgeInset
        width: Math.round(Math.max(0, Math.min(overlay.width - overlay.edgeInset
                                               - (overlay.edgeInset + closeButton.implicitWidth
                                                  + overlay.badgeGap),
                                               badge.implicitWidth)))
        height: Math.round(badge.implicitHeight)

        PlayerSignalBadge {
            id: badge
            objectName: "signalBadge"
            anchors.fill: parent
            playback: overlay.playback
        }
    }

    // Keeps to the room above the bar and scrolls within it: two translucent surfaces over
    // each other would be read as neither.
    ViewHost {
        id: infoHost
        objectName: "infoPanelHost"
        view: infoPanel
        anchors.right: parent.right
        anchors.top: badgeHost.bottom
        anchors.rightMargin: overlay.edgeInset
        anchors.topMargin: overlay.infoGap
        width: Math.round(infoPanel.implicitWidth)
        height: Math.round(Math.max(0, Math.min(overlay.barTop - overlay.infoGap
                                                - (badgeHost.y + badgeHost.height
                                                   + overlay.infoGap),
                                                infoPanel.implicitHeight)))

        PlayerInfoPanel {
            id: infoPanel
            objectName: "infoPanel"
            anchors.fill: parent
            playback: overlay.playback
            chrome: overlay.chrome
        }
    }

    ViewHost {
        id: barHost
        objectName: "controlBarHost"
        view: controlBar
        anchors.bottom: parent.bottom
        anchors.bottomMargin: overlay.controlBarBottom
        width: Math.round(Math.max(0, Math.min(overlay.controlBarWidth,
                                               overlay.width - 2 * overlay.controlBarMargin)))
        height: Math.round(controlBar.implicitHeight)
        x: Math.round((overlay.width - width) / 2)

        PlayerControlBar {
            id: controlBar
            objectName: "controlBar"
            anchors.fill: parent
            playback: overlay.playback
            chrome: overlay.chrome
            engine: overlay.engine
            onFullscreenToggleRequested: overlay.fullscreenToggleRequested()
        }
    }

    ViewHost {
        id: toastHost
        objectName: "toastHost"
        view: toast
        anchors.top: parent.top
        anchors.topMargin: overlay.toastTop
        width: Math.round(toast.implicitWidth)
        height: Math.round(toast.implicitHeight)
        x: Math.round((overlay.width - toast.implicitWidth) / 2)

        PlayerToast {
            id: toast
            objectName: "toast"
            anchors.fill: parent
            chrome: overlay.chrome
        }
    }

    // Kept inside the window; its list scrolls when the window is short.
    ViewHost {
        id: shortcutsHost
        objectName: "shortcutsPanelHost"
        view: shortcuts
        width: Math.round(shortcuts.implicitWidth)
        height: Math.round(Math.max(0, Math.min(overlay.height - 2 * overlay.shortcutsMargin,
                                                shortcuts.implicitHeight)))
        x: Math.round((overlay.width - shortcuts.implicitWidth) / 2)
        y: Math.round((overlay.height - height) / 2)

        // Built the first time it is asked for and kept, so that it opens at once again.
        Loader {
            id: shortcuts
            objectName: "shortcutsPanel"

            readonly property bool shown: overlay.chrome.panel === PlayerPanel.Shortcuts

            function scrollLines(lines) {
                if (item)
                    item.scrollLines(lines)
            }

            anchors.fill: parent
            active: false
            visible: shown
            onShownChanged: {
                if (shown)
                    active = true
            }
            Component.onCompleted: {
                if (shown)
                    active = true
            }
            sourceComponent: PlayerShortcutsPanel {
                chrome: overlay.chrome
            }
        }
    }
}

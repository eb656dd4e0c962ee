import QtQuick
import Brontel.Overlay

// The short message the window controller raises; drawn only while there is one.
OverlayControl {
    id: toast

    required property PlayerChrome chrome

    visible: chrome.hasToast
    implicitWidth: visible ? implicitContentWidth + leftPadding + rightPadding : 0
    implicitHeight: visible ? implicitContentHeight + topPadding + bottomPadding : 0
    leftPadding: 16
    rightPadding: 16
    topPadding: 9
    bottomPadding: 9

    background: GlassSurface {
        capsule: true
    }

    contentItem: Text {
        objectName: "text"
        text: toast.chrome.toast
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: Theme.primary
        maximumLineCount: 1
    }
}

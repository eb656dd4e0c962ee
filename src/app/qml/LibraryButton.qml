import QtQuick
import Brontel.Overlay

// The library's buttons: glass buttons of the large control size, the label padded a little
// further on each side.
GlassButton {
    font.pixelSize: 14
    topPadding: 9
    bottomPadding: 9
    leftPadding: 20
    rightPadding: 20
}

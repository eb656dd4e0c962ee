import QtQuick

// Holds one view of the overlay at the view's own frame. A press on a shown view's empty
// parts, such as the glass around the buttons, stays with the view instead of reaching the
// bare video beneath.
Item {
    id: host

    // The view the host holds, which fills it; a view that is hidden lets presses through.
    property Item view: null

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        enabled: host.view !== null && host.view.visible
    }
}

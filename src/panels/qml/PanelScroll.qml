import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts

// A panel's scrolling area: a column of rows that grows with them up to `maximumHeight` and
// scrolls beyond it, with its scroll bar shown while there is more to see.
Flickable {
    id: scroll

    property real maximumHeight: 520
    // The room the window leaves for the panel, set by whoever shows it: a panel taller than
    // that would be pushed about by its popup and lay itself out again forever.
    property real availableHeight: Infinity
    property real padding: 16
    property alias spacing: column.spacing
    default property alias rows: column.data

    // Moves the view by whole lines, as the arrow keys do in a list.
    function scrollLines(lines) {
        const top = Math.max(0, contentHeight - height)
        contentY = Math.min(Math.max(contentY + lines * 24, 0), top)
    }

    implicitHeight: Math.min(contentHeight, maximumHeight, availableHeight)
    contentWidth: width
    contentHeight: column.implicitHeight + 2 * padding
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick

    // Shown or hidden at once: a bar that fades out after the panel's first layout would
    // draw frames after everything has stopped changing.
    ScrollBar.vertical: ScrollBar {
        policy: ScrollBar.AlwaysOn
        visible: scroll.contentHeight > scroll.height + 0.5
        width: 8
    }

    ColumnLayout {
        id: column
        x: scroll.padding
        y: scroll.padding
        width: scroll.width - 2 * scroll.padding
    }
}

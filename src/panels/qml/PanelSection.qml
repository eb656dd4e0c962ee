import QtQuick
import QtQuick.Layouts
import Brontel.Overlay

// A titled group of a panel's rows; the title is shown in capitals.
ColumnLayout {
    id: section

    property string title
    default property alias rows: section.data

    spacing: 6
    Layout.fillWidth: true

    Text {
        text: section.title.toUpperCase()
        font.pixelSize: Theme.caption2
        font.bold: true
        font.letterSpacing: 1.2
        color: Theme.secondary
    }
}

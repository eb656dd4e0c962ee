import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Brontel.Overlay

// One choosable track: a check mark column that keeps its width when empty, so that the titles
// line up, the title and, below it, the details when there are any. The whole row is the button.
AbstractButton {
    id: row

    required property string title
    property string details
    property bool selected: false

    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    topPadding: 3
    bottomPadding: 3
    Layout.fillWidth: true

    contentItem: RowLayout {
        spacing: 8
        opacity: row.pressed ? 0.6 : 1

        SymbolIcon {
            objectName: "checkmark"
            symbol: "checkmark"
            size: Theme.caption
            font.bold: true
            opacity: row.selected ? 1 : 0
            Layout.preferredWidth: 14
            Layout.minimumWidth: 14
            Layout.maximumWidth: 14
        }
        ColumnLayout {
            spacing: 1
            Layout.fillWidth: true

            Text {
                text: row.title
                font.pixelSize: 13
                color: Theme.primary
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
            }
            Text {
                objectName: "details"
                visible: row.details.length > 0
                text: row.details
                font.pixelSize: Theme.caption
                color: Theme.secondary
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
            }
        }
    }
    // Transparent, but it makes the empty part of the row take the click too.
    background: Rectangle {
        radius: 5
        color: row.hovered ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
    }
}

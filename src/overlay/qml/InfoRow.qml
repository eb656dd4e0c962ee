import QtQuick
import QtQuick.Layouts

// One line of the information panel: a small capitalised label in a fixed column, then the
// value on one line, cut at the end when it does not fit.
RowLayout {
    id: row

    required property string label
    required property string value

    spacing: 10

    Text {
        text: row.label.toUpperCase()
        font.pixelSize: 8
        font.bold: true
        font.letterSpacing: 1.1
        color: Qt.rgba(1, 1, 1, 0.45)
        Layout.preferredWidth: 66
        Layout.alignment: Qt.AlignBaseline
    }
    Text {
        objectName: "value"
        text: row.value
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: Qt.rgba(1, 1, 1, 0.88)
        elide: Text.ElideRight
        maximumLineCount: 1
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignBaseline
    }
}

import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Dialogs

// A well showing a colour; pressing it opens a colour dialog without an opacity control, and
// the colour chosen there is handed on through `picked`.
Button {
    id: well

    required property color color
    property string toolTipText
    property string dialogTitle: Accessible.name

    signal picked(color color)

    implicitWidth: 44
    implicitHeight: 24
    padding: 4
    hoverEnabled: true
    focusPolicy: Qt.TabFocus

    ToolTip.visible: hovered && toolTipText.length > 0
    ToolTip.text: toolTipText
    ToolTip.delay: 500

    contentItem: Rectangle {
        objectName: "swatch"
        radius: 3
        color: well.color
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.4)
    }

    onClicked: dialog.open()

    ColorDialog {
        id: dialog
        title: well.dialogTitle
        selectedColor: well.color
        onAccepted: well.picked(selectedColor)
    }
}

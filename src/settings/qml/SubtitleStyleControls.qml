import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Brontel.Settings

// The subtitle style, edited straight in the settings store: font and weight, size, colour,
// edge style and whether styled subtitles are restyled too. It is only the rows; whoever
// embeds it lays them out (spacing, margins) and gives them their palette.
ColumnLayout {
    id: controls

    required property PlayerSettings settings

    // The stored values and the labels at once: settings files carry these names.
    readonly property var fontFamilies: ["Helvetica Neue", "Avenir Next", "Arial", "Verdana",
        "Futura", "Gill Sans", "Georgia", "Menlo"]
    // The store's edge styles by their number (QML cannot name an enum's lower-case values).
    readonly property int boxStyle: 2
    readonly property var edgeStyles: [
        { label: "Outline", style: 0 },
        { label: "Shadow", style: 1 },
        { label: "Box", style: controls.boxStyle }
    ]

    spacing: 10

    component RowTitle: Label {
        Layout.preferredWidth: 42
        Layout.alignment: Qt.AlignVCenter
        horizontalAlignment: Text.AlignLeft
        color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.55)
        elide: Text.ElideRight
    }

    RowLayout {
        spacing: 10

        RowTitle { text: "Font" }
        ComboBox {
            objectName: "fontPicker"
            Layout.maximumWidth: 170
            Layout.fillWidth: true
            Accessible.name: "Font"
            model: controls.fontFamilies
            // A stored family that is not offered selects nothing; it is still used.
            currentIndex: controls.fontFamilies.indexOf(controls.settings.subtitleFont)
            onActivated: index => controls.settings.subtitleFont = controls.fontFamilies[index]
        }
        Button {
            objectName: "boldToggle"
            text: "Bold"
            checkable: true
            checked: controls.settings.subtitleBold
            onToggled: controls.settings.subtitleBold = checked
        }
    }

    RowLayout {
        spacing: 10

        RowTitle { text: "Size" }
        Slider {
            objectName: "sizeSlider"
            Layout.fillWidth: true
            Accessible.name: "Size"
            from: 24
            to: 80
            stepSize: 2
            snapMode: Slider.SnapAlways
            value: controls.settings.subtitleSize
            onMoved: controls.settings.subtitleSize = value
        }
        Label {
            objectName: "sizeLabel"
            Layout.preferredWidth: 26
            horizontalAlignment: Text.AlignRight
            text: Math.trunc(controls.settings.subtitleSize).toString()
            font.family: "DejaVu Sans Mono"
            color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.55)
        }
    }

    RowLayout {
        spacing: 10

        RowTitle { text: "Color" }
        Repeater {
            model: controls.settings.colorPresets

            AbstractButton {
                id: swatch

                required property color modelData
                required property int index

                objectName: "colorPreset" + index
                implicitWidth: 18
                implicitHeight: 18
                hoverEnabled: true
                Accessible.name: "Use this color"
                ToolTip.visible: hovered
                ToolTip.text: "Use this color"
                ToolTip.delay: 500
                background: Rectangle {
                    radius: width / 2
                    color: swatch.modelData
                    border.width: 1
                    border.color: Qt.rgba(swatch.palette.windowText.r, swatch.palette.windowText.g,
                                          swatch.palette.windowText.b, 0.35)
                }
                // Only the text colour: the edge keeps its own.
                onClicked: controls.settings.subtitleColor = modelData
            }
        }
        ColorWell {
            objectName: "customColor"
            Accessible.name: "Custom color"
            color: controls.settings.subtitleColor
            onPicked: picked => controls.settings.subtitleColor = picked
        }
    }

    RowLayout {
        spacing: 10

        RowTitle { text: "Style" }
        // A segmented picker: one button per edge style, exactly one of them down.
        Row {
            objectName: "edgeStylePicker"
            spacing: -1

            ButtonGroup { id: edgeGroup }
            Repeater {
                model: controls.edgeStyles

                Button {
                    required property var modelData

                    objectName: "edgeStyle" + modelData.label
                    text: modelData.label
                    checkable: true
                    ButtonGroup.group: edgeGroup
                    checked: controls.settings.subtitleBorderStyle === modelData.style
                    onClicked: controls.settings.subtitleBorderStyle = modelData.style
                }
            }
        }
        ColorWell {
            objectName: "edgeColor"
            Accessible.name: "Edge color"
            toolTipText: "Outline and shadow color"
            // A box has no edge to colour.
            visible: controls.settings.subtitleBorderStyle !== controls.boxStyle
            color: controls.settings.subtitleOutlineColor
            onPicked: picked => controls.settings.subtitleOutlineColor = picked
        }
    }

    CheckBox {
        objectName: "restyleStyled"
        text: "Also restyle styled (ASS) subtitles"
        hoverEnabled: true
        checked: controls.settings.subtitleOverridesStyled
        onToggled: controls.settings.subtitleOverridesStyled = checked
        ToolTip.visible: hovered
        ToolTip.text: "Styled subtitles keep their own look unless this is on."
        ToolTip.delay: 500
    }
}

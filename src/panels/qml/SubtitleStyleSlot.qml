import QtQuick
import QtQuick.Layouts
import Brontel.Panels

// Where the tracks panel shows the subtitle style controls of the settings window. Those
// controls belong to the Brontel.Settings module; until it is built into the program the slot
// stays empty, and the panel's "Reset Style" still works.
Loader {
    id: slot

    required property QtObject settings

    readonly property url controls: "qrc:/qt/qml/Brontel/Settings/SubtitleStyleControls.qml"

    Component.onCompleted: {
        if (PanelResources.exists(controls))
            setSource(controls, {"settings": settings})
    }
}

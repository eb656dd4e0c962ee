import QtQuick
import QtQuick.Layouts
import Brontel.Panels

// Where the tracks panel shows the subtitle style controls of the settings window. They belong
// to the Brontel.Settings module, which builds on this one, so they are loaded by name: once
// that module is linked in and registered (prepareSettingsQml) the slot holds them, and
// otherwise it stays empty while the panel's "Reset Style" still works.
Loader {
    id: slot

    required property QtObject settings

    readonly property url controls: "qrc:/qt/qml/Brontel/Settings/SubtitleStyleControls.qml"

    Component.onCompleted: {
        if (!PanelResources.exists(controls))
            return
        // Without the module's types registered the file does not compile; that leaves the
        // slot empty rather than failing the panel.
        const component = Qt.createComponent(controls)
        if (component.status === Component.Ready)
            setSource(controls, {"settings": settings})
    }
}

pragma Singleton
import QtQuick

// The named text styles and colours of every view over the video, in one place.
QtObject {
    // Text styles as fixed pixel sizes.
    readonly property int caption: 10
    readonly property int caption2: 10
    readonly property int callout: 12
    readonly property int headline: 13
    readonly property int title2: 17
    readonly property int title3: 15

    readonly property color primary: "#ffffff"
    readonly property color secondary: Qt.rgba(1, 1, 1, 0.55)
    readonly property color accent: "#0a84ff"

    // Digits that keep their width, for clocks and counters.
    readonly property string monospaceFamily: "DejaVu Sans Mono"
}

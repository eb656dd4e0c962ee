import QtQuick
import QtQuick.Controls.Fusion
import Brontel.Overlay

// A small slider: a thin track, filled up to the knob. The knob's centre runs from 8 points in
// at either end, which is where marks drawn along the track line up with it.
Slider {
    id: slider

    focusPolicy: Qt.NoFocus
    implicitHeight: 18
    // Half the knob's 12 points short of the track's 8-point inset.
    leftPadding: 2
    rightPadding: 2
    topPadding: 0
    bottomPadding: 0
    opacity: enabled ? 1 : 0.45

    readonly property real trackStart: 8
    readonly property real trackWidth: Math.max(width - 16, 1)

    // The fill and the knob move in whole device pixels. The timeline follows the engine in
    // steps of a fifth of a second, which along a long file is a fraction of a pixel, and every
    // change would draw the whole window again with nothing to see.
    function snapped(length) {
        const ratio = slider.Screen.devicePixelRatio > 0 ? slider.Screen.devicePixelRatio : 1
        return Math.round(length * ratio) / ratio
    }

    background: Item {
        Rectangle {
            x: slider.trackStart
            y: (slider.height - height) / 2
            width: slider.trackWidth
            height: 4
            radius: 2
            color: Qt.rgba(1, 1, 1, 0.22)

            Rectangle {
                width: slider.snapped(slider.visualPosition * parent.width)
                height: parent.height
                radius: 2
                color: Qt.rgba(1, 1, 1, 0.88)
            }
        }
    }
    handle: Rectangle {
        x: slider.leftPadding + slider.snapped(slider.visualPosition * (slider.availableWidth - width))
        y: (slider.height - height) / 2
        width: 12
        height: 12
        radius: 6
        antialiasing: true
        color: Theme.primary
        border.width: 0.5
        border.color: Qt.rgba(0, 0, 0, 0.25)
        scale: slider.pressed ? 1.15 : 1
        Behavior on scale { NumberAnimation { duration: 90 } }
    }
}

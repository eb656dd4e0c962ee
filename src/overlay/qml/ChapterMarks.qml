import QtQuick

// A tick for each chapter but the first, where that chapter starts along a track that runs
// from 8 points in at either end. Chapters at or past the end sit at the right end.
Item {
    id: marks

    property var chapters: []
    property real duration: 0

    readonly property real usableWidth: Math.max(width - 16, 1)

    Repeater {
        model: marks.duration > 0 ? marks.chapters.slice(1) : []

        delegate: Rectangle {
            required property var modelData

            x: 8 + marks.usableWidth * Math.min(modelData.time / marks.duration, 1) - width / 2
            y: (marks.height - height) / 2
            width: 2
            height: 9
            radius: 1
            color: Qt.rgba(1, 1, 1, 0.75)
        }
    }
}

import QtQuick

// Groups neighbouring glass surfaces so that they could blend within `spacing` of each other.
// Without a glass material nothing blends, so the content is shown as it is.
Item {
    property real spacing: 0

    implicitWidth: childrenRect.x + childrenRect.width
    implicitHeight: childrenRect.y + childrenRect.height
}

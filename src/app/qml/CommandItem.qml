import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A menu item that shows its command's key; the key itself is bound elsewhere.
MenuItem {
    id: item

    property string shortcutText

    // Never checkable and without a submenu: the style's check mark and arrow would only load
    // their images, which is the first image the library needs otherwise.
    indicator: null
    arrow: null

    contentItem: RowLayout {
        spacing: 24

        Label {
            Layout.fillWidth: true
            text: item.text
            color: item.palette.windowText
            opacity: item.enabled ? 1 : 0.4
        }
        Label {
            text: item.shortcutText
            color: item.palette.windowText
            opacity: item.enabled ? 0.6 : 0.3
        }
    }
}

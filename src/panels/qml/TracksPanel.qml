import QtQuick
import QtQuick.Layouts
import Brontel.Overlay

// Subtitles and audio: the tracks to choose from, their delays, an external subtitle file and
// the subtitle style. Nothing here is kept: a chosen track's check mark moves when the engine
// reports the choice and the model republishes its tracks.
PanelScroll {
    id: panel

    required property PlaybackModel playback
    required property EngineCommands engine

    readonly property bool subtitlesOff: !playback.subtitleTracks.some(track => track.isSelected)

    implicitWidth: 360
    maximumHeight: 520
    padding: 16
    spacing: 16

    PanelSection {
        objectName: "subtitles"
        title: qsTr("Subtitles")

        TrackRow {
            objectName: "subtitleOff"
            title: qsTr("Off")
            selected: panel.subtitlesOff
            onClicked: panel.engine.writeProperty("sid", "no")
        }
        Repeater {
            model: panel.playback.subtitleTracks

            TrackRow {
                required property var modelData

                objectName: "subtitle " + modelData.id
                title: modelData.name
                details: modelData.details
                selected: modelData.isSelected
                onClicked: panel.engine.writeProperty("sid", String(modelData.id))
            }
        }
        PanelButton {
            objectName: "addSubtitle"
            text: qsTr("Add Subtitle File…")
            symbol: "plus"
            Layout.topMargin: 2
            onClicked: panel.playback.presentSubtitleFilePanel()
        }
        DelayRow {
            objectName: "subtitleDelay"
            title: qsTr("Timing")
            value: panel.playback.subtitleDelay
            Layout.topMargin: 4
            onChangeRequested: seconds => panel.playback.setSubtitleDelay(seconds)
        }
    }

    PanelSection {
        objectName: "audio"
        title: qsTr("Audio")
        visible: panel.playback.audioTracks.length > 0

        Repeater {
            model: panel.playback.audioTracks

            TrackRow {
                required property var modelData

                objectName: "audio " + modelData.id
                title: modelData.name
                details: modelData.details
                selected: modelData.isSelected
                onClicked: panel.engine.writeProperty("aid", String(modelData.id))
            }
        }
        DelayRow {
            objectName: "audioDelay"
            title: qsTr("Sync")
            value: panel.playback.audioDelay
            Layout.topMargin: 4
            onChangeRequested: seconds => panel.playback.setAudioDelay(seconds)
        }
    }

    PanelSection {
        objectName: "subtitleStyle"
        title: qsTr("Subtitle Style")

        SubtitleStyleSlot {
            objectName: "subtitleStyleSlot"
            settings: panel.playback.settings
            Layout.fillWidth: true
            Layout.maximumWidth: panel.width - 2 * panel.padding
        }
        PanelButton {
            objectName: "resetStyle"
            text: qsTr("Reset Style")
            onClicked: panel.playback.settings.resetSubtitleStyle()
        }
    }
}

import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Brontel.Overlay
import Brontel.Panels

// The transport bar over the bottom of the video: volume, transport, speed and panel buttons
// above, the timeline below. Everything it shows comes from the model and the chrome state.
OverlayControl {
    id: bar

    required property PlaybackModel playback
    required property PlayerChrome chrome
    required property EngineCommands engine

    // The full-screen button; the overlay passes it on to the window controller.
    signal fullscreenToggleRequested()

    // The timeline follows the pointer during a scrub rather than the engine's position.
    // While the bar is hidden it keeps the time it last showed: every change to the timeline,
    // seen or not, makes the window draw a whole frame again, which a software rasteriser
    // pays for between the video's own frames.
    property real shownTime: 0
    Binding on shownTime {
        when: bar.visible
        value: bar.playback.isScrubbing ? bar.playback.scrubPosition : bar.playback.elapsed
        restoreMode: Binding.RestoreNone
    }
    readonly property real remainingTime: Math.max(playback.duration - shownTime, 0)
    readonly property string volumeSymbol: playback.isMuted || playback.volume === 0
                                           ? "speaker.slash.fill"
                                           : playback.volume < 34 ? "speaker.wave.1.fill"
                                           : playback.volume < 67 ? "speaker.wave.2.fill"
                                           : "speaker.wave.3.fill"
    readonly property bool showsQueueButtons: playback.queue.length >= 2
    // Both side groups get the same width, so the transport stays centred between them.
    readonly property real sideWidth: Math.max(200, volumeGroup.implicitWidth,
                                               rightGroup.implicitWidth)

    // The time under the pointer on the timeline, along the slider's track.
    readonly property real hoverTime: Math.max(0, Math.min(1,
        (timelineHover.point.position.x - scrubber.trackStart) / scrubber.trackWidth))
        * playback.duration
    onHoverTimeChanged: if (timelineHover.hovered) previews.hover(hoverTime)

    // The speed menu takes the keys while it is open.
    readonly property bool menuOpen: speedMenu.menuVisible

    // Through the model, which stores the new state at once: a second click before the
    // engine's echo sends the opposite again.
    function toggleMute() {
        playback.setMuted(!playback.isMuted)
    }

    leftPadding: 18
    rightPadding: 18
    topPadding: 12
    bottomPadding: 10

    background: GlassSurface {
        cornerRadius: 24
    }

    contentItem: ColumnLayout {
        spacing: 10

        RowLayout {
            id: controlsRow
            spacing: 14
            Layout.fillWidth: true

            // The side groups give way to their own content when the bar is narrow.
            Item {
                Layout.preferredWidth: bar.sideWidth
                Layout.maximumWidth: bar.sideWidth
                Layout.minimumWidth: volumeGroup.Layout.minimumWidth
                Layout.fillWidth: true
                Layout.fillHeight: true

                RowLayout {
                    id: volumeGroup
                    spacing: 8
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width)
                    // The mute button and the narrowest the slider gets.
                    Layout.minimumWidth: 18 + spacing + 40

                    AbstractButton {
                        id: muteButton
                        objectName: "mute"
                        focusPolicy: Qt.NoFocus
                        hoverEnabled: true
                        Layout.preferredWidth: 18
                        Layout.preferredHeight: 24
                        contentItem: SymbolIcon {
                            symbol: bar.volumeSymbol
                            size: 12
                            color: Qt.rgba(1, 1, 1, 0.92)
                            opacity: muteButton.pressed ? 0.6 : 1
                        }
                        background: Item {}
                        HelpTip {
                            text: bar.playback.isMuted ? qsTr("Unmute (M)") : qsTr("Mute (M)")
                            shown: muteButton.hovered
                        }
                        onClicked: bar.toggleMute()
                    }
                    OverlaySlider {
                        objectName: "volume"
                        from: 0
                        to: 100
                        value: bar.playback.volume
                        Layout.preferredWidth: 92
                        Layout.minimumWidth: 40
                        Layout.fillWidth: true
                        onMoved: bar.playback.setVolume(value)
                    }
                }
            }

            Item { Layout.fillWidth: true }

            RowLayout {
                spacing: 14

                IconButton {
                    objectName: "previous"
                    visible: bar.showsQueueButtons
                    symbol: "backward.end.fill"
                    help: qsTr("Previous (P)")
                    symbolSize: 13
                    enabled: bar.playback.hasPrevious
                    onClicked: bar.engine.command(["playlist-prev"])
                }
                IconButton {
                    objectName: "back"
                    symbol: "gobackward.10"
                    help: qsTr("Back 10 seconds (←)")
                    onClicked: bar.playback.seekBy(-10)
                }
                AbstractButton {
                    id: playButton
                    objectName: "playPause"
                    focusPolicy: Qt.NoFocus
                    hoverEnabled: true
                    Layout.preferredWidth: 44
                    Layout.preferredHeight: 36
                    contentItem: SymbolIcon {
                        symbol: bar.playback.isPaused ? "play.fill" : "pause.fill"
                        size: 20
                        color: Theme.primary
                        opacity: playButton.pressed ? 0.6 : 1
                    }
                    background: Item {}
                    HelpTip {
                        text: bar.playback.isPaused ? qsTr("Play (Space)") : qsTr("Pause (Space)")
                        shown: playButton.hovered
                    }
                    onClicked: bar.playback.togglePlayback()
                }
                IconButton {
                    objectName: "forward"
                    symbol: "goforward.10"
                    help: qsTr("Forward 10 seconds (→)")
                    onClicked: bar.playback.seekBy(10)
                }
                IconButton {
                    objectName: "next"
                    visible: bar.showsQueueButtons
                    symbol: "forward.end.fill"
                    help: qsTr("Next (N)")
                    symbolSize: 13
                    enabled: bar.playback.hasNext
                    onClicked: bar.engine.command(["playlist-next"])
                }
            }

            Item { Layout.fillWidth: true }

            Item {
                Layout.preferredWidth: bar.sideWidth
                Layout.maximumWidth: bar.sideWidth
                Layout.minimumWidth: rightGroup.implicitWidth
                Layout.fillWidth: true
                Layout.fillHeight: true

                RowLayout {
                    id: rightGroup
                    spacing: 8
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter

                    SpeedMenu {
                        id: speedMenu
                        objectName: "speed"
                        playback: bar.playback
                        engine: bar.engine
                    }
                    IconButton {
                        id: chaptersButton
                        objectName: "chapters"
                        visible: bar.playback.chapters.length > 0
                        symbol: "list.bullet.rectangle"
                        help: qsTr("Chapters (C)")
                        active: bar.chrome.panel === PlayerPanel.Chapters
                        onClicked: bar.chrome.toggle(PlayerPanel.Chapters)

                        PanelPopover {
                            objectName: "chaptersPopover"
                            chrome: bar.chrome
                            panel: PlayerPanel.Chapters
                            panelComponent: Component {
                                ChaptersPanel {
                                    playback: bar.playback
                                    chrome: bar.chrome
                                }
                            }
                        }
                    }
                    IconButton {
                        objectName: "tracks"
                        symbol: "captions.bubble"
                        help: qsTr("Subtitles & audio (U)")
                        active: bar.chrome.panel === PlayerPanel.Tracks
                        onClicked: bar.chrome.toggle(PlayerPanel.Tracks)

                        PanelPopover {
                            objectName: "tracksPopover"
                            chrome: bar.chrome
                            panel: PlayerPanel.Tracks
                            panelComponent: Component {
                                TracksPanel {
                                    playback: bar.playback
                                    engine: bar.engine
                                }
                            }
                        }
                    }
                    IconButton {
                        objectName: "queue"
                        symbol: "list.and.film"
                        help: qsTr("Queue (Q)")
                        active: bar.chrome.panel === PlayerPanel.Queue
                        onClicked: bar.chrome.toggle(PlayerPanel.Queue)

                        PanelPopover {
                            objectName: "queuePopover"
                            chrome: bar.chrome
                            panel: PlayerPanel.Queue
                            panelComponent: Component {
                                QueuePanel {
                                    playback: bar.playback
                                    engine: bar.engine
                                }
                            }
                        }
                    }
                    IconButton {
                        objectName: "info"
                        symbol: "info.circle"
                        help: qsTr("Playback info (I)")
                        active: bar.chrome.showsInfo
                        onClicked: bar.chrome.showsInfo = !bar.chrome.showsInfo
                    }
                    IconButton {
                        objectName: "fullscreen"
                        symbol: bar.playback.isFullscreen ? "arrow.down.right.and.arrow.up.left"
                                                          : "arrow.up.left.and.arrow.down.right"
                        help: bar.playback.isFullscreen ? qsTr("Exit full screen (F)")
                                                        : qsTr("Full screen (F)")
                        onClicked: bar.fullscreenToggleRequested()
                    }
                }
            }
        }

        RowLayout {
            id: timelineRow
            spacing: 12
            Layout.fillWidth: true

            Text {
                objectName: "elapsed"
                text: Formatters.formatClock(bar.shownTime)
                font.pixelSize: 11
                font.weight: Font.Medium
                font.family: Theme.monospaceFamily
                color: Qt.rgba(1, 1, 1, 0.75)
                horizontalAlignment: Text.AlignLeft
                Layout.preferredWidth: 54
            }
            Item {
                id: timeline
                Layout.fillWidth: true
                implicitHeight: scrubber.implicitHeight

                ChapterMarks {
                    anchors.fill: parent
                    chapters: bar.playback.chapters
                    duration: bar.playback.duration
                }
                OverlaySlider {
                    id: scrubber
                    objectName: "scrubber"
                    anchors.fill: parent
                    from: 0
                    to: Math.max(bar.playback.duration, 1)
                    enabled: bar.playback.duration > 0
                    value: bar.shownTime
                    onPressedChanged: pressed ? bar.playback.beginScrubbing()
                                              : bar.playback.endScrubbing()
                    onMoved: bar.playback.scrub(value)

                    HoverHandler {
                        id: timelineHover
                        enabled: bar.playback.duration > 0
                        onHoveredChanged: hovered ? previews.hover(bar.hoverTime)
                                                  : previews.leave()
                    }
                }
                TimelinePreviews {
                    id: previews
                    objectName: "previews"
                    source: bar.playback.lastURL
                    duration: bar.playback.duration
                }
                // Above the bar, centred on the pointer, kept within the bar's ends.
                TimelinePreview {
                    objectName: "timelinePreview"
                    previews: previews
                    time: bar.hoverTime
                    shown: timelineHover.hovered
                    x: Math.max(-66, Math.min(timeline.width + 66 - width,
                                              timelineHover.point.position.x - width / 2))
                    y: -(bar.topPadding + timelineRow.y + timeline.y) - height - 8
                }
            }
            Text {
                objectName: "remaining"
                text: "-" + Formatters.formatClock(bar.remainingTime)
                font.pixelSize: 11
                font.weight: Font.Medium
                font.family: Theme.monospaceFamily
                color: Qt.rgba(1, 1, 1, 0.75)
                horizontalAlignment: Text.AlignRight
                Layout.preferredWidth: 54
            }
        }
    }
}

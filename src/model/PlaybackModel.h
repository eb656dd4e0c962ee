#pragma once

#include "MediaRecords.h"
#include "MpvEvent.h"
#include "Observable.h"
#include "PlayerControl.h"
#include "PlayerSettings.h"
#include "ResumePositions.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class DefaultsStore;
class FilePanel;
class MpvApi;
class MpvEngine;
class MpvRenderHost;

// The observable playback state between the engine session and everything the user sees, and
// the operations the windows, panels, keys and menus invoke on it. Main thread only.
class PlaybackModel : public QObject {
    Q_OBJECT
    BRONTEL_OBSERVABLE(QString, title, setTitle, QStringLiteral("No video selected"))
    BRONTEL_OBSERVABLE(bool, isLoaded, setIsLoaded, false)
    BRONTEL_OBSERVABLE(bool, isPaused, setIsPaused, true)
    BRONTEL_OBSERVABLE(bool, isFullscreen, setIsFullscreen, false)
    BRONTEL_OBSERVABLE(double, elapsed, setElapsed, 0)
    BRONTEL_OBSERVABLE(double, duration, setDuration, 0)
    BRONTEL_OBSERVABLE(double, volume, setVolumeField, 100)
    BRONTEL_OBSERVABLE(bool, isMuted, setIsMuted, false)
    BRONTEL_OBSERVABLE(double, speed, setSpeed, 1.0)
    BRONTEL_OBSERVABLE(double, subtitleDelay, setSubtitleDelayField, 0)
    BRONTEL_OBSERVABLE(double, audioDelay, setAudioDelayField, 0)
    BRONTEL_OBSERVABLE(bool, isLooping, setIsLooping, false)
    // The file has played to its end and waits on its last frame.
    BRONTEL_OBSERVABLE(bool, hasEnded, setHasEnded, false)
    BRONTEL_OBSERVABLE(QString, status, setStatus, QStringLiteral("Open a video to begin"))
    // A null text while there is no error.
    BRONTEL_OBSERVABLE(QString, errorMessage, setErrorMessage)
    BRONTEL_OBSERVABLE(QString, videoSize, setVideoSize, placeholder)
    BRONTEL_OBSERVABLE(QString, frameRate, setFrameRate, placeholder)
    BRONTEL_OBSERVABLE(QString, codec, setCodec, placeholder)
    BRONTEL_OBSERVABLE(QString, decoder, setDecoder, placeholder)
    BRONTEL_OBSERVABLE(QString, container, setContainer, placeholder)
    BRONTEL_OBSERVABLE(QString, buffering, setBuffering, placeholder)
    BRONTEL_OBSERVABLE(qint64, decoderFrameDrops, setDecoderFrameDrops, 0)
    BRONTEL_OBSERVABLE(qint64, outputFrameDrops, setOutputFrameDrops, 0)
    BRONTEL_OBSERVABLE(DynamicRange, dynamicRange, setDynamicRange, DynamicRange::sdrRange())
    BRONTEL_OBSERVABLE(QString, output, setOutput, placeholder)
    BRONTEL_OBSERVABLE(QString, display, setDisplay, placeholder)
    BRONTEL_OBSERVABLE(QList<MediaTrack>, audioTracks, setAudioTracks)
    BRONTEL_OBSERVABLE(QList<MediaTrack>, subtitleTracks, setSubtitleTracks)
    BRONTEL_OBSERVABLE(QList<Chapter>, chapters, setChapters)
    // -1 while there is no current chapter.
    BRONTEL_OBSERVABLE(int, currentChapter, setCurrentChapter, -1)
    BRONTEL_OBSERVABLE(QList<QueueItem>, queue, setQueue)
    BRONTEL_OBSERVABLE(bool, isScrubbing, setIsScrubbing, false)
    BRONTEL_OBSERVABLE(double, scrubPosition, setScrubPosition, 0)
    BRONTEL_OBSERVABLE(QList<QUrl>, recents, setRecents)
    // Empty while the engine has reported no path.
    BRONTEL_OBSERVABLE(QUrl, lastURL, setLastURL)

    Q_PROPERTY(bool hasNext READ hasNext NOTIFY queueChanged)
    Q_PROPERTY(bool hasPrevious READ hasPrevious NOTIFY queueChanged)
    // For the views that edit the settings, the subtitle style among them.
    Q_PROPERTY(PlayerSettings* settings READ settingsObject CONSTANT)

public:
    // Seconds on a monotonic clock; tests drive their own.
    using Clock = std::function<double()>;
    using PlayerFactory = std::function<std::unique_ptr<PlayerControl>(PlaybackModel&)>;

    // What the model is built on. The defaults store and the file panel outlive the model.
    struct Environment {
        DefaultsStore* defaults = nullptr;
        // Empty for the real libmpv; tests put a seam of their own here.
        std::shared_ptr<MpvApi> api;
        MpvRenderHost* renderHost = nullptr;
        FilePanel* filePanel = nullptr;
        Clock clock;
        PlayerFactory playerFactory;
        // The directory the engine logs into; empty for the standard diagnostics directory.
        QString diagnosticsDirectory;
    };

    explicit PlaybackModel(Environment environment, QObject* parent = nullptr);
    ~PlaybackModel() override;

    static const QString placeholder;
    static const QStringList subtitleExtensions;
    static const std::array<double, 9> speedSteps;

    MpvEngine& engine() const { return *m_engine; }
    PlayerSettings& settings() const { return *m_settings; }
    PlayerSettings* settingsObject() const { return m_settings.get(); }
    PlayerControl& player();
    QString diagnosticsDirectory() const { return m_diagnosticsDirectory; }

    // The engine's event handler; public so the engine, and tests, can feed events.
    void handle(const MpvEvent& event);

    // Opening and the queue.
    Q_INVOKABLE void open(const QUrl& file, std::optional<double> startAt = std::nullopt);
    void open(const QList<QUrl>& files);
    void enqueue(const QList<QUrl>& files);
    Q_INVOKABLE void openFiles(const QList<QUrl>& files) { open(files); }
    Q_INVOKABLE void enqueueFiles(const QList<QUrl>& files) { enqueue(files); }
    Q_INVOKABLE void removeRecent(const QUrl& file);
    Q_INVOKABLE void presentOpenPanel();
    Q_INVOKABLE void presentQueuePanel();
    Q_INVOKABLE void presentSubtitleFilePanel();
    void reportPlaybackError(const QString& message);

    // Transport. Playing a file that has ended plays it again from the start.
    Q_INVOKABLE void togglePlayback();
    Q_INVOKABLE void seekBy(double seconds);
    Q_INVOKABLE void seekTo(double seconds);
    Q_INVOKABLE void beginScrubbing();
    Q_INVOKABLE void scrub(double seconds);
    Q_INVOKABLE void endScrubbing();
    Q_INVOKABLE void setVolume(double volume);
    // Stored at once, ahead of the engine's report, and written to the engine.
    Q_INVOKABLE void setMuted(bool muted);
    // Stored at once and written to the engine, as muting is.
    Q_INVOKABLE void setPlaybackSpeed(double speed);
    Q_INVOKABLE void resetSpeed();
    Q_INVOKABLE double stepSpeed(int steps);
    Q_INVOKABLE void toggleLoop();
    Q_INVOKABLE void seekToChapter(int index);
    std::optional<Chapter> stepChapter(int by);
    Q_INVOKABLE QString cycleSubtitle();
    Q_INVOKABLE QString cycleAudio();
    Q_INVOKABLE void setSubtitleDelay(double seconds);
    Q_INVOKABLE void setAudioDelay(double seconds);
    bool hasNext() const;
    bool hasPrevious() const;

    // Resume. Leaving a file part-way remembers where; opening it without a start goes there.
    // Records where the current file is, as leaving it would; the quit calls this before the
    // engine goes, since no end of the file is reported then.
    void saveResumePosition();
    const ResumePositions& resumePositions() const { return m_resumePositions; }

    // Signal telemetry.
    struct ScreenHeadroom {
        double potential = 1.0;
        double current = 1.0;
    };
    void updateDisplay(std::optional<ScreenHeadroom> screen);

    // Playback restarted: a file began to play, or a seek landed.
    Q_SIGNAL void playbackRestarted();

    // Kept for the player window, which reads and writes it.
    double subtitleLift = 0;
    bool isShuttingDown = false;

    // Read-only views of internal state, for the window controller and tests.
    std::optional<QString> currentPath() const { return m_currentPath; }
    bool forcedSoftwareDecode() const { return m_forcedSoftwareDecode; }
    const QSet<QString>& softwareDecodePaths() const { return m_softwareDecodePaths; }
    QString fileOptions(const QUrl& file, std::optional<double> start) const;

Q_SIGNALS:
    // A file opened where it was left shows its first frame there.
    void resumed(double position);

private:
    // The file the engine is on, as far as resuming is concerned.
    struct ResumeSession {
        // From the file's StartFile; its EndFile must name the same entry.
        std::optional<std::int64_t> entryId;
        // The previous file's until the engine reports this one's.
        QString path;
        std::optional<double> position;
        double duration = 0;
        // Played to its end: nothing is recorded for it on leaving.
        bool ended = false;
        // Playback has begun, so a resume can be announced.
        bool hasStarted = false;
    };
    std::optional<double> resumeStart(const QString& path) const;
    void trackResume(MpvProperty property, const MpvValue& value);
    void beginResumeSession(std::int64_t entryId);
    void rememberStartedEntry();
    void endResumeSession(const MpvEvents::EndFile& end);
    void resumePlaybackRestarted();
    void announceResume();
    void finishResumeSession();

    void apply(MpvProperty property, const MpvValue& value);
    void applyTelemetry(MpvProperty property, const MpvValue& value);
    void updateStatus();
    void resetTelemetry();
    void append(const QList<QUrl>& files);
    void remember(const QUrl& file);
    void saveRecents();
    void loadRecents();
    void loadSoftwareDecodePaths();
    void handleHardwareDecodeError();
    void updateDynamicRange();
    void updateOutput();
    void refreshVideoSize();
    void refreshFrameRate(std::optional<double> fps);
    double now() const { return m_clock(); }

    // A value written to the engine and when: a delay, the volume, the speed or mute (1 or 0).
    // The engine reports every value it is given, in turn, so reports of earlier writes can
    // arrive after a later one; showing them would take the value back a step.
    struct PendingWrite {
        double value = 0;
        double at = 0;
    };
    // Writes `text` to the engine's property `name` and remembers `value` as pending.
    void writeWatched(std::optional<PendingWrite>& pending, const QString& name, double value,
                      const QString& text);
    bool acceptsReport(std::optional<PendingWrite>& pending, double reported);

    DefaultsStore& m_defaults;
    FilePanel* m_filePanel = nullptr;
    Clock m_clock;
    PlayerFactory m_playerFactory;
    QString m_diagnosticsDirectory;

    std::unique_ptr<MpvEngine> m_engine;
    std::unique_ptr<PlayerSettings> m_settings;
    std::unique_ptr<PlayerControl> m_player;

    std::optional<qint64> m_width;
    std::optional<qint64> m_height;
    std::optional<double> m_containerFps;
    std::optional<double> m_estimatedFps;
    std::optional<QString> m_gamma;
    std::optional<QString> m_colormatrix;
    std::optional<qint64> m_dolbyVisionProfile;
    std::optional<QString> m_targetGamma;
    std::optional<QString> m_targetPrimaries;
    std::optional<QString> m_currentPath;
    bool m_pathReportedForFile = false;
    bool m_rememberWhenPathReported = false;
    std::int64_t m_startedEntryId = 0;
    std::optional<PendingWrite> m_subtitleDelayWrite;
    std::optional<PendingWrite> m_audioDelayWrite;
    std::optional<PendingWrite> m_volumeWrite;
    std::optional<PendingWrite> m_speedWrite;
    std::optional<PendingWrite> m_muteWrite;
    double m_lastScrubSeek = 0;
    int m_hardwareErrorBursts = 0;
    double m_lastHardwareError = 0;
    double m_lastPlaybackRestart = 0;
    bool m_forcedSoftwareDecode = false;
    QSet<QString> m_softwareDecodePaths;
    ResumePositions m_resumePositions{m_defaults};
    ResumeSession m_resumeSession;
    // Start positions put into the engine's options, until their file has loaded.
    QHash<QString, double> m_pendingResumes;
};

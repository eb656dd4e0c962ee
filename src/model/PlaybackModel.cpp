/*
 * Turns the engine's event stream into the observable playback state. The constructor loads the
 * stored lists, attaches the event callback and starts the engine; handle() then receives each
 * event, and a property report goes first to the resume tracking and then to apply(), which stores
 * it through setters that signal only real changes. StartFile clears what belonged to the previous
 * file, and EndFile either returns to idle or reports the failure. Path, playlist and load reports
 * come in no fixed order, so m_pathReportedForFile, m_rememberWhenPathReported and
 * m_startedEntryId together decide when a file enters the recents.
 */
#include "PlaybackModel.h"

#include "DefaultsStore.h"
#include "EngineNumber.h"
#include "MpvApi.h"
#include "MpvEngine.h"
#include "PlayerSettings.h"

#include <QDir>
#include <QPointer>
#include <QStandardPaths>

#include <chrono>
#include <cmath>
#include <utility>

// The member initializers of the model copy this text, so no model may be built during static
// initialization in another source file, where the order is unspecified.
const QString PlaybackModel::placeholder = QStringLiteral("\u2014");

namespace {

// Monotonic, so a change of the system time does not upset the difference between two readings.
// Only differences mean anything, as the epoch is arbitrary.
double steadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

QString standardDiagnosticsDirectory()
{
    // Empty when no location can be determined; without the fallback QDir would take it as the
    // current directory.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) {
        base = QDir::tempPath();
    }
    return QDir(base).filePath(QStringLiteral("Brontel"));
}

} // namespace

// environment.defaults is dereferenced at once and must not be null, while an empty clock or api
// gets the real one. Members are initialized in the header's order, so m_defaults is bound before
// m_settings and m_resumePositions take it.
PlaybackModel::PlaybackModel(Environment environment, QObject* parent)
    : QObject(parent), m_defaults(*environment.defaults), m_filePanel(environment.filePanel),
      m_clock(environment.clock ? std::move(environment.clock) : Clock(steadySeconds)),
      m_playerFactory(std::move(environment.playerFactory)),
      m_engine(std::make_unique<MpvEngine>(environment.api ? std::move(environment.api)
                                                           : MpvApi::real())),
      m_settings(std::make_unique<PlayerSettings>(m_defaults))
{
    // Read before the engine starts, because both fileOptions() and a path report look files up in
    // this set.
    loadSoftwareDecodePaths();

    m_diagnosticsDirectory = environment.diagnosticsDirectory.isEmpty()
                                 ? standardDiagnosticsDirectory()
                                 : environment.diagnosticsDirectory;
    // Has to exist before initialize() is told to log there.
    QDir().mkpath(m_diagnosticsDirectory);

    loadRecents();

    // The callback holds only a guarded pointer, which turns null when the QObject base is
    // destroyed, so a copy of the callback that outlives the model drops its events.
    QPointer<PlaybackModel> weakSelf(this);
    m_engine->onEvent = [weakSelf](const MpvEvent& event) {
        if (weakSelf) {
            weakSelf->handle(event);
        }
    };
    m_engine->setRenderHost(environment.renderHost);
    // A failed start leaves the model alive with the error in both texts; open() then returns
    // early for as long as the engine is not running.
    if (auto error = m_engine->initialize(m_diagnosticsDirectory)) {
        setStatus(*error);
        setErrorMessage(*error);
    }

    m_settings->apply(*m_engine);
    // Queued, so the re-application sees the value the change has stored.
    connect(
        m_settings.get(), &PlayerSettings::changed, this, [this] { m_settings->apply(*m_engine); },
        Qt::QueuedConnection);
}

// Defined here because the header only forward-declares MpvEngine, and a unique_ptr needs the
// complete type to delete it.
PlaybackModel::~PlaybackModel() = default;

// Created on first use, since the factory is handed the finished model. With no factory, or one
// that returns null, a WindowlessPlayer stands in, so the reference is always valid. The factory
// must not call player() itself: m_player is still null then and the call would recurse.
PlayerControl& PlaybackModel::player()
{
    if (!m_player) {
        m_player = m_playerFactory ? m_playerFactory(*this) : nullptr;
        if (!m_player) {
            m_player = std::make_unique<WindowlessPlayer>();
        }
    }
    return *m_player;
}

// An explicit startAt wins over the remembered position, and 0 is a value here, not an absence:
// open(file, 0.0) never asks resumeStart(). Only a remembered position goes into m_pendingResumes.
void PlaybackModel::open(const QUrl& file, std::optional<double> startAt)
{
    if (!m_engine->isRunning()) {
        return;
    }
    setTitle(removeExtension(file.fileName()));
    setStatus(QStringLiteral("Opening media"));
    setErrorMessage(QString());
    player().setAwaitingVideo(true);
    // Stays false until a voConfigured report or a PlaybackRestart sets it again.
    player().setVideoReady(false);
    // The file that plays now is being left; the one opened may be where it was left.
    finishResumeSession();
    const QString path = file.toLocalFile();
    const std::optional<double> start = startAt ? startAt : resumeStart(path);
    if (start && !startAt) {
        m_pendingResumes.insert(path, *start);
    } else {
        // A position left by an earlier opening of this path does not apply to this start.
        m_pendingResumes.remove(path);
    }
    m_engine->command(
        MpvEngine::loadfileCommand(path, QStringLiteral("replace"), fileOptions(file, start)));
    // The engine keeps its pause state from one file to the next, so a file opened while paused
    // would otherwise stay paused.
    m_engine->setProperty(QStringLiteral("pause"), QStringLiteral("no"));
}

// Joins the options with commas for loadfile, giving an empty text when none apply. They hold for
// this one file, so hwdec=no does not carry over to the next in the queue.
QString PlaybackModel::fileOptions(const QUrl& file, std::optional<double> start) const
{
    QStringList options;
    if (start) {
        options << QStringLiteral("start=") + engineNumber(*start);
    }
    if (m_softwareDecodePaths.contains(file.toLocalFile())) {
        options << QStringLiteral("hwdec=no");
    }
    return options.join(u',');
}

// When the main thread is slow, a file that ends at once (sound without a sound device) has
// started, loaded and ended before any of its properties are read, and by then its path is
// gone; the queue still lists it under the id its events carry.
void PlaybackModel::rememberStartedEntry()
{
    // Called on FileLoaded and on each playlist report, so whichever comes second finds the entry.
    // Clearing the flag below keeps it to once per file.
    if (!m_rememberWhenPathReported) {
        return;
    }
    for (const QueueItem& item : m_queue) {
        // Id 0 is excluded because it equals the initial m_startedEntryId and would match before
        // any file has started.
        if (item.entryId != 0 && item.entryId == m_startedEntryId && !item.path.isEmpty()) {
            m_rememberWhenPathReported = false;
            remember(QUrl::fromLocalFile(item.path));
            return;
        }
    }
}

void PlaybackModel::handle(const MpvEvent& event)
{
    using namespace MpvEvents;
    std::visit(
        [this](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, Property>) {
                // The resume tracking sees every report, including the empty ones that apply()
                // drops.
                trackResume(e.property, e.value);
                apply(e.property, e.value);
            } else if constexpr (std::is_same_v<E, StartFile>) {
                beginResumeSession(e.entryId);
                m_startedEntryId = e.entryId;
                // m_currentPath still holds the previous file's path, because apply() ignores an
                // empty path report; this flag tells whether it belongs to the file that has just
                // started.
                m_pathReportedForFile = false;
                m_rememberWhenPathReported = false;
                resetTelemetry();
                setStatus(QStringLiteral("Opening media"));
                setBuffering(QStringLiteral("Loading"));
            } else if constexpr (std::is_same_v<E, FileLoaded>) {
                setIsLoaded(true);
                setBuffering(QStringLiteral("Ready"));
                // The engine reports no path for the file it had before, and may report a new
                // file's path only after it has loaded, or even after a quick failure has
                // ended it (a sound file without a sound device).
                if (m_currentPath) {
                    remember(QUrl::fromLocalFile(*m_currentPath));
                }
                // While the path is outstanding, a later path report or a queue item with the
                // started id adds the file.
                m_rememberWhenPathReported = !m_pathReportedForFile;
                rememberStartedEntry();
            } else if constexpr (std::is_same_v<E, PlaybackRestart>) {
                setBuffering(QStringLiteral("Ready"));
                // libmpv reports "pause" only when it changes, and it usually has not changed
                // since before the file loaded, so the status would stay "Opening media".
                updateStatus();
                m_lastPlaybackRestart = now();
                // open() marked the video as not ready, and an output that stays configured
                // between two files brings no new voConfigured report.
                player().setVideoReady(true);
                player().reveal();
                Q_EMIT playbackRestarted();
                resumePlaybackRestarted();
            } else if constexpr (std::is_same_v<E, EndFile>) {
                endResumeSession(e);
                setIsLoaded(false);
                // Also the case when another file replaces this one; the StartFile that follows
                // overwrites these idle texts.
                if (!e.error) {
                    setStatus(QStringLiteral("Ready for a video"));
                    setBuffering(placeholder);
                    return;
                }
                const QString failedTitle = m_title;
                reportPlaybackError(QStringLiteral("Could not play ") + failedTitle +
                                    QStringLiteral(": ") + *e.error);
                // With a next file the player stays open and still awaits video; only the toast
                // tells of the failure. Otherwise the wait is ended and the player is closed or
                // sent to the library.
                if (hasNext()) {
                    player().showToast(QStringLiteral("Skipped ") + failedTitle +
                                       QStringLiteral(": ") + *e.error);
                    return;
                }
                player().setAwaitingVideo(false);
                if (player().hasWindow()) {
                    player().close();
                } else {
                    player().showLibrary();
                }
            } else if constexpr (std::is_same_v<E, CommandFailed>) {
                // While a file is loaded, a failed command must not replace the status of playback
                // that goes on.
                if (!m_isLoaded) {
                    reportPlaybackError(e.message);
                }
            } else if constexpr (std::is_same_v<E, Shutdown>) {
                setIsLoaded(false);
                setStatus(QStringLiteral("Playback engine stopped"));
            } else if constexpr (std::is_same_v<E, HardwareDecodeError>) {
                handleHardwareDecodeError();
            } else if constexpr (std::is_same_v<E, RendererFailed>) {
                reportPlaybackError(e.error);
            }
        },
        event);
}

void PlaybackModel::reportPlaybackError(const QString& message)
{
    setErrorMessage(message);
    setStatus(message);
    setBuffering(QStringLiteral("Unavailable"));
}

// Clears the raw measurements along with the texts, so a width of the old file is never paired
// with a height of the new one. The track and chapter lists are left alone, as apply() replaces
// them whole with each report.
void PlaybackModel::resetTelemetry()
{
    setIsLoaded(false);
    setHasEnded(false);
    setElapsed(0);
    setDuration(0);
    setScrubPosition(0);
    setVideoSize(placeholder);
    setFrameRate(placeholder);
    setCodec(placeholder);
    setDecoder(QStringLiteral("Selecting decoder"));
    setBuffering(QStringLiteral("Loading"));
    setDecoderFrameDrops(0);
    setOutputFrameDrops(0);
    setDynamicRange(DynamicRange::sdrRange());
    setOutput(placeholder);
    setCurrentChapter(-1);
    m_width.reset();
    m_height.reset();
    m_containerFps.reset();
    m_estimatedFps.reset();
    m_gamma.reset();
    m_colormatrix.reset();
    m_dolbyVisionProfile.reset();
    m_targetGamma.reset();
    m_targetPrimaries.reset();
    m_hardwareErrorBursts = 0;
    m_lastHardwareError = 0;
}

// Does nothing until the file has loaded, which keeps "Opening media" or an error text in place.
// Buffering takes precedence over paused.
void PlaybackModel::updateStatus()
{
    if (!m_isLoaded) {
        return;
    }
    // Compares the displayed text, so it must match the word apply() passes to setBuffering().
    if (m_buffering == u"Buffering") {
        setStatus(QStringLiteral("Buffering"));
    } else if (m_isPaused) {
        setStatus(QStringLiteral("Paused"));
    } else {
        setStatus(QStringLiteral("Playing"));
    }
}

namespace {

// Properties for which apply() ignores an empty report, so their last values stay up after a file
// ends. A property not listed reaches its case even when empty: the duration, for one, then
// becomes 0.
bool isSessionProperty(MpvProperty property)
{
    switch (property) {
    case MpvProperty::width:
    case MpvProperty::height:
    case MpvProperty::containerFps:
    case MpvProperty::estimatedFps:
    case MpvProperty::videoFormat:
    case MpvProperty::hwdecCurrent:
    case MpvProperty::fileFormat:
    case MpvProperty::gamma:
    case MpvProperty::colormatrix:
    case MpvProperty::dolbyVisionProfile:
    case MpvProperty::targetGamma:
    case MpvProperty::targetPrimaries:
    case MpvProperty::path:
        return true;
    default:
        return false;
    }
}

// Hands convert each entry with its position, counted from 0. No entry is skipped, so a record's
// place in the result equals the index it was given.
template <typename Record, typename Convert>
QList<Record> records(const MpvValue& value, Convert convert)
{
    QList<Record> result;
    const auto entries = value.list();
    result.reserve(static_cast<qsizetype>(entries.size()));
    int index = 0;
    for (const MpvNodeMap* entry : entries) {
        result.append(convert(index++, *entry));
    }
    return result;
}

} // namespace

// What a missing value does depends on the case: the elapsed time and the volume keep what they
// had, the duration and the delays become 0, and pause counts as paused.
void PlaybackModel::apply(MpvProperty property, const MpvValue& value)
{
    if (value.isNone() && isSessionProperty(property)) {
        return;
    }
    switch (property) {
    case MpvProperty::mediaTitle:
        // An empty title leaves the file name that open() has set.
        if (auto* text = value.asString(); text && !text->isEmpty()) {
            setTitle(removeExtension(*text));
        }
        break;
    case MpvProperty::timePos:
        if (auto d = value.asDouble(); d && std::isfinite(*d)) {
            // Small forward steps are dropped to save change signals, while any step back is taken
            // at once. From 10.0, a report of 10.1 is ignored, but 10.25 and 9.95 are stored.
            if (std::abs(*d - m_elapsed) >= 0.2 || *d < m_elapsed) {
                setElapsed(*d);
            }
            // During a drag the scrub position belongs to the user.
            if (!m_isScrubbing) {
                setScrubPosition(m_elapsed);
            }
        }
        break;
    case MpvProperty::duration: {
        auto d = value.asDouble();
        // Missing, infinite and negative lengths all become 0, so 0 means that no length is known.
        setDuration(d && std::isfinite(*d) && *d > 0 ? *d : 0);
        break;
    }
    case MpvProperty::pause:
        setIsPaused(value.asFlag().value_or(true));
        updateStatus();
        break;
    case MpvProperty::volume:
        if (auto d = value.asDouble(); d && acceptsReport(m_volumeWrite, *d)) {
            setVolumeField(*d);
        }
        break;
    case MpvProperty::fullscreen:
        setIsFullscreen(value.asFlag().value_or(false));
        break;
    case MpvProperty::voConfigured:
        // An empty optional is not equal to true, so a missing flag counts as not configured.
        if (value.asFlag() == true) {
            player().setVideoReady(true);
            player().reveal();
        } else {
            player().setVideoReady(false);
        }
        break;
    case MpvProperty::pausedForCache:
        if (value.asFlag() == true) {
            setBuffering(QStringLiteral("Buffering"));
        } else if (m_isLoaded) {
            // Before the file has loaded, "Loading" or "Unavailable" stays.
            setBuffering(QStringLiteral("Ready"));
        }
        break;
    case MpvProperty::path:
        if (auto* text = value.asString()) {
            m_currentPath = *text;
            const QUrl url = QUrl::fromLocalFile(*text);
            setLastURL(url);
            m_forcedSoftwareDecode = m_softwareDecodePaths.contains(*text);
            m_pathReportedForFile = true;
            // A path reported before loading is not remembered here but on FileLoaded, so a file
            // that never loads stays out of the recents. The flag covers a path that arrives after
            // the file has already ended.
            if (m_isLoaded || std::exchange(m_rememberWhenPathReported, false)) {
                remember(url);
            }
        }
        break;
    case MpvProperty::trackList: {
        QList<MediaTrack> audio;
        QList<MediaTrack> subtitles;
        for (const MpvNodeMap* entry : value.list()) {
            auto track = MediaTrack::from(*entry);
            if (!track) {
                continue;
            }
            // Other kinds, such as video, go into neither list.
            if (track->kind == MediaTrack::Kind::audio) {
                audio.append(*track);
            } else if (track->kind == MediaTrack::Kind::sub) {
                subtitles.append(*track);
            }
        }
        setAudioTracks(std::move(audio));
        setSubtitleTracks(std::move(subtitles));
        break;
    }
    case MpvProperty::chapterList:
        setChapters(records<Chapter>(value, &Chapter::from));
        break;
    case MpvProperty::chapter: {
        auto n = value.asInt();
        setCurrentChapter(n && *n >= 0 ? static_cast<int>(*n) : -1);
        break;
    }
    case MpvProperty::playlist:
        setQueue(records<QueueItem>(value, &QueueItem::from));
        // Needs the queue stored just above, which it searches for the started entry.
        rememberStartedEntry();
        break;
    case MpvProperty::speed:
        if (auto d = value.asDouble(); d && acceptsReport(m_speedWrite, *d)) {
            setSpeed(*d);
        }
        break;
    case MpvProperty::mute: {
        const bool muted = value.asFlag().value_or(false);
        if (acceptsReport(m_muteWrite, muted ? 1.0 : 0.0)) {
            setIsMuted(muted);
        }
        break;
    }
    case MpvProperty::subDelay: {
        const double reported = value.asDouble().value_or(0);
        if (acceptsReport(m_subtitleDelayWrite, reported)) {
            setSubtitleDelayField(reported);
        }
        break;
    }
    case MpvProperty::audioDelay: {
        const double reported = value.asDouble().value_or(0);
        if (acceptsReport(m_audioDelayWrite, reported)) {
            setAudioDelayField(reported);
        }
        break;
    }
    case MpvProperty::loopFile: {
        auto* text = value.asString();
        // The option is "no", "inf" or a count, so both "inf" and "3" count as looping.
        setIsLooping(text && *text != u"no");
        break;
    }
    case MpvProperty::eofReached:
        setHasEnded(value.asFlag().value_or(false));
        break;
    default:
        applyTelemetry(property, value);
        break;
    }
}

/*
 * Carries out the playback controls by sending commands and property writes to the engine. Seeking
 * and play or pause need a loaded file, while volume, mute, speed and the delays update the model
 * first and then go through writeWatched. That notes the value and time of the write, and
 * acceptsReport uses the note to hold back reports of older values that would make a control jump
 * back. The chapter, track and queue methods work from the model's lists, and the stepping and
 * cycling ones return what they chose so that the caller can show it.
 */
#include "PlaybackModel.h"

#include "EngineNumber.h"
#include "MpvEngine.h"

#include <algorithm>
#include <cmath>

// Must stay in ascending order, because stepSpeed takes the first entry that is not below the
// current speed.
const std::array<double, 9> PlaybackModel::speedSteps = {0.25, 0.5,  0.75, 1.0, 1.25,
                                                         1.5,  1.75, 2.0,  3.0};

namespace {
constexpr double scrubSeekInterval = 0.08;
constexpr double speedTolerance = 0.001;
constexpr double chapterRestartThreshold = 3.0;

// Keeps repeated small steps from gathering floating-point residue: 0.1 + 0.2 becomes 0.3 again
// rather than 0.30000000000000004.
double roundToMillisecond(double seconds)
{
    return std::round(seconds * 1000.0) / 1000.0;
}
} // namespace

void PlaybackModel::togglePlayback()
{
    if (!m_isLoaded) {
        return;
    }
    if (m_hasEnded) {
        // Cleared at once, so a second press before the engine's report pauses again.
        setHasEnded(false);
        m_engine->command({QStringLiteral("seek"), engineNumber(0.0), QStringLiteral("absolute")});
        m_engine->setProperty(QStringLiteral("pause"), QStringLiteral("no"));
        return;
    }
    // The paused state is not changed here, so the next press still goes by the old state until
    // m_isPaused is updated.
    m_engine->setProperty(QStringLiteral("pause"),
                          m_isPaused ? QStringLiteral("no") : QStringLiteral("yes"));
}

void PlaybackModel::seekBy(double seconds)
{
    if (!m_isLoaded) {
        return;
    }
    m_engine->command({QStringLiteral("seek"), engineNumber(seconds), QStringLiteral("relative")});
}

void PlaybackModel::seekTo(double seconds)
{
    if (!m_isLoaded) {
        return;
    }
    // Only the lower end is clamped here. The exact seek lands on the requested time rather than
    // on a nearby keyframe, at the cost of more decoding.
    m_engine->command({QStringLiteral("seek"), engineNumber(std::max(seconds, 0.0)),
                       QStringLiteral("absolute+exact")});
}

void PlaybackModel::beginScrubbing()
{
    setScrubPosition(m_elapsed);
    setIsScrubbing(true);
}

void PlaybackModel::scrub(double seconds)
{
    setScrubPosition(seconds);
    const double time = now();
    // Dragging produces more moves than the engine can usefully seek to, so moves closer than 0.08
    // s to the last seek only update the position. Moves at 0.00, 0.05 and 0.10 s seek at the
    // first and third. Keyframe seeks keep the preview quick.
    if (time - m_lastScrubSeek > scrubSeekInterval) {
        m_lastScrubSeek = time;
        m_engine->command({QStringLiteral("seek"), engineNumber(std::max(seconds, 0.0)),
                           QStringLiteral("absolute+keyframes")});
    }
}

void PlaybackModel::endScrubbing()
{
    // The last move may have been held back by the interval and its seek was only to a keyframe,
    // so the final position is sent again as an exact seek. The elapsed time is set before the
    // scrubbing flag drops, so that the shown position does not fall back to the old one in
    // between.
    seekTo(m_scrubPosition);
    setElapsed(m_scrubPosition);
    setIsScrubbing(false);
}

void PlaybackModel::setVolume(double volume)
{
    const double clamped = std::clamp(volume, 0.0, 100.0);
    setVolumeField(clamped);
    writeWatched(m_volumeWrite, QStringLiteral("volume"), clamped, engineNumber(clamped));
    // Raising the volume also ends a mute, but setting it to zero leaves the mute as it was.
    if (m_isMuted && clamped > 0) {
        setIsMuted(false);
        writeWatched(m_muteWrite, QStringLiteral("mute"), 0, QStringLiteral("no"));
    }
}

void PlaybackModel::setMuted(bool muted)
{
    setIsMuted(muted);
    // Flags are watched as 1 and 0, so that they share the numeric comparison in acceptsReport.
    writeWatched(m_muteWrite, QStringLiteral("mute"), muted ? 1.0 : 0.0,
                 muted ? QStringLiteral("yes") : QStringLiteral("no"));
}

void PlaybackModel::setPlaybackSpeed(double speed)
{
    setSpeed(speed);
    writeWatched(m_speedWrite, QStringLiteral("speed"), speed, engineNumber(speed));
}

void PlaybackModel::resetSpeed()
{
    setPlaybackSpeed(1.0);
}

double PlaybackModel::stepSpeed(int steps)
{
    const int last = static_cast<int>(speedSteps.size()) - 1;
    int current = last;
    for (int i = 0; i < last; ++i) {
        // The tolerance lets a speed that is slightly off count as its step: 1.0004 is still 1.0,
        // so one step up gives 1.25. A speed between steps takes the next higher one as its base,
        // so 1.1 stepped down gives 1.0. Above the table the last step is the base.
        if (speedSteps[static_cast<std::size_t>(i)] >= m_speed - speedTolerance) {
            current = i;
            break;
        }
    }
    const int target = std::clamp(current + steps, 0, last);
    const double step = speedSteps[static_cast<std::size_t>(target)];
    setPlaybackSpeed(step);
    return step;
}

void PlaybackModel::toggleLoop()
{
    // Flipped before the write, which reads the new state.
    setIsLooping(!m_isLooping);
    m_engine->setProperty(QStringLiteral("loop-file"),
                          m_isLooping ? QStringLiteral("inf") : QStringLiteral("no"));
}

void PlaybackModel::seekToChapter(int index)
{
    if (index < 0 || index >= m_chapters.size()) {
        return;
    }
    setCurrentChapter(index);
    m_engine->setProperty(QStringLiteral("chapter"), QString::number(index));
}

std::optional<Chapter> PlaybackModel::stepChapter(int by)
{
    if (m_chapters.isEmpty()) {
        return std::nullopt;
    }
    const int current = m_currentChapter;
    int target = current + by;
    // Stepping back more than 3 s into a chapter restarts it. In a chapter that began at 600 s,
    // stepping back at 605 s returns to 600 s, while at 602 s it goes to the chapter before. A
    // current index of -1 skips this test, and one step forward then reaches the first chapter.
    if (by < 0 && current >= 0 && current < m_chapters.size() &&
        m_elapsed - m_chapters[current].time > chapterRestartThreshold) {
        target = current;
    }
    if (target < 0 || target >= m_chapters.size()) {
        return std::nullopt;
    }
    seekToChapter(target);
    return m_chapters[target];
}

QString PlaybackModel::cycleSubtitle()
{
    // With no track selected this stays 0, so the cycle runs from off through each track and back
    // to off.
    qsizetype next = 0;
    for (qsizetype i = 0; i < m_subtitleTracks.size(); ++i) {
        if (m_subtitleTracks[i].isSelected) {
            next = i + 1;
            break;
        }
    }
    if (next >= m_subtitleTracks.size()) {
        m_engine->setProperty(QStringLiteral("sid"), QStringLiteral("no"));
        return m_subtitleTracks.isEmpty() ? QStringLiteral("No subtitles")
                                          : QStringLiteral("Subtitles off");
    }
    const MediaTrack& track = m_subtitleTracks[next];
    m_engine->setProperty(QStringLiteral("sid"), QString::number(track.id));
    return QStringLiteral("Subtitles: ") + track.name();
}

QString PlaybackModel::cycleAudio()
{
    if (m_audioTracks.isEmpty()) {
        return QStringLiteral("No audio");
    }
    if (m_audioTracks.size() == 1) {
        return QStringLiteral("Audio: ") + m_audioTracks.first().name();
    }
    qsizetype next = 0;
    for (qsizetype i = 0; i < m_audioTracks.size(); ++i) {
        if (m_audioTracks[i].isSelected) {
            next = i + 1;
            break;
        }
    }
    // Audio has no off position, so the last track wraps to the first: with two tracks and the
    // second selected, 2 % 2 gives 0.
    const MediaTrack& track = m_audioTracks[next % m_audioTracks.size()];
    m_engine->setProperty(QStringLiteral("aid"), QString::number(track.id));
    return QStringLiteral("Audio: ") + track.name();
}

void PlaybackModel::setSubtitleDelay(double seconds)
{
    const double rounded = roundToMillisecond(seconds);
    setSubtitleDelayField(rounded);
    writeWatched(m_subtitleDelayWrite, QStringLiteral("sub-delay"), rounded, engineNumber(rounded));
}

void PlaybackModel::setAudioDelay(double seconds)
{
    const double rounded = roundToMillisecond(seconds);
    setAudioDelayField(rounded);
    writeWatched(m_audioDelayWrite, QStringLiteral("audio-delay"), rounded, engineNumber(rounded));
}

void PlaybackModel::writeWatched(std::optional<PendingWrite>& pending, const QString& name,
                                 double value, const QString& text)
{
    // Replaces an earlier pending write, so only the newest value is waited for and its window
    // starts anew.
    pending = PendingWrite{value, now()};
    m_engine->setProperty(name, text);
}

bool PlaybackModel::acceptsReport(std::optional<PendingWrite>& pending, double reported)
{
    // Seconds after a write in which reports of other values are taken for earlier writes. A
    // write the engine refused or changed is then shown as the engine has it.
    constexpr double echoWindow = 1.0;
    if (!pending) {
        return true;
    }
    // After writes of 50 and then 55, a late report of 50 is turned away and the report of 55 ends
    // the wait. Once the window has passed, the next report is accepted whatever its value.
    if (std::abs(reported - pending->value) < 1e-9 || now() - pending->at > echoWindow) {
        pending.reset();
        return true;
    }
    return false;
}

bool PlaybackModel::hasNext() const
{
    // Starts past the end, so a queue with no current item has no next one. The size is signed, so
    // an empty queue compares 0 with -1 and also gives false.
    qsizetype current = m_queue.size();
    for (qsizetype i = 0; i < m_queue.size(); ++i) {
        if (m_queue[i].isCurrent) {
            current = i;
            break;
        }
    }
    return current < m_queue.size() - 1;
}

bool PlaybackModel::hasPrevious() const
{
    for (qsizetype i = 0; i < m_queue.size(); ++i) {
        if (m_queue[i].isCurrent) {
            return i > 0;
        }
    }
    return false;
}

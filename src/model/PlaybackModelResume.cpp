#include "PlaybackModel.h"

#include "PlayerSettings.h"

#include <cmath>
#include <utility>

// Where a file was left is judged from the engine's own reports: its positions, its duration,
// and its end-of-file signals. A file that played to its end is forgotten at once and nothing
// is recorded for it afterwards, however late its last position arrives.

std::optional<double> PlaybackModel::resumeStart(const QString& path) const
{
    if (!m_settings->resumePlayback()) {
        return std::nullopt;
    }
    return m_resumePositions.position(path);
}

void PlaybackModel::beginResumeSession(std::int64_t entryId)
{
    finishResumeSession();
    m_resumeSession = ResumeSession{};
    m_resumeSession.entryId = entryId;
    // The engine reports no new path when the file is the one it had before.
    m_resumeSession.path = m_currentPath.value_or(QString());
}

void PlaybackModel::trackResume(MpvProperty property, const MpvValue& value)
{
    ResumeSession& session = m_resumeSession;
    switch (property) {
    case MpvProperty::path:
        // Values arrive as they are when delivered, so a path reported after the file's
        // start is the file's own, even when its first positions came before it.
        if (auto* text = value.asString()) {
            session.path = *text;
            announceResume();
        }
        break;
    case MpvProperty::timePos:
        if (auto d = value.asDouble(); d && std::isfinite(*d)) {
            session.position = *d;
        }
        break;
    case MpvProperty::duration:
        if (auto d = value.asDouble(); d && std::isfinite(*d) && *d > 0) {
            session.duration = *d;
        }
        break;
    case MpvProperty::eofReached:
        // With keep-open the last file stays loaded at its end, and this is the only report.
        if (auto flag = value.asFlag()) {
            session.ended = *flag;
            if (*flag && !session.path.isEmpty()) {
                m_resumePositions.forget(session.path);
            }
        }
        break;
    default:
        break;
    }
}

void PlaybackModel::resumePlaybackRestarted()
{
    m_resumeSession.hasStarted = true;
    announceResume();
}

// Once the file plays, and its path is known, which may be either way round.
void PlaybackModel::announceResume()
{
    if (!m_resumeSession.hasStarted) {
        return;
    }
    if (const auto start = m_pendingResumes.find(m_resumeSession.path);
        start != m_pendingResumes.end()) {
        const double position = *start;
        m_pendingResumes.erase(start);
        Q_EMIT resumed(position);
    }
}

void PlaybackModel::endResumeSession(const MpvEvents::EndFile& end)
{
    // The end of another entry than the one being followed says nothing about it.
    if (m_resumeSession.entryId != end.entryId) {
        return;
    }
    if (end.reachedEnd) {
        m_resumeSession.ended = true;
        if (!m_resumeSession.path.isEmpty()) {
            m_resumePositions.forget(m_resumeSession.path);
        }
    }
    // A file that failed keeps what was stored for it.
    if (end.error) {
        m_resumeSession.path.clear();
    }
    finishResumeSession();
}

void PlaybackModel::saveResumePosition()
{
    finishResumeSession();
}

void PlaybackModel::finishResumeSession()
{
    ResumeSession& session = m_resumeSession;
    const QString path = std::exchange(session.path, QString());
    const std::optional<double> position = std::exchange(session.position, std::nullopt);
    const double duration = std::exchange(session.duration, 0.0);
    const bool ended = std::exchange(session.ended, false);
    // A file that never said where it was, or how long it is, changes nothing.
    if (path.isEmpty() || ended || !position || duration <= 0) {
        return;
    }
    if (!ResumePositions::isPartWay(*position, duration)) {
        // Left near its start or its end: it starts from the beginning next time.
        m_resumePositions.forget(path);
    } else if (m_settings->resumePlayback()) {
        m_resumePositions.remember(path, *position);
    }
}

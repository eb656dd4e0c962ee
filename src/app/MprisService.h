#pragma once

#include <QDBusContext>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <optional>

class AppDelegate;
class PlaybackModel;

// The desktop's media controls (media keys, panel applets, playerctl) drive Brontel through the
// MPRIS 2 interfaces on the session bus. Every request goes through the same model operations
// and quit handshake as the keyboard. Main thread only.
class MprisService : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    static const QString serviceName;
    static const QString objectPath;
    static const QString desktopEntry;
    // The track id MPRIS reserves for "nothing is playing".
    static const QString noTrack;

    explicit MprisService(AppDelegate& delegate, QObject* parent = nullptr);
    ~MprisService() override;

    // Takes the service name on the session bus. False, and nothing served, when there is no
    // bus or the name is not ours to take.
    bool registerOnBus();

    // What the interfaces report.
    QString playbackStatus() const;
    QVariantMap metadata() const;
    QString trackId() const;
    // Microseconds, as MPRIS counts.
    qint64 position() const;
    double rate() const;
    double volume() const;
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool isLoaded() const;
    bool canSeek() const;

    // What the interfaces ask for.
    void raise();
    void quit();
    void play();
    void pause();
    void playPause();
    void stop();
    void next();
    void previous();
    void seek(qint64 offset);
    void setPosition(const QString& trackId, qint64 position);
    void setRate(double rate);
    void setVolume(double volume);
    // Only local files are opened; anything else is refused with a reason.
    std::optional<QString> openUri(const QString& uri);

    // The file an OpenUri request names, when it names a local file.
    static std::optional<QUrl> localFileUri(const QString& uri);

Q_SIGNALS:
    // Relayed by the player interface as its Seeked signal.
    void seeked(qint64 position);

private:
    void markChanged(const QStringList& names);
    void announceChanges();
    QVariantMap playerProperties() const;
    void noteRestart();

    AppDelegate& m_delegate;
    PlaybackModel& m_playback;
    bool m_registered = false;
    // Counts the files loaded, so that each gets a track id of its own.
    int m_track = 0;
    // The first restart of a file is its start, not a seek.
    bool m_startedPlaying = false;
    bool m_seekPending = false;
    QTimer m_seekTimer;
    QTimer m_announceTimer;
    QSet<QString> m_changed;
    QVariantMap m_announced;
};

/*
 * Makes the player controllable over the session bus through MPRIS. Two adaptors pass property
 * reads and calls to the service, which answers from the playback model and acts through the
 * model, its engine or the delegate. In the other direction, model signals only mark property
 * names; a zero-length timer then compares the marked values with those last announced and sends
 * the differences in one signal. Seeks take a path of their own, from a playback restart to the
 * seeked signal. Nothing reaches the bus until registerOnBus() has succeeded.
 */
#include "MprisService.h"

#include "AppDelegate.h"
#include "EngineNumber.h"
#include "MpvEngine.h"
#include "PlaybackModel.h"
#include "PlayerWindowController.h"
#include "SingleInstance.h"
#include "VideoMimeTypes.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QWindow>

#include <algorithm>
#include <cmath>

const QString MprisService::serviceName = QStringLiteral("org.mpris.MediaPlayer2.brontel");
const QString MprisService::objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString MprisService::desktopEntry = QStringLiteral("org.brontel.Brontel");
const QString MprisService::noTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

namespace {

// Sent as the first argument of PropertiesChanged, so it must match the interface name in the
// player adaptor's class info.
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
// Taking the ends as limits relies on the steps being in ascending order; setRate() clamps between
// the two.
const double minimumRate = PlaybackModel::speedSteps.front();
const double maximumRate = PlaybackModel::speedSteps.back();
// A seek's new position normally follows its restart at once; this is only the fallback.
constexpr int seekSettleMs = 250;

// MPRIS counts time in whole microseconds: 1.5 seconds become 1500000. NaN and infinity give 0,
// because llround has no defined result for them.
qint64 microseconds(double seconds)
{
    return std::isfinite(seconds) ? qint64(std::llround(seconds * 1e6)) : 0;
}

} // namespace

// org.mpris.MediaPlayer2: who the player is and what it accepts.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    // The service is both parent and target: Qt finds adaptors among the children of the
    // registered object, and deletes them with it, so the reference stays valid.
    explicit MprisRootAdaptor(MprisService& service)
        : QDBusAbstractAdaptor(&service), m_service(service)
    {
    }

    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Brontel"); }
    QString desktopEntry() const { return MprisService::desktopEntry; }
    QStringList supportedUriSchemes() const { return {QStringLiteral("file")}; }
    QStringList supportedMimeTypes() const
    {
        QStringList types;
        for (const char* type : videoMimeTypes) {
            types << QString::fromLatin1(type);
        }
        return types;
    }

public Q_SLOTS:
    void Raise() { m_service.raise(); }
    void Quit() { m_service.quit(); }

private:
    MprisService& m_service;
};

// org.mpris.MediaPlayer2.Player: the transport, the current file and its position.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ minimumRateValue)
    Q_PROPERTY(double MaximumRate READ maximumRateValue)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ isLoaded)
    Q_PROPERTY(bool CanPause READ isLoaded)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    explicit MprisPlayerAdaptor(MprisService& service)
        : QDBusAbstractAdaptor(&service), m_service(service)
    {
        // Qt relays an adaptor's own signals to the bus, so passing the service's signal on is all
        // it takes to send Seeked.
        connect(&service, &MprisService::seeked, this, &MprisPlayerAdaptor::Seeked);
    }

    QString playbackStatus() const { return m_service.playbackStatus(); }
    double rate() const { return m_service.rate(); }
    void setRate(double rate) { m_service.setRate(rate); }
    QVariantMap metadata() const { return m_service.metadata(); }
    double volume() const { return m_service.volume(); }
    void setVolume(double volume) { m_service.setVolume(volume); }
    qlonglong position() const { return m_service.position(); }
    double minimumRateValue() const { return minimumRate; }
    double maximumRateValue() const { return maximumRate; }
    bool canGoNext() const { return m_service.canGoNext(); }
    bool canGoPrevious() const { return m_service.canGoPrevious(); }
    bool isLoaded() const { return m_service.isLoaded(); }
    bool canSeek() const { return m_service.canSeek(); }
    bool canControl() const { return true; }

public Q_SLOTS:
    void Next() { m_service.next(); }
    void Previous() { m_service.previous(); }
    void Pause() { m_service.pause(); }
    void PlayPause() { m_service.playPause(); }
    void Stop() { m_service.stop(); }
    void Play() { m_service.play(); }
    void Seek(qlonglong offset) { m_service.seek(offset); }
    void SetPosition(const QDBusObjectPath& trackId, qlonglong position)
    {
        m_service.setPosition(trackId.path(), position);
    }
    // The returned refusal is dropped here, since the service has already sent it as the D-Bus
    // error reply.
    void OpenUri(const QString& uri) { m_service.openUri(uri); }

Q_SIGNALS:
    void Seeked(qlonglong position);

private:
    MprisService& m_service;
};

MprisService::MprisService(AppDelegate& delegate, QObject* parent)
    : QObject(parent), m_delegate(delegate), m_playback(delegate.playback())
{
    new MprisRootAdaptor(*this);
    new MprisPlayerAdaptor(*this);

    m_announceTimer.setSingleShot(true);
    // Fires when control returns to the event loop, after all the changes made in the same turn
    // have been marked.
    m_announceTimer.setInterval(0);
    connect(&m_announceTimer, &QTimer::timeout, this, &MprisService::announceChanges);
    m_seekTimer.setSingleShot(true);
    m_seekTimer.setInterval(seekSettleMs);
    // No elapsed report came in time, so the position known by now is announced.
    connect(&m_seekTimer, &QTimer::timeout, this, [this] {
        m_seekPending = false;
        Q_EMIT seeked(position());
    });

    PlaybackModel* model = &m_playback;
    // Ties a model signal to the properties whose value can depend on it. A property that gains a
    // new source must be added to that signal's list, or the desktop keeps the old value.
    auto watch = [this, model](auto changed, const QStringList& names) {
        connect(model, changed, this, [this, names] { markChanged(names); });
    };
    const QStringList transport{QStringLiteral("PlaybackStatus"), QStringLiteral("CanPlay"),
                                QStringLiteral("CanPause"), QStringLiteral("CanSeek")};
    watch(&PlaybackModel::isLoadedChanged, transport + QStringList{QStringLiteral("Metadata")});
    watch(&PlaybackModel::isPausedChanged, transport);
    watch(&PlaybackModel::durationChanged, {QStringLiteral("Metadata"), QStringLiteral("CanSeek")});
    watch(&PlaybackModel::titleChanged, {QStringLiteral("Metadata")});
    watch(&PlaybackModel::lastURLChanged, {QStringLiteral("Metadata")});
    watch(&PlaybackModel::speedChanged, {QStringLiteral("Rate")});
    watch(&PlaybackModel::volumeChanged, {QStringLiteral("Volume")});
    watch(&PlaybackModel::queueChanged,
          {QStringLiteral("CanGoNext"), QStringLiteral("CanGoPrevious")});

    // Each load gets a new number, so the same file opened twice has two track ids. This runs
    // after the Metadata mark set above for the same signal, yet the announcement is deferred and
    // so already reads the new id.
    connect(model, &PlaybackModel::isLoadedChanged, this, [this] {
        if (m_playback.isLoaded()) {
            ++m_track;
            m_startedPlaying = false;
        }
    });
    connect(model, &PlaybackModel::playbackRestarted, this, &MprisService::noteRestart);
    // A seek's report carries the position it landed on, which may arrive just after.
    connect(model, &PlaybackModel::elapsedChanged, this, [this] {
        if (m_seekPending) {
            m_seekTimer.stop();
            m_seekPending = false;
            Q_EMIT seeked(position());
        }
    });
    // The baseline for announceChanges(): only what differs from these values is sent later.
    m_announced = playerProperties();
}

MprisService::~MprisService()
{
    if (m_registered) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(objectPath);
        bus.unregisterService(serviceName);
    }
}

// Returns false with nothing left registered when no bus is expected or connected, or when either
// registration fails. The object comes before the name, so a client that sees the name appear
// finds the object already there.
bool MprisService::registerOnBus()
{
    if (!SingleInstance::sessionBusExpected()) {
        return false;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    // With the default options Qt exports only the adaptors, not the service's own methods and
    // signals.
    if (!bus.registerObject(objectPath, this)) {
        return false;
    }
    if (!bus.registerService(serviceName)) {
        bus.unregisterObject(objectPath);
        return false;
    }
    // From here on announceChanges() sends, and the destructor has something to take back.
    m_registered = true;
    return true;
}

QString MprisService::playbackStatus() const
{
    if (!m_playback.isLoaded()) {
        return QStringLiteral("Stopped");
    }
    return m_playback.isPaused() ? QStringLiteral("Paused") : QStringLiteral("Playing");
}

// With m_track at 3 the path ends in "/Track/3". setPosition() compares a caller's id with this
// one to recognise requests about an earlier load.
QString MprisService::trackId() const
{
    if (!m_playback.isLoaded()) {
        return noTrack;
    }
    return QStringLiteral("/org/brontel/Brontel/Track/") + QString::number(m_track);
}

QVariantMap MprisService::metadata() const
{
    // The id is wrapped as an object path because MPRIS wants that D-Bus type, not a string. With
    // nothing loaded the map holds this entry alone, with the noTrack path.
    QVariantMap map{
        {QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackId()))}};
    if (!m_playback.isLoaded()) {
        return map;
    }
    map.insert(QStringLiteral("xesam:title"), m_playback.title());
    // A length of 0 would read as a real length, so the entry is left out until the duration is
    // known.
    if (m_playback.duration() > 0) {
        map.insert(QStringLiteral("mpris:length"), qlonglong(microseconds(m_playback.duration())));
    }
    if (!m_playback.lastURL().isEmpty()) {
        map.insert(QStringLiteral("xesam:url"), m_playback.lastURL().toString(QUrl::FullyEncoded));
    }
    return map;
}

qint64 MprisService::position() const
{
    // An elapsed time below zero is reported as 0.
    return m_playback.isLoaded() ? microseconds(std::max(m_playback.elapsed(), 0.0)) : 0;
}

double MprisService::rate() const
{
    return m_playback.speed();
}

double MprisService::volume() const
{
    // The model counts in percent, MPRIS takes 1.0 as full volume: 50 becomes 0.5.
    return m_playback.volume() / 100.0;
}

bool MprisService::canGoNext() const
{
    return m_playback.hasNext();
}

bool MprisService::canGoPrevious() const
{
    return m_playback.hasPrevious();
}

bool MprisService::isLoaded() const
{
    return m_playback.isLoaded();
}

bool MprisService::canSeek() const
{
    return m_playback.isLoaded() && m_playback.duration() > 0;
}

void MprisService::raise()
{
    // The model knows the player only through its interface. With another implementation, or with
    // no window open, the library window is shown instead.
    auto* player = dynamic_cast<PlayerWindowController*>(&m_playback.player());
    if (QWindow* window = player ? player->window() : nullptr) {
        if (window->windowStates() & Qt::WindowMinimized) {
            // Clears only the minimized bit, so a maximized or full-screen window comes back as it
            // was.
            window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
        }
        window->raise();
        window->requestActivate();
        return;
    }
    m_delegate.showLibraryWindow();
}

void MprisService::quit()
{
    // Not at once: the bus is still waiting for this call's reply.
    QTimer::singleShot(0, &m_delegate, &AppDelegate::requestTermination);
}

// The model offers a toggle, so the state is checked first; otherwise Play during playback would
// pause. pause() mirrors this.
void MprisService::play()
{
    if (m_playback.isLoaded() && m_playback.isPaused()) {
        m_playback.togglePlayback();
    }
}

void MprisService::pause()
{
    if (m_playback.isLoaded() && !m_playback.isPaused()) {
        m_playback.togglePlayback();
    }
}

void MprisService::playPause()
{
    m_playback.togglePlayback();
}

// As the Escape key does: the player closes and the library comes back.
void MprisService::stop()
{
    if (m_playback.player().hasWindow()) {
        m_playback.player().close();
    } else if (m_playback.isLoaded()) {
        // Loaded with no player window: there is nothing to close, so the engine is told to stop
        // directly.
        m_playback.engine().command({QStringLiteral("stop")});
    }
}

void MprisService::next()
{
    // At the end of the queue the call does nothing; previous() does the same at its start.
    if (m_playback.hasNext()) {
        m_playback.engine().command({QStringLiteral("playlist-next")});
    }
}

void MprisService::previous()
{
    if (m_playback.hasPrevious()) {
        m_playback.engine().command({QStringLiteral("playlist-prev")});
    }
}

// The offset is relative and may be negative: -5000000 goes back five seconds.
void MprisService::seek(qint64 offset)
{
    if (canSeek()) {
        m_playback.seekBy(double(offset) / 1e6);
    }
}

// A position outside the file is ignored, not clamped; one equal to the duration still counts as
// inside.
void MprisService::setPosition(const QString& track, qint64 position)
{
    // A request about a track that is no longer current is stale.
    if (!canSeek() || track != trackId() || position < 0 ||
        position > microseconds(m_playback.duration())) {
        return;
    }
    m_playback.seekTo(double(position) / 1e6);
}

void MprisService::setRate(double rate)
{
    // Must come before the clamp, which would let NaN through to the engine.
    if (!std::isfinite(rate)) {
        return;
    }
    // MPRIS treats a rate of 0 as a pause; negative rates are handled alike. The speed itself
    // stays as it was.
    if (rate <= 0) {
        pause();
        return;
    }
    // A rate beyond the limits is set to the nearer one. The new Rate is announced when the model
    // reports its speed changed.
    m_playback.engine().setProperty(QStringLiteral("speed"),
                                    engineNumber(std::clamp(rate, minimumRate, maximumRate)));
}

void MprisService::setVolume(double volume)
{
    if (std::isfinite(volume)) {
        // The inverse of volume(): 0.5 becomes 50.
        m_playback.setVolume(volume * 100.0);
    }
}

// Gives nothing unless the text has the file scheme and SingleInstance accepts it. A bare path
// such as "/videos/a.mkv" has no scheme and is turned down at the first check.
std::optional<QUrl> MprisService::localFileUri(const QString& uri)
{
    if (QUrl(uri).scheme().compare(u"file", Qt::CaseInsensitive) != 0) {
        return std::nullopt;
    }
    const QList<QUrl> accepted = SingleInstance::acceptedFiles({uri});
    if (accepted.isEmpty()) {
        return std::nullopt;
    }
    return accepted.first();
}

// An empty result means the file went to the delegate; otherwise the result is the reason for the
// refusal.
std::optional<QString> MprisService::openUri(const QString& uri)
{
    const auto file = localFileUri(uri);
    if (!file) {
        const QString refusal = QStringLiteral("Brontel opens local files only");
        // Calls reach an adaptor with its object's context.
        if (calledFromDBus()) {
            sendErrorReply(QDBusError::NotSupported, refusal);
        }
        return refusal;
    }
    m_delegate.openURLs({*file});
    return std::nullopt;
}

// The first restart after a load is playback starting and is not reported as a seek; the later
// ones are.
void MprisService::noteRestart()
{
    if (!m_startedPlaying) {
        m_startedPlaying = true;
        return;
    }
    // The next elapsed report or the timer, whichever comes first, emits the position and clears
    // this. Another restart before that begins the wait anew.
    m_seekPending = true;
    m_seekTimer.start();
}

void MprisService::markChanged(const QStringList& names)
{
    for (const QString& name : names) {
        m_changed.insert(name);
    }
    // Several fields change in one engine report; the desktop hears of them once.
    m_announceTimer.start();
}

// Position is left out because MPRIS does not announce it through PropertiesChanged; clients
// follow Seeked and the rate. A name passed to markChanged() but absent here is never sent, as
// both sides of the comparison are then invalid.
QVariantMap MprisService::playerProperties() const
{
    return {
        {QStringLiteral("PlaybackStatus"), playbackStatus()},
        {QStringLiteral("Metadata"), metadata()},
        {QStringLiteral("Rate"), rate()},
        {QStringLiteral("Volume"), volume()},
        {QStringLiteral("CanGoNext"), canGoNext()},
        {QStringLiteral("CanGoPrevious"), canGoPrevious()},
        {QStringLiteral("CanPlay"), isLoaded()},
        {QStringLiteral("CanPause"), isLoaded()},
        {QStringLiteral("CanSeek"), canSeek()},
    };
}

// Marks are only hints, the values decide: a pause undone within the same turn sends nothing.
void MprisService::announceChanges()
{
    const QVariantMap current = playerProperties();
    QVariantMap changed;
    for (const QString& name : std::as_const(m_changed)) {
        const QVariant value = current.value(name);
        if (value != m_announced.value(name)) {
            changed.insert(name, value);
            m_announced.insert(name, value);
        }
    }
    m_changed.clear();
    // Before registration the values are still recorded above, so the first signal sent later does
    // not repeat old changes.
    if (changed.isEmpty() || !m_registered) {
        return;
    }
    QDBusMessage signal =
        QDBusMessage::createSignal(objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // The third argument lists properties named without their value; it is empty because each
    // changed value is sent along.
    signal << playerInterface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

#include "MprisService.moc"

/*
 * Asks the screensaver service for an inhibition and gives it back, following the wish set by
 * setInhibited(). The service answers a request with a cookie, which release() must send back to
 * end it. As the answer comes later, the wish, the pending request and the cookie are tracked
 * separately and compared when it arrives.
 */
#include "ScreenSaverInhibitor.h"

#include "SingleInstance.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString service = QStringLiteral("org.freedesktop.ScreenSaver");
const QString path = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString interface = QStringLiteral("org.freedesktop.ScreenSaver");

} // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(QString reason, QObject* parent)
    : QObject(parent), m_reason(std::move(reason))
{
}

ScreenSaverInhibitor::~ScreenSaverInhibitor()
{
    m_wanted = false;
    release();
}

void ScreenSaverInhibitor::setInhibited(bool inhibited)
{
    // Only a change of the wish acts, so after a failed request the next attempt comes when the
    // wish is turned off and on again.
    if (inhibited == m_wanted) {
        return;
    }
    m_wanted = inhibited;
    if (m_wanted) {
        requestInhibit();
    } else {
        release();
    }
}

void ScreenSaverInhibitor::requestInhibit()
{
    // An answer still on its way is checked against the wish when it arrives.
    if (m_cookie || m_requestPending || !SingleInstance::sessionBusExpected()) {
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Inhibit"));
    call << QCoreApplication::applicationName() << m_reason;
    m_requestPending = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                // Cleared before the error check, or one failed request would block all later
                // ones.
                m_requestPending = false;
                const QDBusPendingReply<std::uint32_t> reply = *finished;
                if (reply.isError()) {
                    return;
                }
                m_cookie = reply.value();
                // The wish was withdrawn while the request was under way, when release() had no
                // cookie to send yet.
                if (!m_wanted) {
                    release();
                }
            });
}

void ScreenSaverInhibitor::release()
{
    if (!m_cookie) {
        return;
    }
    // Taking the cookie out first means it is sent back at most once.
    const std::uint32_t cookie = *std::exchange(m_cookie, std::nullopt);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("UnInhibit"));
    call << cookie;
    bus.send(call);
}

/*
 * Shows a local file in the desktop's file manager. reveal() sends one asynchronous ShowItems
 * call, and openFolder gets the containing folder instead, either at once when the bus is not
 * connected or later when the call ends in an error, a timeout included. A URL that is not a local
 * file is ignored.
 */
#include "QtFileViewer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>

namespace {

const QString service = QStringLiteral("org.freedesktop.FileManager1");
const QString path = QStringLiteral("/org/freedesktop/FileManager1");
const QString interface = QStringLiteral("org.freedesktop.FileManager1");

} // namespace

QtFileViewer::QtFileViewer(QString connectionName, QObject* parent)
    : QObject(parent), openFolder([](const QUrl& folder) { QDesktopServices::openUrl(folder); }),
      m_connectionName(std::move(connectionName))
{
}

void QtFileViewer::reveal(const QUrl& file)
{
    if (!file.isLocalFile()) {
        return;
    }
    // Worked out before the call so both fallbacks share it: /home/a/film.mkv gives /home/a.
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath());
    QDBusConnection bus = m_connectionName.isEmpty() ? QDBusConnection::sessionBus()
                                                     : QDBusConnection(m_connectionName);
    if (!bus.isConnected()) {
        openFolder(folder);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("ShowItems"));
    // The URIs, and a startup id, which is optional.
    call << QStringList{QString::fromUtf8(file.toEncoded())} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, answerTimeoutMs), this);
    // With this object as receiver and the watcher's parent, an answer that comes after its
    // destruction is dropped.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, folder](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                if (finished->isError()) {
                    openFolder(folder);
                }
            });
}

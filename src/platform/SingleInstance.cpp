#include "SingleInstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

const QString SingleInstance::serviceName = QStringLiteral("org.brontel.Brontel");

namespace {

const QString objectPath = QStringLiteral("/org/brontel/Brontel");
const QString applicationInterface = QStringLiteral("org.freedesktop.Application");
constexpr int callTimeoutMs = 10000;
// A request is a short list of paths; anything larger is not one of ours.
constexpr qint64 maximumRequestBytes = 1 << 20;
constexpr int requestTimeoutMs = 5000;

// Local file URLs only: a host other than this machine would name someone else's file.
std::optional<QUrl> localFile(const QUrl& url)
{
    if (!url.isValid() || !url.isLocalFile()) {
        return std::nullopt;
    }
    if (!url.host().isEmpty() && url.host() != u"localhost") {
        return std::nullopt;
    }
    // Not toLocalFile(): it reads a host, "localhost" too, as the start of a network path.
    const QString path = url.path(QUrl::FullyDecoded);
    // Not QDir::isAbsolutePath, which counts a Qt resource (":/x") as absolute. An encoded NUL
    // ("%00") would cut the path short where the engine reads it as a C string, so the engine
    // would open another file than the one named.
    if (!path.startsWith(u'/') || path.contains(QChar(0))) {
        return std::nullopt;
    }
    return QUrl::fromLocalFile(QDir::cleanPath(path));
}

bool isFileUrl(const QString& text)
{
    return text.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive);
}

bool isOtherUrl(const QString& text)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(text).hasMatch();
}

// The user id of the process at the other end of a connected local socket.
std::optional<uid_t> peerUid(qintptr descriptor)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) !=
            0 ||
        length != sizeof credentials) {
        return std::nullopt;
    }
    return credentials.uid;
}

bool isSameUser(const QLocalSocket& socket)
{
    return peerUid(socket.socketDescriptor()) == geteuid();
}

// The address of the bus socket in the runtime directory, as libdbus reads addresses.
QByteArray runtimeBusAddress(const QString& directory)
{
    return "unix:path=" + QUrl::toPercentEncoding(directory + QStringLiteral("/bus"), "/*", "~");
}

} // namespace

// org.freedesktop.Application on the session bus, answered by the running instance.
class ApplicationBusObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit ApplicationBusObject(SingleInstance& owner) : m_owner(owner) {}

public Q_SLOTS:
    Q_SCRIPTABLE void Activate(const QVariantMap&) { m_owner.deliver({}); }
    Q_SCRIPTABLE void Open(const QStringList& uris, const QVariantMap&)
    {
        if (!uris.isEmpty()) {
            m_owner.deliver(uris);
        }
    }
    Q_SCRIPTABLE void ActivateAction(const QString&, const QVariantList&, const QVariantMap&) {}

private:
    SingleInstance& m_owner;
};

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance()
{
    if (m_busObject) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(objectPath);
        bus.unregisterService(serviceName);
    }
}

std::optional<QUrl> SingleInstance::fileFromArgument(const QString& argument,
                                                     const QString& workingDirectory)
{
    if (argument.isEmpty() || argument.startsWith(u'-') || argument.contains(QChar(0))) {
        return std::nullopt;
    }
    if (isFileUrl(argument)) {
        return localFile(QUrl(argument, QUrl::StrictMode));
    }
    // A colon alone does not make a URL: "Part 1: Arrival.mkv" is a file name.
    if (isOtherUrl(argument)) {
        return std::nullopt;
    }
    // Joined by hand: QDir takes a name that begins with ":" for a Qt resource and leaves it
    // relative.
    const QString path = argument.startsWith(u'/') ? argument : workingDirectory + u'/' + argument;
    return QUrl::fromLocalFile(QDir::cleanPath(path));
}

QList<QUrl> SingleInstance::filesFromArguments(const QStringList& arguments,
                                               const QString& workingDirectory)
{
    QList<QUrl> files;
    for (const QString& argument : arguments) {
        if (auto file = fileFromArgument(argument, workingDirectory)) {
            files << *file;
        }
    }
    return files;
}

SingleInstance::LaunchRequest SingleInstance::launchRequest(const QStringList& arguments,
                                                            const QString& workingDirectory)
{
    LaunchRequest request;
    const auto path = std::find_if(arguments.begin(), arguments.end(), [](const QString& argument) {
        return !argument.startsWith(u'-');
    });
    if (path != arguments.end()) {
        // A URL other than file: names no file.
        if (auto file = fileFromArgument(*path, workingDirectory)) {
            request.path = file->toLocalFile();
        }
    }
    const QString startPrefix = QStringLiteral("--start=");
    const auto start =
        std::find_if(arguments.begin(), arguments.end(),
                     [&](const QString& argument) { return argument.startsWith(startPrefix); });
    if (start != arguments.end()) {
        bool ok = false;
        const double seconds = start->mid(startPrefix.size()).toDouble(&ok);
        if (ok && std::isfinite(seconds)) {
            request.start = seconds;
        }
    }
    return request;
}

QList<QUrl> SingleInstance::acceptedFiles(const QStringList& entries)
{
    QList<QUrl> files;
    for (const QString& entry : entries) {
        if (entry.contains(QChar(0))) {
            continue;
        }
        std::optional<QUrl> file;
        if (entry.startsWith(u'/')) {
            file = QUrl::fromLocalFile(QDir::cleanPath(entry));
        } else if (isFileUrl(entry)) {
            file = localFile(QUrl(entry, QUrl::StrictMode));
        }
        if (file) {
            files << *file;
        }
    }
    return files;
}

QString SingleInstance::socketPath()
{
    // Only the user's own runtime directory: a shared one such as /tmp would let another
    // user take the name first.
    const QString directory = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (directory.isEmpty() || !QDir::isAbsolutePath(directory)) {
        return {};
    }
    struct stat info {};
    if (stat(QFile::encodeName(directory).constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != geteuid()) {
        return {};
    }
    return QDir(directory).filePath(serviceName + QStringLiteral(".socket"));
}

bool SingleInstance::sessionBusExpected()
{
    const QString directory = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // The runtime directory's socket, named by address, is only a bus where the socket is.
    if (!address.isEmpty() && address != runtimeBusAddress(directory)) {
        return true;
    }
    struct stat info {};
    return !directory.isEmpty() &&
           stat(QFile::encodeName(directory + QStringLiteral("/bus")).constData(), &info) == 0 &&
           S_ISSOCK(info.st_mode);
}

void SingleInstance::preventBusAutolaunch()
{
    if (sessionBusExpected()) {
        return;
    }
    // Qt's accessibility bridge asks for the session bus whatever this program does, and
    // libdbus, given no address, forks the whole process to launch a bus through the X server:
    // a helper at every start, a bus left running where the launcher is installed, and under
    // AddressSanitizer a child that hung allocating before it ran the launcher, with Qt's bus
    // thread, and the main thread behind it, waiting for it. The runtime directory's socket,
    // which is missing, fails at once; without a runtime directory there is none to name.
    const QString directory = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!directory.startsWith(u'/')) {
        return;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", runtimeBusAddress(directory));
}

SingleInstance::Role SingleInstance::claim(const QList<QUrl>& files)
{
    if (auto role = claimOnBus(files)) {
        return *role;
    }
    return claimOnSocket(files);
}

std::optional<SingleInstance::Role> SingleInstance::claimOnBus(const QList<QUrl>& files)
{
    if (!sessionBusExpected()) {
        return std::nullopt;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return std::nullopt;
    }
    if (bus.registerService(serviceName)) {
        auto object = std::make_unique<ApplicationBusObject>(*this);
        if (bus.registerObject(objectPath, applicationInterface, object.get(),
                               QDBusConnection::ExportScriptableSlots)) {
            m_busObject = std::move(object);
        }
        return Role::running;
    }

    QDBusMessage call;
    if (files.isEmpty()) {
        call = QDBusMessage::createMethodCall(serviceName, objectPath, applicationInterface,
                                              QStringLiteral("Activate"));
        call << QVariantMap();
    } else {
        QStringList uris;
        for (const QUrl& file : files) {
            uris << file.toString(QUrl::FullyEncoded);
        }
        call = QDBusMessage::createMethodCall(serviceName, objectPath, applicationInterface,
                                              QStringLiteral("Open"));
        call << uris << QVariantMap();
    }
    const QDBusMessage reply = bus.call(call, QDBus::Block, callTimeoutMs);
    // A holder that does not answer may be on its way out; this launch then runs by itself.
    return reply.type() == QDBusMessage::ReplyMessage ? Role::handedOver : Role::running;
}

SingleInstance::Role SingleInstance::claimOnSocket(const QList<QUrl>& files)
{
    const QString path = socketPath();
    if (path.isEmpty()) {
        return Role::running;
    }
    // Two launches at the same moment must not both find the socket missing and both listen.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.tryLock(callTimeoutMs);

    QLocalSocket socket;
    socket.connectToServer(path);
    if (socket.waitForConnected(1000)) {
        // The runtime directory is private, but the peer is checked all the same before it
        // learns which files this user opens.
        if (!isSameUser(socket)) {
            return Role::running;
        }
        QJsonArray entries;
        for (const QUrl& file : files) {
            entries.append(file.toString(QUrl::FullyEncoded));
        }
        socket.write(QJsonDocument(entries).toJson(QJsonDocument::Compact));
        socket.disconnectFromServer();
        if (socket.state() != QLocalSocket::UnconnectedState &&
            !socket.waitForDisconnected(callTimeoutMs)) {
            return Role::running;
        }
        return Role::handedOver;
    }

    // Nobody answers: whatever is left at the path belongs to an instance that has gone.
    QLocalServer::removeServer(path);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        return Role::running;
    }
    connect(server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = m_server->nextPendingConnection()) {
            receive(peer);
        }
    });
    m_server = std::move(server);
    return Role::running;
}

void SingleInstance::receive(QLocalSocket* socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!isSameUser(*socket)) {
        socket->abort();
        return;
    }
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
        buffer->append(socket->readAll());
        if (buffer->size() > maximumRequestBytes) {
            buffer->clear();
            socket->abort();
        }
    });
    // The request is complete when the peer closes its end.
    connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const QJsonDocument document = QJsonDocument::fromJson(*buffer);
        if (!document.isArray()) {
            return;
        }
        QStringList entries;
        for (const auto& value : document.array()) {
            if (value.isString()) {
                entries << value.toString();
            }
        }
        if (entries.size() == document.array().size()) {
            deliver(entries);
        }
    });
    QTimer::singleShot(requestTimeoutMs, socket, [socket] { socket->abort(); });
}

void SingleInstance::deliver(const QStringList& entries)
{
    if (entries.isEmpty()) {
        Q_EMIT reopenRequested();
        return;
    }
    const QList<QUrl> files = acceptedFiles(entries);
    if (!files.isEmpty()) {
        Q_EMIT openRequested(files);
    }
}

#include "SingleInstance.moc"

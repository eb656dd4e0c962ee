#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;
class QLockFile;

// One running Brontel per user. The first launch takes a well-known name on the session bus
// (or, without a bus, a socket in the user's private runtime directory) and receives what later
// launches hand to it; a later launch hands over its files, or a bare reopen request, and
// leaves. Main thread only.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        // This process is the one that runs; requests from later launches arrive as signals.
        running,
        // The running process has taken this launch's request; this one has nothing left to do.
        handedOver,
    };

    static const QString serviceName;

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running instance, or hands `files` (none: a reopen request) to the one that
    // already runs. When the running one cannot be reached this process runs on its own.
    Role claim(const QList<QUrl>& files);

    // A command-line argument as a local file: a path made absolute against the working
    // directory of the launch that named it, or a local file: URL. Options and other URLs are
    // not files.
    static std::optional<QUrl> fileFromArgument(const QString& argument,
                                                const QString& workingDirectory);
    static QList<QUrl> filesFromArguments(const QStringList& arguments,
                                          const QString& workingDirectory);

    // What a launch asks for: the first argument that is not an option names the file to play
    // (when it is a file), and the first "--start=" the second to start at (when it is a finite
    // number). `arguments` leaves out the program's name.
    struct LaunchRequest {
        std::optional<QString> path;
        std::optional<double> start;
    };
    static LaunchRequest launchRequest(const QStringList& arguments,
                                       const QString& workingDirectory);
    // What the running instance accepts from another launch: absolute local paths and local
    // file: URLs. Anything else is dropped.
    static QList<QUrl> acceptedFiles(const QStringList& entries);

    // The socket used where there is no session bus; empty without a usable runtime directory.
    static QString socketPath();
    // Whether a session bus can be reached at all: its address is set, or the user's runtime
    // directory holds its socket (an address naming that socket counts only where it is).
    // Without either, libdbus would try to start a bus through the X server, which fails
    // without a desktop and costs every start tens of milliseconds.
    static bool sessionBusExpected();
    // Where no session bus is expected, keeps the libraries from having libdbus launch one.
    // Runs before the application object exists.
    static void preventBusAutolaunch();

Q_SIGNALS:
    void openRequested(const QList<QUrl>& files);
    void reopenRequested();

private:
    std::optional<Role> claimOnBus(const QList<QUrl>& files);
    Role claimOnSocket(const QList<QUrl>& files);
    void receive(QLocalSocket* socket);
    void deliver(const QStringList& entries);

    friend class ApplicationBusObject;

    std::unique_ptr<QObject> m_busObject;
    std::unique_ptr<QLocalServer> m_server;
};

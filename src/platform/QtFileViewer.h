#pragma once

#include "FileViewer.h"

#include <QObject>
#include <QString>

#include <functional>

// The file viewer through the desktop's file manager interface on the session bus
// (org.freedesktop.FileManager1.ShowItems). When no file manager answers, or there is no bus,
// the folder that holds the file is opened with the desktop's handler for folders instead.
// The file's location only ever travels as a URL, never through a shell. Main thread only.
class QtFileViewer final : public QObject, public FileViewer {
    Q_OBJECT
public:
    // `connectionName` names a bus connection made with QDBusConnection; empty for the
    // session bus.
    explicit QtFileViewer(QString connectionName = {}, QObject* parent = nullptr);

    void reveal(const QUrl& file) override;

    // How long a file manager may take to answer; activating one can take a while.
    int answerTimeoutMs = 5000;
    // Opens the folder without a file manager on the bus; QDesktopServices by default.
    std::function<void(const QUrl& folder)> openFolder;

private:
    QString m_connectionName;
};

#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

// How the library names a file: its name without the extension, and its full path.
class FileNames : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // "Clip.final.mkv" gives "Clip.final".
    Q_INVOKABLE static QString displayName(const QUrl& file);
    Q_INVOKABLE static QString path(const QUrl& file);
};

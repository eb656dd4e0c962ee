#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

// What the panels ask of the program's resources: whether a view of another module is built in.
class PanelResources : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // Whether a "qrc:" file is among the program's resources.
    Q_INVOKABLE static bool exists(const QUrl& resource);
};

#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The short texts for positions, speeds and delays, the same wherever they are shown.
QString formatClock(double seconds);
QString formatSpeed(double speed);
QString formatDelay(double seconds);

// The formatters for QML: Formatters.formatClock(seconds) and so on.
class Formatters : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE static QString formatClock(double seconds) { return ::formatClock(seconds); }
    Q_INVOKABLE static QString formatSpeed(double speed) { return ::formatSpeed(speed); }
    Q_INVOKABLE static QString formatDelay(double seconds) { return ::formatDelay(seconds); }
};

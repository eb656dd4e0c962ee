#pragma once

#include "MediaRecords.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The signal badge's tag for a dynamic range: its text, empty for standard range, and whether
// it is drawn on the gold fill rather than the silver one.
class RangeTag : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE static QString text(const DynamicRange& range);
    Q_INVOKABLE static bool isGold(const DynamicRange& range);
};

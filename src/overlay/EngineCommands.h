#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class MpvEngine;

// The engine's commands and property writes for the views, which send a few of them directly.
// Both are asynchronous and fire and forget, as on the engine itself.
class EngineCommands : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The overlay hands its views the engine.")
public:
    explicit EngineCommands(MpvEngine& engine, QObject* parent = nullptr);

    Q_INVOKABLE void command(const QStringList& arguments);
    Q_INVOKABLE void writeProperty(const QString& name, const QString& value);
    // A number as the engine reads it: 1 is "1.0", a quarter "0.25".
    Q_INVOKABLE static QString number(double value);

private:
    QPointer<MpvEngine> m_engine;
};

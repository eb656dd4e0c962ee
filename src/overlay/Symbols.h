#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The symbol font. Views name their icons by symbol name ("play.fill", "xmark"); the one table
// in Symbols.cpp says which glyph of the embedded Material Icons font stands for each name.
class Symbols : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString family READ family CONSTANT)
public:
    using QObject::QObject;

    // The family of the embedded icon font, loaded on first use.
    static QString family();
    // The glyph for a symbol name, or nothing for a name the table lacks.
    static std::optional<char16_t> codepoint(const QString& name);
    static QStringList names();

    // The glyph as text; empty for no name and for an unknown one.
    Q_INVOKABLE static QString glyph(const QString& name);
};

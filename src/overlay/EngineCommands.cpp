/*
 * Passes commands and property writes on to the engine through a guarded pointer, which becomes
 * null when the engine is destroyed; later calls then do nothing.
 */
#include "EngineCommands.h"

#include "EngineNumber.h"
#include "MpvEngine.h"

EngineCommands::EngineCommands(MpvEngine& engine, QObject* parent)
    : QObject(parent), m_engine(&engine)
{
}

void EngineCommands::command(const QStringList& arguments)
{
    if (m_engine) {
        m_engine->command(arguments);
    }
}

void EngineCommands::writeProperty(const QString& name, const QString& value)
{
    if (m_engine) {
        m_engine->setProperty(name, value);
    }
}

QString EngineCommands::number(double value)
{
    return engineNumber(value);
}

#include "DefaultsStore.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>

namespace {

// QSettings reads "/" as a group separator and folds repeated or outer slashes away, so keys
// reach it with "/" (and the escape character itself) percent-encoded; the file holds them as
// given.
QString toSettingsKey(const QString& key)
{
    QString encoded = key;
    encoded.replace(u'%', QStringLiteral("%25"));
    encoded.replace(u'/', QStringLiteral("%2F"));
    return encoded;
}

QString fromSettingsKey(const QString& encoded)
{
    QString key = encoded;
    key.replace(QStringLiteral("%2F"), QStringLiteral("/"));
    key.replace(QStringLiteral("%25"), QStringLiteral("%"));
    return key;
}

// JSON has one kind of number, and Qt reads a whole one (2.0 as well as 2) as an integer;
// every value the program stores as a number is a double, so a number reads back as one.
QVariant fromJson(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Double:
        return value.toDouble();
    case QJsonValue::Array: {
        QVariantList list;
        for (const auto& item : value.toArray()) {
            list.append(fromJson(item));
        }
        return list;
    }
    case QJsonValue::Object: {
        QVariantMap map;
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            map.insert(it.key(), fromJson(it.value()));
        }
        return map;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    default:
        return value.toVariant();
    }
}

bool readJson(QIODevice& device, QSettings::SettingsMap& map)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(device.readAll(), &error);
    // A damaged file counts as empty; the next write replaces it with a valid one.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return true;
    }
    const QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        map.insert(toSettingsKey(it.key()), fromJson(it.value()));
    }
    return true;
}

bool writeJson(QIODevice& device, const QSettings::SettingsMap& map)
{
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        object.insert(fromSettingsKey(it.key()), QJsonValue::fromVariant(it.value()));
    }
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    return device.write(bytes) == bytes.size();
}

QSettings::Format jsonFormat()
{
    // QSettings writes custom formats through QSaveFile as well, so each sync replaces the file
    // by renaming a complete new one over it.
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("json"), &readJson, &writeJson);
    return format;
}

} // namespace

DefaultsStore::DefaultsStore(const QString& filePath)
    : m_settings(std::make_unique<QSettings>(filePath, jsonFormat()))
{
}

DefaultsStore::~DefaultsStore() = default;

QString DefaultsStore::standardPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Brontel/Brontel.json");
}

QString DefaultsStore::filePath() const
{
    return m_settings->fileName();
}

bool DefaultsStore::contains(const QString& key) const
{
    return m_settings->contains(toSettingsKey(key));
}

QVariant DefaultsStore::value(const QString& key) const
{
    return m_settings->value(toSettingsKey(key));
}

void DefaultsStore::setValue(const QString& key, const QVariant& value)
{
    m_settings->setValue(toSettingsKey(key), value);
    m_settings->sync();
}

void DefaultsStore::remove(const QString& key)
{
    m_settings->remove(toSettingsKey(key));
    m_settings->sync();
}

bool DefaultsStore::isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

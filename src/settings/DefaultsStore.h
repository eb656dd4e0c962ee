#pragma once

#include <QString>
#include <QVariant>

#include <memory>

class QSettings;

// The program's persisted values: one JSON file that keeps doubles, booleans, texts, arrays
// and dictionaries as they are. Every write goes to disk at once, atomically, so a crash never
// leaves a half-written file. The application creates the one store; tests give their own path.
class DefaultsStore {
public:
    explicit DefaultsStore(const QString& filePath);
    ~DefaultsStore();
    DefaultsStore(const DefaultsStore&) = delete;
    DefaultsStore& operator=(const DefaultsStore&) = delete;

    // $XDG_CONFIG_HOME/Brontel/Brontel.json
    static QString standardPath();

    QString filePath() const;
    bool contains(const QString& key) const;
    QVariant value(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);

    // Whether a stored value is a number of any kind the file may hold it as.
    static bool isNumber(const QVariant& value);

private:
    std::unique_ptr<QSettings> m_settings;
};

#pragma once

#include <QList>
#include <QString>

#include <optional>

class DefaultsStore;

// Where files were left part-way, newest first, kept in the defaults store under one key of
// its own. Loaded once; every change is written through at once. Main thread only.
class ResumePositions {
public:
    struct Entry {
        QString path;
        double position = 0;
        bool operator==(const Entry&) const = default;
    };

    static const QString key;
    static constexpr qsizetype maximumEntries = 200;
    // A file is left part-way when it is further than this from both its start and its end.
    static constexpr double margin = 10.0;

    explicit ResumePositions(DefaultsStore& defaults);

    static bool isPartWay(double position, double duration);

    std::optional<double> position(const QString& path) const;
    const QList<Entry>& entries() const { return m_entries; }

    // Puts the file first with its position, dropping the oldest beyond the limit.
    void remember(const QString& path, double position);
    void forget(const QString& path);

private:
    void save();

    DefaultsStore& m_defaults;
    QList<Entry> m_entries;
};

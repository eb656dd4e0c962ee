/*
 * Keeps the list of resume positions in memory and mirrors it to the defaults store. The
 * constructor reads the stored list once and drops what it cannot use; lookups then go to memory
 * alone. remember and forget change the list and have save write it out whole, so its order,
 * newest first, is also the stored order.
 */
#include "ResumePositions.h"

#include "DefaultsStore.h"

#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

const QString ResumePositions::key = QStringLiteral("resumePositions");

namespace {

const QString pathField = QStringLiteral("path");
const QString positionField = QStringLiteral("position");

// An entry whose path or position is missing or of the wrong kind reads as absent.
std::optional<ResumePositions::Entry> storedEntry(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    const QVariantMap map = value.toMap();
    const QVariant path = map.value(pathField);
    const QVariant position = map.value(positionField);
    if (path.typeId() != QMetaType::QString || path.toString().isEmpty() ||
        !DefaultsStore::isNumber(position)) {
        return std::nullopt;
    }
    const double seconds = position.toDouble();
    if (!std::isfinite(seconds) || seconds <= 0) {
        return std::nullopt;
    }
    return ResumePositions::Entry{path.toString(), seconds};
}

} // namespace

ResumePositions::ResumePositions(DefaultsStore& defaults) : m_defaults(defaults)
{
    const QVariant stored = defaults.value(key);
    if (stored.typeId() != QMetaType::QVariantList) {
        return;
    }
    for (const QVariant& item : stored.toList()) {
        // Counts accepted entries only, so unusable ones do not use up the limit.
        if (m_entries.size() == maximumEntries) {
            break;
        }
        const auto entry = storedEntry(item);
        // The first of two entries for one file is the newer one.
        if (entry && !position(entry->path)) {
            m_entries.append(*entry);
        }
    }
}

bool ResumePositions::isPartWay(double position, double duration)
{
    // Both bounds are strict: in a file of 100 s, 10 and 90 do not count but 10.5 does. A file of
    // 20 s or less is never part-way.
    return std::isfinite(position) && std::isfinite(duration) && position > margin &&
           position < duration - margin;
}

std::optional<double> ResumePositions::position(const QString& path) const
{
    const auto found = std::find_if(m_entries.cbegin(), m_entries.cend(),
                                    [&](const Entry& entry) { return entry.path == path; });
    if (found == m_entries.cend()) {
        return std::nullopt;
    }
    return found->position;
}

void ResumePositions::remember(const QString& path, double position)
{
    // Removing the old entry first keeps one entry per path and moves the file to the front, so
    // the resize below cuts the oldest from the tail.
    m_entries.removeIf([&](const Entry& entry) { return entry.path == path; });
    m_entries.prepend(Entry{path, position});
    if (m_entries.size() > maximumEntries) {
        m_entries.resize(maximumEntries);
    }
    save();
}

void ResumePositions::forget(const QString& path)
{
    // Writes only if something was removed, so forgetting the same file twice, at its end-of-file
    // flag and again when it ends, costs one write.
    if (m_entries.removeIf([&](const Entry& entry) { return entry.path == path; }) > 0) {
        save();
    }
}

void ResumePositions::save()
{
    QVariantList stored;
    stored.reserve(m_entries.size());
    for (const Entry& entry : m_entries) {
        stored.append(QVariantMap{{pathField, entry.path}, {positionField, entry.position}});
    }
    m_defaults.setValue(key, stored);
}

/*
 * Feeds files into the engine's playlist and keeps the stored list of recent files. Opening
 * several files replaces the playlist with the first and appends the others, and enqueueing turns
 * into opening when nothing is loaded or queued. The panels for opening and queueing end in these
 * same two paths. Each change to the recents is written to the defaults store at once, and what is
 * read back at the start is checked for its type first.
 */
#include "PlaybackModel.h"

#include "DefaultsStore.h"
#include "FilePanel.h"
#include "MpvEngine.h"

#include <QFileInfo>
#include <QPointer>

namespace {
const QString recentFilesKey = QStringLiteral("recentFiles");
constexpr qsizetype maximumRecents = 12;

// A stored value that is not an array of texts reads as empty.
std::optional<QStringList> storedTexts(const QVariant& value)
{
    // Both list types are accepted, as the store decides which one a saved QStringList comes back
    // as.
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList) {
        return std::nullopt;
    }
    QStringList texts;
    for (const QVariant& item : value.toList()) {
        // One wrong item rejects the whole value: a list of "a" and 5 gives nullopt, not just "a".
        if (item.typeId() != QMetaType::QString) {
            return std::nullopt;
        }
        texts << item.toString();
    }
    return texts;
}
} // namespace

const QStringList PlaybackModel::subtitleExtensions = {
    QStringLiteral("srt"), QStringLiteral("ass"), QStringLiteral("ssa"), QStringLiteral("vtt"),
    QStringLiteral("sub"), QStringLiteral("sup"), QStringLiteral("idx"), QStringLiteral("smi"),
};

// For a, b and c this sends a with "replace", then b and c with "append", which keeps their order.
void PlaybackModel::open(const QList<QUrl>& files)
{
    if (files.isEmpty()) {
        return;
    }
    open(files.first());
    // Appended directly: the first file is still loading, so to enqueue the player would
    // look idle and every further file would replace the one before.
    append(files.mid(1));
}

void PlaybackModel::enqueue(const QList<QUrl>& files)
{
    if (files.isEmpty()) {
        return;
    }
    // Both conditions are needed: with a queue but nothing loaded yet, a file may still be
    // opening, and open() would replace it.
    if (!m_isLoaded && m_queue.isEmpty()) {
        open(files);
        return;
    }
    append(files);
}

void PlaybackModel::append(const QList<QUrl>& files)
{
    for (const QUrl& file : files) {
        const QString path = file.toLocalFile();
        // Where a queued file was left is looked up now: the engine takes its start with it.
        const std::optional<double> start = resumeStart(path);
        if (start) {
            m_pendingResumes.insert(path, *start);
        }
        // Plain "append" does not start an idle engine, so enqueue() has to open the first file
        // itself.
        m_engine->command(
            MpvEngine::loadfileCommand(path, QStringLiteral("append"), fileOptions(file, start)));
    }
}

// Moves a known file to the front instead of listing it twice: with a, b, c, remembering c gives
// c, a, b. A thirteenth file pushes out the oldest.
void PlaybackModel::remember(const QUrl& file)
{
    QList<QUrl> updated = m_recents;
    updated.removeAll(file);
    updated.prepend(file);
    if (updated.size() > maximumRecents) {
        updated.resize(maximumRecents);
    }
    setRecents(std::move(updated));
    saveRecents();
}

void PlaybackModel::saveRecents()
{
    QStringList paths;
    paths.reserve(m_recents.size());
    for (const QUrl& url : m_recents) {
        // Stored as a plain path, which loadRecents() turns back with fromLocalFile(); a URL that
        // is not a local file would give an empty text.
        paths << url.toLocalFile();
    }
    m_defaults.setValue(recentFilesKey, paths);
}

void PlaybackModel::removeRecent(const QUrl& file)
{
    QList<QUrl> updated = m_recents;
    updated.removeAll(file);
    setRecents(std::move(updated));
    saveRecents();
}

void PlaybackModel::loadRecents()
{
    QList<QUrl> loaded;
    for (const QString& path :
         storedTexts(m_defaults.value(recentFilesKey)).value_or(QStringList())) {
        // A missing file is left out of the list but stays in the store until the next
        // saveRecents() writes the shorter list.
        if (QFileInfo::exists(path)) {
            loaded << QUrl::fromLocalFile(path);
        }
    }
    setRecents(std::move(loaded));
}

void PlaybackModel::loadSoftwareDecodePaths()
{
    const auto paths = storedTexts(m_defaults.value(QStringLiteral("softwareDecodeFiles")));
    m_softwareDecodePaths.clear();
    for (const QString& path : paths.value_or(QStringList())) {
        m_softwareDecodePaths.insert(path);
    }
}

void PlaybackModel::presentOpenPanel()
{
    if (!m_filePanel) {
        return;
    }
    // The choice may come after the model is gone, so the callback checks the guarded pointer. An
    // empty choice has no effect, because open() returns on an empty list.
    QPointer<PlaybackModel> weakSelf(this);
    m_filePanel->choose({QStringLiteral("Play"), true, {}}, this,
                        [weakSelf](const QList<QUrl>& chosen) {
                            if (weakSelf) {
                                weakSelf->open(chosen);
                            }
                        });
}

void PlaybackModel::presentQueuePanel()
{
    if (!m_filePanel) {
        return;
    }
    QPointer<PlaybackModel> weakSelf(this);
    m_filePanel->choose({QStringLiteral("Add to Queue"), true, {}}, this,
                        [weakSelf](const QList<QUrl>& chosen) {
                            if (weakSelf) {
                                weakSelf->enqueue(chosen);
                            }
                        });
}

void PlaybackModel::presentSubtitleFilePanel()
{
    if (!m_filePanel) {
        return;
    }
    QPointer<PlaybackModel> weakSelf(this);
    m_filePanel->choose({QStringLiteral("Add Subtitle"), false, subtitleExtensions}, this,
                        [weakSelf](const QList<QUrl>& chosen) {
                            // Unlike open() and enqueue(), first() must not be called on an empty
                            // list, so the check is made here. With "select" the engine switches
                            // to the added track at once.
                            if (weakSelf && !chosen.isEmpty()) {
                                weakSelf->m_engine->command({QStringLiteral("sub-add"),
                                                             chosen.first().toLocalFile(),
                                                             QStringLiteral("select")});
                            }
                        });
}

#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

// The files of one drop, in drop order. Each dropped item's file is loaded on its own, and the
// loads may finish in any order and on any thread; once the last one has finished, the files
// are handed on, on the main thread, in the order of their items, leaving out the items that
// gave none.
class FileDrop {
public:
    // Called with the item's file, or with nothing when it gives none; from any thread, once.
    using Loaded = std::function<void(std::optional<QUrl> file)>;
    using Loader = std::function<void(const QUrl& item, Loaded loaded)>;
    using Completion = std::function<void(const QList<QUrl>& files)>;

    // Starts a load for each item; the completion runs on the main thread, later, and only
    // while `context` lives. Main thread only.
    static void collect(const QList<QUrl>& items, QObject* context, const Loader& loader,
                        Completion completion);

    // Loads off the main thread, where a slow or hung mount cannot stall the window: an item
    // gives its file when it names a local file that exists, as an absolute path.
    static Loader standardLoader();
    static std::optional<QUrl> localFile(const QUrl& item);
};

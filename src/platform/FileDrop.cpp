/*
 * Turns a list of dropped items into one list of files. A shared record, kept alive by the
 * callbacks that capture it, has one slot per item; each loader's answer is queued to the
 * application object's thread, fills its slot and lowers a count. The answer that brings the count
 * to zero builds the list and calls the completion.
 */
#include "FileDrop.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

#include <memory>

namespace {

// Touched on the main thread only: the loads' answers hop there before they are stored.
struct Gathering {
    QPointer<QObject> context;
    QList<std::optional<QUrl>> loaded;
    // Answers still to come; an empty answer counts too, so a failed item cannot hold up the rest.
    qsizetype pending = 0;
    FileDrop::Completion completion;

    void finish()
    {
        if (!context) {
            return;
        }
        QList<QUrl> files;
        // Slots are in item order: answers a, none, c give the list a, c.
        for (const auto& file : loaded) {
            if (file) {
                files << *file;
            }
        }
        completion(files);
    }
};

} // namespace

void FileDrop::collect(const QList<QUrl>& items, QObject* context, const Loader& loader,
                       Completion completion)
{
    auto gathering = std::make_shared<Gathering>();
    gathering->context = context;
    gathering->loaded.resize(items.size());
    gathering->pending = items.size();
    gathering->completion = std::move(completion);
    // With no items no answer would ever bring the count to zero, so finish is queued here, still
    // after collect returns.
    if (items.isEmpty()) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [gathering] { gathering->finish(); },
            Qt::QueuedConnection);
        return;
    }
    for (qsizetype index = 0; index < items.size(); ++index) {
        loader(items[index], [gathering, index](std::optional<QUrl> file) {
            // The application object lives longer than any window that takes drops.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [gathering, index, file = std::move(file)] {
                    gathering->loaded[index] = file;
                    if (--gathering->pending == 0) {
                        gathering->finish();
                    }
                },
                Qt::QueuedConnection);
        });
    }
}

std::optional<QUrl> FileDrop::localFile(const QUrl& item)
{
    if (!item.isLocalFile()) {
        return std::nullopt;
    }
    const QFileInfo info(item.toLocalFile());
    // Folders fail isFile, so they give nothing.
    if (!info.isAbsolute() || !info.isFile()) {
        return std::nullopt;
    }
    return QUrl::fromLocalFile(info.absoluteFilePath());
}

FileDrop::Loader FileDrop::standardLoader()
{
    return [](const QUrl& item, Loaded loaded) {
        // The item is captured by copy, as the reference may be gone when the pool runs the task.
        QThreadPool::globalInstance()->start(
            [item, loaded = std::move(loaded)] { loaded(localFile(item)); });
    };
}

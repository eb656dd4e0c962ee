/*
 * A Qt Quick item that turns drag events into a highlight state and a list of dropped files.
 * Entering and leaving switch the state, moving only renews the acceptance, and a drop hands its
 * URLs to FileDrop, whose later callback emits the files.
 */
#include "FileDropArea.h"

#include <QMimeData>
#include <QPointer>

#include <algorithm>

namespace {

bool carriesFiles(const QMimeData* data)
{
    if (!data || !data->hasUrls()) {
        return false;
    }
    // One local file is enough; a mixed drag is taken too.
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.cbegin(), urls.cend(),
                       [](const QUrl& url) { return url.isLocalFile(); });
}

} // namespace

FileDropArea::FileDropArea(QQuickItem* parent) : QQuickItem(parent)
{
    // Without this flag Qt Quick delivers no drag events to the item.
    setFlag(ItemAcceptsDrops);
}

void FileDropArea::setTargeted(bool targeted)
{
    if (m_isTargeted == targeted) {
        return;
    }
    m_isTargeted = targeted;
    Q_EMIT isTargetedChanged();
}

void FileDropArea::dragEnterEvent(QDragEnterEvent* event)
{
    if (!carriesFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    setTargeted(true);
}

void FileDropArea::dragMoveEvent(QDragMoveEvent* event)
{
    if (!carriesFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void FileDropArea::dragLeaveEvent(QDragLeaveEvent* event)
{
    setTargeted(false);
    event->accept();
}

void FileDropArea::dropEvent(QDropEvent* event)
{
    // A drop ends the drag without a leave event, so the highlight is cleared here, even when the
    // drop is then ignored.
    setTargeted(false);
    const QMimeData* data = event->mimeData();
    const QList<QUrl> items = data && data->hasUrls() ? data->urls() : QList<QUrl>();
    if (items.isEmpty()) {
        event->ignore();
        return;
    }
    // Accepted before the locations have loaded; the files open once they all have.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The item may be destroyed while locations load; the guarded pointer is then null.
    QPointer<FileDropArea> self(this);
    FileDrop::collect(items, this, loader, [self](const QList<QUrl>& files) {
        if (self) {
            Q_EMIT self->filesDropped(files);
        }
    });
}

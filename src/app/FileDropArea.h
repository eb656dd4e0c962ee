#pragma once

#include "FileDrop.h"

#include <QList>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

// An area that takes drops of files: `isTargeted` while a drag that carries files is over it,
// and `filesDropped` with the dropped files in drop order once their locations have loaded,
// without the items that gave no file. Main thread only.
class FileDropArea : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isTargeted READ isTargeted NOTIFY isTargetedChanged)

public:
    explicit FileDropArea(QQuickItem* parent = nullptr);

    bool isTargeted() const { return m_isTargeted; }

    // Where the dropped items' files come from; tests give their own.
    FileDrop::Loader loader = FileDrop::standardLoader();

Q_SIGNALS:
    void isTargetedChanged();
    void filesDropped(const QList<QUrl>& files);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setTargeted(bool targeted);

    bool m_isTargeted = false;
};

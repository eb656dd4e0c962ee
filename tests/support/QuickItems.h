#pragma once

#include <QDir>
#include <QList>
#include <QQuickItem>
#include <QRectF>
#include <QString>

#include <functional>

// Looking into the visual tree of a Qt Quick view, for the suites that check QML views.
namespace testing {

// Every item below `root` in the visual tree that passes `test`, in tree order.
inline QList<QQuickItem*> findItems(QQuickItem* root, const std::function<bool(QQuickItem*)>& test)
{
    QList<QQuickItem*> found;
    const QList<QQuickItem*> children = root ? root->childItems() : QList<QQuickItem*>();
    for (QQuickItem* child : children) {
        if (test(child)) {
            found << child;
        }
        found << findItems(child, test);
    }
    return found;
}

// The first item below `root` with that object name, or null.
inline QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    return findItems(root, [&name](QQuickItem* item) { return item->objectName() == name; })
        .value(0);
}

inline QRectF sceneRect(const QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

#ifdef BRONTEL_ARTIFACTS_DIR
// Where a suite keeps the screenshot called `name`, in the build tree.
inline QString artifact(const QString& name)
{
    const QString directory = QStringLiteral(BRONTEL_ARTIFACTS_DIR);
    QDir().mkpath(directory);
    return directory + u'/' + name + QStringLiteral(".png");
}
#endif

} // namespace testing

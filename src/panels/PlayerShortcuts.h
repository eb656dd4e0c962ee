#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

// The shortcut help table: what the player's keys do, grouped as the shortcuts card and the
// settings window show it. Help text only; the keys themselves are the window controller's,
// and the two must agree.
class PlayerShortcuts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // A list of {title, items: [{keys, action}]}, in table order.
    Q_PROPERTY(QVariantList groups READ groupsForQml CONSTANT)
public:
    struct Item {
        QString keys;
        QString action;
    };
    struct Group {
        QString title;
        QList<Item> items;
    };

    using QObject::QObject;

    static const QList<Group>& groups();

private:
    static QVariantList groupsForQml();
};

#include "PanelsModule.h"
#include "PlayerShortcuts.h"
#include "TestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <functional>
#include <memory>

using namespace testing;

namespace {

QString artifact(const QString& name)
{
    const QString directory = QStringLiteral(BRONTEL_ARTIFACTS_DIR);
    QDir().mkpath(directory);
    return directory + u'/' + name + QStringLiteral(".png");
}

QList<QQuickItem*> findItems(QQuickItem* root, const std::function<bool(QQuickItem*)>& test)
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

QList<QQuickItem*> named(QQuickItem* root, const QString& name)
{
    return findItems(root, [&name](QQuickItem* item) { return item->objectName() == name; });
}

QRectF sceneRect(const QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

} // namespace

class ShortcutsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("Brontel/Panels"))); }

    // The table uses this platform's key names and nothing of the other platform's signs.
    void tableKeyNames()
    {
        QStringList titles;
        QSet<QString> keys;
        int queueLines = 0;
        for (const PlayerShortcuts::Group& group : PlayerShortcuts::groups()) {
            titles << group.title;
            for (const PlayerShortcuts::Item& item : group.items) {
                QVERIFY2(!keys.contains(item.keys), qPrintable(item.keys));
                keys << item.keys;
                for (const QChar sign : {u'⌘', u'⌥', u'⇧'}) {
                    QVERIFY2(!item.keys.contains(sign), qPrintable(item.keys));
                }
                queueLines += item.action == u"Next / previous in queue" ? 1 : 0;
            }
        }
        QCOMPARE(titles,
                 (QStringList{"Playback", "Queue & chapters", "Audio & subtitles", "Window"}));
        QCOMPARE(keys.size(), 28);
        QCOMPARE(queueLines, 2);
        for (const char* expected : {"Shift+← / Shift+→", "Alt+← / Alt+→", "Ctrl+→ / Ctrl+←",
                                     "S, Ctrl+W", "[  /  ]", "O / Ctrl+O", "Shift+N / Shift+P"}) {
            QVERIFY2(keys.contains(QString::fromUtf8(expected)), expected);
        }
    }

    // Two columns in table order, every key in its 130-point column, so that the actions of a
    // column all start at one place; a narrow list wraps actions rather than overlapping.
    void listLayout()
    {
        QQmlEngine engine;
        preparePanelsQml(engine);
        QQmlComponent component(&engine);
        component.setData("import Brontel.Panels\nShortcutsList { width: 596 }\n", QUrl());
        std::unique_ptr<QQuickItem> list(qobject_cast<QQuickItem*>(component.create()));
        QVERIFY2(list, qPrintable(component.errorString()));
        QQuickWindow window;
        window.setColor(QColor(30, 30, 34));
        window.resize(640, 560);
        list->setParentItem(window.contentItem());
        list->setPosition(QPointF(22, 22));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const auto groupsIn = [&](const char* column) {
            QStringList titles;
            for (QQuickItem* item :
                 findItems(named(list.get(), QString::fromLatin1(column))[0],
                           [](QQuickItem* i) { return i->objectName().startsWith(u"group "); })) {
                titles << item->objectName().mid(6);
            }
            return titles;
        };
        QCOMPARE(groupsIn("leftColumn"), (QStringList{"Playback", "Queue & chapters"}));
        QCOMPARE(groupsIn("rightColumn"), (QStringList{"Audio & subtitles", "Window"}));

        const QList<QQuickItem*> keys = named(list.get(), QStringLiteral("keys"));
        const QList<QQuickItem*> actions = named(list.get(), QStringLiteral("action"));
        QCOMPARE(keys.size(), 28);
        QCOMPARE(actions.size(), 28);
        QSet<int> actionStarts;
        for (int i = 0; i < keys.size(); ++i) {
            QCOMPARE(keys[i]->width(), 130.0);
            actionStarts << qRound(sceneRect(actions[i]).left());
            QVERIFY(sceneRect(actions[i]).right() <= 22 + 596 + 0.5);
        }
        QCOMPARE(actionStarts.size(), 2);
        const QRectF left = sceneRect(named(list.get(), QStringLiteral("leftColumn"))[0]);
        const QRectF right = sceneRect(named(list.get(), QStringLiteral("rightColumn"))[0]);
        QCOMPARE(left.width(), right.width());
        QCOMPARE(right.left() - left.right(), 28.0);

        QTest::qWait(100);
        window.grabWindow().save(artifact(QStringLiteral("shortcuts-list")));
    }
};

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    ShortcutsTest shortcuts;
    return runSuites(argc, argv, {&shortcuts});
}

#include "tst_panels.moc"

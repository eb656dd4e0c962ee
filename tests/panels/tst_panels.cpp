/*
 * Drives the player's shortcut table and its panels in real windows, and checks both what is drawn
 * and what reaches the engine. Items are found by `objectName` and judged by scene geometry and
 * QML properties. The first suite needs no engine; the second builds a `ModelFixture` and then a
 * `PanelWindow` over its model for each test. Setting the chrome's panel opens a view, a click
 * there ends in recorded commands or property writes, and the engine's answer comes back through
 * the model later. So recorded writes are compared directly after a click, while what depends on
 * the engine's answer is awaited with the `QTRY` macros.
 */
#include "ModelFixture.h"
#include "MpvEngine.h"
#include "PanelsModule.h"
#include "PlayerChrome.h"
#include "PlayerOverlayView.h"
#include "PlayerShortcuts.h"
#include "QuickItems.h"
#include "SettingsModule.h"
#include "TestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QPointer>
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

// Hidden items match too, so a test can find a row's remove button and then assert that it is not
// visible. `PanelWindow::item` is the lookup that filters on visibility.
QList<QQuickItem*> named(QQuickItem* root, const QString& name)
{
    return findItems(root, [&name](QQuickItem* item) { return item->objectName() == name; });
}

// An item's scene coordinates are those of its window, so the rounded point can go straight to
// QTest's mouse functions.
QPoint centreOf(const QQuickItem* item)
{
    return sceneRect(item).center().toPoint();
}

// Names such as "title", "remove" and "checkmark" recur in row after row, so the search has to
// start from the row in question; from the window it would return the first row's. Null when
// nothing matches.
QQuickItem* find(QQuickItem* root, const QString& name)
{
    const QList<QQuickItem*> found = named(root, name);
    return found.isEmpty() ? nullptr : found.first();
}

// The overlay over a black window, as the player shows it, with the chrome it reads.
struct PanelWindow {
    // Declared before the window, so it is constructed first and destroyed after the window and
    // its content item, which the overlay is created with.
    PlayerChrome chrome;
    QQuickWindow window;
    PlayerOverlayView* overlay = nullptr;

    explicit PanelWindow(PlaybackModel& model)
    {
        window.setColor(Qt::black);
        // Later checks rest on this size: the shortcuts card has to be centred at 1200 / 2 = 600
        // and to end no lower than 760 - 20 = 740.
        window.setGeometry(QRect(QPoint(40, 30), QSize(1200, 760)));
        overlay = new PlayerOverlayView(
            model, chrome, [] {}, [] {}, window.contentItem());
    }

    // False when the window is not exposed within QTest's default timeout. Clicks and grabs are
    // only meaningful once it is on screen.
    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    QQuickItem* bar() const { return overlay->view(PlayerOverlayView::View::controlBar); }
    // The content of a popover of the control bar.
    QQuickItem* panel(const char* popover) const
    {
        // The popover is handled as a plain QObject and its content read through the `contentItem`
        // property, so its C++ type does not matter here. The result is null if the control bar
        // has no popover of that name.
        auto* found = bar()->findChild<QObject*>(QString::fromLatin1(popover));
        return found ? found->property("contentItem").value<QQuickItem*>() : nullptr;
    }
    // A visible item of that name anywhere in the window, popovers included.
    QQuickItem* item(const QString& name) const
    {
        // `isVisible` also takes the item's ancestors into account, so what lies in a closed
        // popover is not found. Tests use the null result to show that a row or section is absent.
        const QList<QQuickItem*> found = findItems(window.contentItem(), [&](QQuickItem* i) {
            return i->objectName() == name && i->isVisible();
        });
        return found.isEmpty() ? nullptr : found.first();
    }
    void click(const QQuickItem* target)
    {
        QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(target));
    }
    void grab(const QString& name)
    {
        // Leaves 150 ms for the view to settle before the picture is taken. No check depends on
        // the saved file.
        QTest::qWait(150);
        window.grabWindow().save(artifact(name));
    }
};

bool checked(const QQuickItem* row)
{
    // The mark is told by its opacity, not its visibility, since an unchecked row still has the
    // item. Only full opacity counts, so a mark that is partly faded reads as unchecked. The row
    // must contain a "checkmark" item.
    return find(const_cast<QQuickItem*>(row), QStringLiteral("checkmark"))->opacity() == 1;
}

QString textOf(QQuickItem* root, const char* name)
{
    // A missing item gives an empty string, so comparing it with an expected text fails the test
    // instead of dereferencing null.
    QQuickItem* item = find(root, QString::fromLatin1(name));
    return item ? item->property("text").toString() : QString();
}

} // namespace

class ShortcutsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest drops these patterns when a test function ends, so they are set before each one. From
    // here on a matching warning fails the running test.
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
                // Each string is a whole cell, such as "S, Ctrl+W", so this catches two lines with
                // identical cells, not one key that occurs in two different cells.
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
        // As no duplicate got this far, the size of the set is also the number of lines in the
        // table, the same 28 that listLayout() expects to see drawn.
        QCOMPARE(keys.size(), 28);
        // The same action text stands beside two different key cells, so it is counted rather than
        // looked up.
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
        // `create` leaves ownership with the caller, and `setParentItem` below sets only the
        // visual parent, so this pointer is what deletes the list. It is declared after the engine
        // and therefore goes before it.
        std::unique_ptr<QQuickItem> list(qobject_cast<QQuickItem*>(component.create()));
        QVERIFY2(list, qPrintable(component.errorString()));
        QQuickWindow window;
        window.setColor(QColor(30, 30, 34));
        // The list's 596 points with a margin of 22 on either side make 640.
        window.resize(640, 560);
        list->setParentItem(window.contentItem());
        list->setPosition(QPointF(22, 22));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // A group's item is named "group " followed by its title; cutting the first 6 characters
        // turns "group Playback" into "Playback". The column itself must exist, as its first match
        // is used unchecked.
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
        // Left edges rounded to whole points. If the actions of each column line up, 28 of them
        // leave just two distinct values.
        QSet<int> actionStarts;
        for (int i = 0; i < keys.size(); ++i) {
            QCOMPARE(keys[i]->width(), 130.0);
            actionStarts << qRound(sceneRect(actions[i]).left());
            // The list starts at 22 and is 596 wide, so its right edge lies at 618; half a point
            // is allowed for rounding.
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

// The panels over a real engine playing generated clips: two audio and two subtitle tracks and
// three chapters, and a queue of three files. Screenshots go to artifacts/panels.
class PanelsTest : public QObject {
    Q_OBJECT
    TestHome home;
    // Made anew for every test. The window's overlay works on this fixture's model, so `w` has to
    // be destroyed first; cleanup() does it in that order, and so would the order of declaration.
    std::unique_ptr<ModelFixture> fixture;
    std::unique_ptr<PanelWindow> w;

    PlaybackModel& model() { return *fixture->model; }
    RecordingMpvApi& api() { return *fixture->api; }

    // Shows the window, plays the clip until it has loaded, then pauses it. Left running, a clip
    // would move on through its chapters, which start only a second apart. `togglePlayback` pauses
    // only because the clip is playing at that point. True once the model reports the pause,
    // within 10 seconds; if the window is never exposed the clip is not loaded at all.
    bool play(const QString& clip)
    {
        w = std::make_unique<PanelWindow>(model());
        if (!w->show() || !fixture->playUntilLoaded(media(clip))) {
            return false;
        }
        model().togglePlayback();
        return QTest::qWaitFor([this] { return model().isPaused(); }, 10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // As the program does once it has a settings window; the tracks panel then shows the
        // window's subtitle style controls.
        QQmlEngine engine;
        // The QML engine serves this one call and is gone before the first test runs.
        prepareSettingsQml(engine);
    }
    void init()
    {
        fixture = std::make_unique<ModelFixture>(home);
        // Set after the fixture is built, so warnings given during its construction do not count.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Brontel/(Panels|Overlay)")));
    }
    void cleanup()
    {
        w.reset();
        fixture.reset();
    }

    void tracks()
    {
        QVERIFY(play(QStringLiteral("chapters.mkv")));
        QTRY_COMPARE_WITH_TIMEOUT(model().subtitleTracks().size(), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(model().audioTracks().size(), 2, 10000);
        w->chrome.setPanel(PlayerPanel::Tracks);
        QQuickItem* panel = w->panel("tracksPopover");
        QVERIFY(panel);
        // Being visible is not enough: the content gets its height from layout, and the upper
        // limit checked below would hold trivially for a height of 0.
        QTRY_VERIFY(panel->isVisible() && panel->height() > 0);
        QCOMPARE(panel->width(), 360.0);
        QVERIFY(panel->height() <= 520);

        QQuickItem* off = w->item(QStringLiteral("subtitleOff"));
        QQuickItem* first = w->item(QStringLiteral("subtitle 1"));
        QQuickItem* second = w->item(QStringLiteral("subtitle 2"));
        QVERIFY(off && first && second);
        QVERIFY(w->item(QStringLiteral("audio 1")) && w->item(QStringLiteral("audio 2")));
        QVERIFY(w->item(QStringLiteral("addSubtitle")));
        // The settings window's subtitle style controls, bound to the same settings.
        QQuickItem* style = w->item(QStringLiteral("subtitleStyleSlot"));
        QVERIFY(style);
        // `item` is null as long as the slot has loaded nothing.
        auto* controls = style->property("item").value<QQuickItem*>();
        QVERIFY(controls);
        // Compared by address: the controls have to edit the very object the model uses, not a
        // copy with equal values.
        QCOMPARE(controls->property("settings").value<QObject*>(), &model().settings());
        // The check mark column keeps its width, so titles line up whether checked or not.
        QCOMPARE(find(off, QStringLiteral("checkmark"))->width(), 14.0);
        QCOMPARE(sceneRect(off).left(), sceneRect(second).left());
        // Whether the engine picks the first subtitle track by itself is left open. Either way one
        // of "subtitle 1" and "Off" is checked and the other is not.
        const bool firstShown = model().subtitleTracks().at(0).isSelected;
        QCOMPARE(checked(first), firstShown);
        QCOMPARE(checked(off), !firstShown);
        QVERIFY(!checked(second));
        w->grab(QStringLiteral("tracks"));

        // The check mark moves when the engine reports the choice, not at the click. The rows
        // are drawn again from each list the model publishes, so they are looked up anew.
        const auto isChecked = [this](const char* name) {
            QQuickItem* row = w->item(QString::fromLatin1(name));
            return row && checked(row);
        };
        // Forgets the writes made so far so that the lists compared below are exact. It is not
        // repeated before the click on "Off", which is why that check expects both "2" and "no".
        api().clear();
        w->click(second);
        QCOMPARE(api().writesOf(QStringLiteral("sid")), QStringList{"2"});
        QVERIFY(!isChecked("subtitle 2"));
        QTRY_VERIFY_WITH_TIMEOUT(isChecked("subtitle 2"), 10000);
        QVERIFY(!isChecked("subtitle 1") && !isChecked("subtitleOff"));
        w->click(off);
        QCOMPARE(api().writesOf(QStringLiteral("sid")), (QStringList{"2", "no"}));
        QTRY_VERIFY_WITH_TIMEOUT(isChecked("subtitleOff"), 10000);
        QVERIFY(!isChecked("subtitle 2"));
        api().clear();
        w->click(w->item(QStringLiteral("audio 2")));
        QCOMPARE(api().writesOf(QStringLiteral("aid")), QStringList{"2"});
        QTRY_VERIFY_WITH_TIMEOUT(isChecked("audio 2"), 10000);
        QVERIFY(!isChecked("audio 1"));

        // The delay at 0, then +50 ms, then three steps in all, whatever the engine echoes
        // meanwhile; "Reset" is disabled at exactly 0 and takes the delay back there.
        QQuickItem* timing = w->item(QStringLiteral("subtitleDelay"));
        QQuickItem* plus = find(timing, QStringLiteral("plus"));
        QQuickItem* reset = find(timing, QStringLiteral("reset"));
        QCOMPARE(textOf(timing, "delay"), QStringLiteral("0 ms"));
        QVERIFY(!reset->isEnabled());
        w->click(plus);
        QCOMPARE(textOf(timing, "delay"), QStringLiteral("+50 ms"));
        QVERIFY(reset->isEnabled());
        w->click(plus);
        // Lets the event loop run between two clicks, so that an echo of an earlier step can
        // arrive there. A control that went back to each echoed value would lose a step.
        QTest::qWait(1);
        w->click(plus);
        QCOMPARE(textOf(timing, "delay"), QStringLiteral("+150 ms"));
        // Time for late echoes to come in; none of them may pull the shown delay back from +150
        // ms.
        QTest::qWait(300);
        QCOMPARE(textOf(timing, "delay"), QStringLiteral("+150 ms"));
        QCOMPARE(model().subtitleDelay(), 0.15);
        // Each click writes the new total in seconds, not the step: 50, 100 and 150 ms become
        // 0.05, 0.1 and 0.15. Being compared as text, the last one must not show the rounding
        // error of doubles, in which 3 * 0.05 is 0.15000000000000002.
        QCOMPARE(api().writesOf(QStringLiteral("sub-delay")), (QStringList{"0.05", "0.1", "0.15"}));
        w->grab(QStringLiteral("tracks-delay"));
        w->click(reset);
        QTRY_COMPARE(textOf(timing, "delay"), QStringLiteral("0 ms"));
        QVERIFY(!reset->isEnabled());
        QQuickItem* sync = w->item(QStringLiteral("audioDelay"));
        w->click(find(sync, QStringLiteral("minus")));
        QCOMPARE(textOf(sync, "delay"), QStringLiteral("-50 ms"));
        QCOMPARE(api().writesOf(QStringLiteral("audio-delay")), QStringList{"-0.05"});
    }

    // Without audio there is no audio section; without subtitles only "Off", checked.
    void tracksOfAFileWithoutThem()
    {
        QVERIFY(play(QStringLiteral("clip.mp4")));
        QTRY_COMPARE_WITH_TIMEOUT(model().audioTracks().size(), 1, 10000);
        w->chrome.setPanel(PlayerPanel::Tracks);
        QTRY_VERIFY(w->item(QStringLiteral("subtitleOff")));
        QVERIFY(checked(w->item(QStringLiteral("subtitleOff"))));
        QVERIFY(!w->item(QStringLiteral("subtitle 1")));
        QVERIFY(w->item(QStringLiteral("subtitleDelay")));
        QVERIFY(w->item(QStringLiteral("audio")));
        // Hands the model an empty track list as if the engine had reported it. The audio section
        // has to disappear while the panel stays open, and no clip without sound is needed.
        fixture->feed(MpvProperty::trackList, MpvValue::node(MpvNode(MpvNodeList{})));
        QTRY_VERIFY(!w->item(QStringLiteral("audio")));
        QVERIFY(checked(w->item(QStringLiteral("subtitleOff"))));
        w->grab(QStringLiteral("tracks-none"));
    }

    void chapters()
    {
        QVERIFY(play(QStringLiteral("chapters.mkv")));
        QTRY_COMPARE_WITH_TIMEOUT(model().chapters().size(), 3, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(model().currentChapter(), 0, 10000);
        w->chrome.setPanel(PlayerPanel::Chapters);
        QQuickItem* panel = w->panel("chaptersPopover");
        QTRY_VERIFY(panel->isVisible() && panel->height() > 0);
        QCOMPARE(panel->width(), 320.0);
        QStringList numbers;
        QStringList times;
        // Ids count from 0 and the numbers shown from 1, so "chapter 0" displays "1".
        for (int id = 0; id < 3; ++id) {
            QQuickItem* row = w->item(QStringLiteral("chapter %1").arg(id));
            QVERIFY(row);
            numbers << textOf(row, "number");
            times << textOf(row, "time");
        }
        QCOMPARE(numbers, (QStringList{"1", "2", "3"}));
        QCOMPARE(times, (QStringList{"0:00", "0:01", "0:02"}));
        // The current chapter is marked by the weight of its title.
        QCOMPARE(find(w->item(QStringLiteral("chapter 0")), QStringLiteral("title"))
                     ->property("font")
                     .value<QFont>()
                     .weight(),
                 QFont::DemiBold);
        w->grab(QStringLiteral("chapters"));

        api().clear();
        w->click(w->item(QStringLiteral("chapter 2")));
        // The panel closes with the click itself, without waiting for the engine. The value
        // written is the id from 0, so the third row writes "2".
        QCOMPARE(w->chrome.panel(), PlayerPanel::None);
        QCOMPARE(api().writesOf(QStringLiteral("chapter")), QStringList{"2"});
        QTRY_COMPARE_WITH_TIMEOUT(model().currentChapter(), 2, 10000);
    }

    void queue()
    {
        w = std::make_unique<PanelWindow>(model());
        QVERIFY(w->show());
        const QStringList files{media(QStringLiteral("chapters.mkv")),
                                media(QStringLiteral("clip.mp4")),
                                media(QStringLiteral("long.mp4"))};
        model().open(QList<QUrl>{QUrl::fromLocalFile(files[0]), QUrl::fromLocalFile(files[1]),
                                 QUrl::fromLocalFile(files[2])});
        QTRY_COMPARE_WITH_TIMEOUT(model().queue().size(), 3, 10000);
        // Playing the middle file leaves one before it and one after it, so the rows can be
        // checked on both sides of the current one.
        model().engine().command({QStringLiteral("playlist-play-index"), QStringLiteral("1")});
        // While the engine changes files, the one it leaves is still reported as playing.
        QTRY_VERIFY_WITH_TIMEOUT(
            model().queue().at(1).isCurrent && !model().queue().at(0).isCurrent, 10000);
        w->chrome.setPanel(PlayerPanel::Queue);
        QQuickItem* panel = w->panel("queuePopover");
        QTRY_VERIFY(panel->isVisible() && panel->height() > 0);
        QCOMPARE(panel->width(), 340.0);
        QVERIFY(!w->item(QStringLiteral("note")));
        QQuickItem* clear = w->item(QStringLiteral("clearUpNext"));
        // Enabled only while something follows the playing file. Here that is item 2; once it is
        // removed the button is disabled, and it is enabled again when item 0 plays with another
        // file behind it.
        QVERIFY(clear->isEnabled());

        // These pointers serve only the checks directly below. Later steps go through `row`, which
        // looks the item up afresh, because a new report of the playlist replaces the rows.
        QQuickItem* rows[3];
        for (int id = 0; id < 3; ++id) {
            rows[id] = w->item(QStringLiteral("item %1").arg(id));
            QVERIFY(rows[id]);
        }
        const auto row = [this](int id) { return w->item(QStringLiteral("item %1").arg(id)); };
        QVERIFY(find(rows[0], QStringLiteral("remove"))->isVisible());
        QVERIFY(!find(rows[1], QStringLiteral("remove"))->isVisible());
        QVERIFY(find(rows[2], QStringLiteral("remove"))->isVisible());
        w->grab(QStringLiteral("queue"));

        // A single click does nothing, nor does a double click on the file that plays.
        api().clear();
        w->click(find(row(1), QStringLiteral("title")));
        QTest::mouseDClick(&w->window, Qt::LeftButton, {},
                           centreOf(find(row(1), QStringLiteral("title"))));
        // That nothing happens cannot be awaited, so a command that came late gets 50 ms to show
        // itself.
        QTest::qWait(50);
        QVERIFY(api().commands.isEmpty());

        // The full path shows on resting over a row. A report of the playlist that lands
        // meanwhile draws the row anew, under a pointer that has not entered the new one; so the
        // pointer moves again onto each new row until the path shows.
        const auto pathShown = [&] {
            return !findItems(w->window.contentItem(), [&](QQuickItem* i) {
                        return i->isVisible() && i->property("text").toString() == files[2];
                    }).isEmpty();
        };
        // A QPointer turns null when its item is deleted, so a new title that happens to get the
        // old one's address is still taken for a new one and the pointer is moved again.
        QPointer<QQuickItem> restedOn;
        QVERIFY(QTest::qWaitFor(
            [&] {
                QQuickItem* title = find(row(2), QStringLiteral("title"));
                if (title && title != restedOn) {
                    restedOn = title;
                    QTest::mouseMove(&w->window, centreOf(title));
                }
                return pathShown();
            },
            10000));

        w->click(find(row(2), QStringLiteral("remove")));
        QCOMPARE(api().commands, (QList<QStringList>{{"playlist-remove", "2"}}));
        QTRY_COMPARE_WITH_TIMEOUT(model().queue().size(), 2, 10000);
        QTRY_VERIFY(!w->item(QStringLiteral("clearUpNext"))->isEnabled());

        // The engine may still be reporting the playlist, and each report draws the rows
        // anew, which can drop a double click in progress; so it is tried until one lands.
        api().clear();
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Tried again only while nothing has been recorded: a second successful double
                // click would add another command and break the exact comparison below.
                if (api().commands.isEmpty()) {
                    QTest::mouseDClick(&w->window, Qt::LeftButton, {},
                                       centreOf(find(row(0), QStringLiteral("title"))));
                }
                return !api().commands.isEmpty();
            },
            10000));
        QCOMPARE(api().commands, (QList<QStringList>{{"playlist-play-index", "0"}}));
        QTRY_VERIFY_WITH_TIMEOUT(model().queue().at(0).isCurrent, 10000);
        QTRY_VERIFY(w->item(QStringLiteral("clearUpNext"))->isEnabled());
        api().clear();
        // libmpv's `playlist-clear` keeps the file that is playing, so one entry remains in the
        // queue afterwards.
        w->click(w->item(QStringLiteral("clearUpNext")));
        QCOMPARE(api().commands, (QList<QStringList>{{"playlist-clear"}}));

        // One file left: the note, its row highlighted without a remove button.
        QTRY_COMPARE_WITH_TIMEOUT(model().queue().size(), 1, 10000);
        QTRY_VERIFY(w->item(QStringLiteral("note")));
        QVERIFY(!w->item(QStringLiteral("clearUpNext"))->isEnabled());
        QVERIFY(!find(row(0), QStringLiteral("remove"))->isVisible());
        w->grab(QStringLiteral("queue-single"));
        api().clear();
        w->click(w->item(QStringLiteral("add")));
        QCOMPARE(fixture->panel.requests.size(), 1);
    }

    // The card over the video while "?" has opened it; any other panel leaves it empty.
    void shortcutsCard()
    {
        w = std::make_unique<PanelWindow>(model());
        QVERIFY(w->show());
        // The card is a view of the overlay itself, not a popover of the control bar, so it is not
        // reached through `panel`.
        QQuickItem* card = w->overlay->view(PlayerOverlayView::View::shortcutsPanel);
        QVERIFY(card);
        QVERIFY(!card->isVisible());
        w->chrome.setPanel(PlayerPanel::Shortcuts);
        QTRY_VERIFY(card->isVisible());
        QTRY_COMPARE(card->width(), 640.0);
        const QRectF frame = sceneRect(card);
        QCOMPARE(qRound(frame.center().x()), 600);
        QVERIFY(frame.top() >= 20 && frame.bottom() <= 740);
        QVERIFY(find(card, QStringLiteral("leftColumn")));
        w->grab(QStringLiteral("shortcuts-card"));

        QTest::mouseMove(&w->window, centreOf(find(card, QStringLiteral("close"))));
        // The tip is searched for in the whole window, as it need not be a child of the card.
        QTRY_VERIFY(!findItems(w->window.contentItem(), [](QQuickItem* i) {
                         return i->isVisible() && i->property("text").toString() == u"Close (Esc)";
                     }).isEmpty());
        w->click(find(card, QStringLiteral("close")));
        QCOMPARE(w->chrome.panel(), PlayerPanel::None);
        QTRY_VERIFY(!card->isVisible());
        w->chrome.setPanel(PlayerPanel::Queue);
        QTest::qWait(50);
        QVERIFY(!card->isVisible());

        // In a small window the card keeps inside it and its list scrolls.
        w->chrome.setPanel(PlayerPanel::Shortcuts);
        w->window.resize(700, 400);
        // The window's 400 less 20 at the top and at the bottom leaves 360.
        QTRY_VERIFY(card->height() <= 360);
        QQuickItem* scroll = find(card, QStringLiteral("scroll"));
        // Content taller than the area that shows it is what makes the list scroll.
        QVERIFY(scroll->property("contentHeight").toDouble() > scroll->height());
        w->grab(QStringLiteral("shortcuts-card-small"));
    }

    // The panels and the card are built the first time they are shown, each on its own, and
    // kept: opening one again shows the same view.
    void panelsAreBuiltWhenFirstShown()
    {
        QVERIFY(play(QStringLiteral("chapters.mkv")));
        // These four items exist before anything is opened. Each has an `item` property that stays
        // null until its view is built, and that is what `built` reads.
        const QList<std::pair<PlayerPanel::Kind, QQuickItem*>> loaders = {
            {PlayerPanel::Tracks, w->panel("tracksPopover")},
            {PlayerPanel::Chapters, w->panel("chaptersPopover")},
            {PlayerPanel::Queue, w->panel("queuePopover")},
            {PlayerPanel::Shortcuts, w->overlay->view(PlayerOverlayView::View::shortcutsPanel)}};
        const auto built = [](const QQuickItem* loader) {
            return loader->property("item").value<QQuickItem*>();
        };
        for (qsizetype index = 0; index < loaders.size(); ++index) {
            const auto [panel, loader] = loaders[index];
            QVERIFY(loader);
            // Starts at the current entry, not the one after it. Before the second panel opens,
            // for example, entries 1, 2 and 3 must all be unbuilt, which shows both that opening
            // the first built nothing else and that this one is still to come.
            for (qsizetype later = index; later < loaders.size(); ++later) {
                QVERIFY(!built(loaders[later].second));
            }
            w->chrome.setPanel(panel);
            QTRY_VERIFY(loader->isVisible() && built(loader));
            QQuickItem* first = built(loader);
            w->chrome.setPanel(PlayerPanel::None);
            // The view has to be really gone before it is opened again; otherwise the comparison
            // below would not cover a second showing.
            QTRY_VERIFY(!loader->isVisible());
            w->chrome.setPanel(panel);
            QTRY_VERIFY(loader->isVisible());
            // The same pointer means the view was kept, not built again with equal content.
            QCOMPARE(built(loader), first);
            w->chrome.setPanel(PlayerPanel::None);
            QTRY_VERIFY(!loader->isVisible());
        }
    }
};

int main(int argc, char** argv)
{
    // Has to exist before any window is made. The suites are declared after it and so are
    // destroyed before it.
    QGuiApplication app(argc, argv);
    ShortcutsTest shortcuts;
    PanelsTest panels;
    return runSuites(argc, argv, {&shortcuts, &panels});
}

#include "tst_panels.moc"

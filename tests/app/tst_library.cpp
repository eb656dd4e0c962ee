// The library window's view on the real engine, the drop helper and the file viewer on a
// private session bus with a stand-in file manager.
#include "AppDelegate.h"
#include "DefaultsStore.h"
#include "DelegateFixture.h"
#include "FileDrop.h"
#include "FileDropArea.h"
#include "FileViewer.h"
#include "ModelFixture.h"
#include "QtFileViewer.h"
#include "RadialGlow.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>

using namespace testing;

namespace {

using Load = QPair<QString, QString>;

// Notes each request in place of acting on the desktop, so a test can compare the exact list of
// files asked for.
class RecordingFileViewer : public FileViewer {
public:
    QList<QUrl> revealed;
    void reveal(const QUrl& file) override { revealed << file; }
};

// The delegate's library window, with a recording file viewer.
struct LibraryFixture : DelegateFixture {
    RecordingFileViewer viewer;
    QQuickWindow* window = nullptr;

    // The stored values are written through the callback handed to the base, so they don't depend
    // on any window. The callback holds recents by reference and must not outlive this
    // constructor. With show false, window stays null, and item() and rows() then find nothing.
    explicit LibraryFixture(const TestHome& home, const QStringList& recents = {}, bool show = true)
        : DelegateFixture(home, [&recents](DefaultsStore& stored) {
              stored.setValue(AppDelegate::migratedKey, true);
              if (!recents.isEmpty()) {
                  stored.setValue(QStringLiteral("recentFiles"), recents);
              }
          })
    {
        delegate->setFileViewer(&viewer);
        // Called for its effect, the result being dropped. It comes before the clear so that
        // commands it may cause don't turn up in what loads() reads.
        model().player();
        api->clear();
        if (!show) {
            return;
        }
        delegate->showLibraryWindow();
        window = delegate->libraryWindow();
        // A window that isn't exposed in time is treated like one that was never made, so a test
        // needs just QVERIFY(f.window) to cover both.
        if (!window || !QTest::qWaitForWindowExposed(window)) {
            window = nullptr;
        }
    }

    // A destructor's body runs before the members go, so the shutdown happens while viewer, which
    // the delegate was given by address, still exists.
    ~LibraryFixture() { shutDown(); }

    PlaybackModel& model() const { return delegate->playback(); }

    // Searches the window's object tree at any depth. Null means no window, no object of that
    // name, or one that isn't a T, so callers check the result where the item may be missing.
    template <typename T = QQuickItem> T* item(const char* name) const
    {
        return window ? window->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }

    QList<QQuickItem*> rows() const
    {
        // A list's rows have no parent object, only a parent item.
        QList<QQuickItem*> result;
        // The list itself is in the object tree and can be found by name; its rows are reached
        // through contentItem.
        auto* list = item("recentsList");
        if (!list) {
            return result;
        }
        for (QQuickItem* child : list->property("contentItem").value<QQuickItem*>()->childItems()) {
            // Invisible children are skipped, as are helper items with another name, so the count
            // is of rows the list has built and shows now.
            if (child->objectName() == u"recentRow" && child->isVisible()) {
                result << child;
            }
        }
        // Child order need not be the order on screen. Sorting by y makes rows()[1] the second row
        // from the top, which the click tests rely on.
        std::sort(result.begin(), result.end(),
                  [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
        return result;
    }

    // Opens a file and runs the event loop until its details have arrived, or returns false after
    // 20 seconds. The last URL is part of the test because the other conditions may still hold
    // from the file played before.
    bool play(const QString& path)
    {
        model().open(QUrl::fromLocalFile(path));
        return QTest::qWaitFor(
            [&] {
                return model().isLoaded() && model().codec() != PlaybackModel::placeholder &&
                       model().dynamicRange().label().size() > 0 &&
                       model().lastURL() == QUrl::fromLocalFile(path);
            },
            20000);
    }

    // Picks the loadfile commands out of the record, in the order sent, as pairs of path and mode.
    // For example, {loadfile, a.mp4, append} gives {a.mp4, append}. A missing argument becomes an
    // empty string through value().
    QList<Load> loads() const
    {
        QList<Load> result;
        for (const QStringList& command : api->commands) {
            if (command.value(0) == u"loadfile") {
                result.append({command.value(1), command.value(2)});
            }
        }
        return result;
    }
};

// The opacity limit keeps an item that is still fading in from counting as shown. A null item is
// not shown.
bool isShown(const QQuickItem* item)
{
    return item && item->isVisible() && item->opacity() > 0.99;
}

// Not the opposite of isShown(): an item halfway through a fade is neither, and a null item is
// neither, so a misspelt name can't pass as hidden.
bool isHidden(const QQuickItem* item)
{
    return item && !item->isVisible();
}

// Gives scene coordinates, which are what QTest::mouseClick takes for the window the item is in.
// The item must exist and already have its size; at zero size the result is its corner.
QPoint centreOf(const QQuickItem* item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// The caller keeps the result for as long as drag events use it, since those events carry a plain
// pointer to the data.
std::unique_ptr<QMimeData> uriList(const QList<QUrl>& urls)
{
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

// A drag entering the window at a point, as the window system delivers it.
bool dragEnter(QQuickWindow* window, QPoint at, const QMimeData* data)
{
    // The event is sent directly, not posted, so the window has handled it by the next line and
    // its acceptance can be read at once.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    return enter.isAccepted();
}

void dragLeave(QQuickWindow* window)
{
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(window, &leave);
}

// Plays a whole drop in the order enter, move, drop. If the window refuses the enter, nothing more
// is sent and the answer is false. True says that the drop was accepted, not that files have been
// opened, which may come later.
bool drop(QQuickWindow* window, QPoint at, const QMimeData* data)
{
    if (!dragEnter(window, at, data)) {
        return false;
    }
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    QDropEvent dropped(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &dropped);
    return dropped.isAccepted();
}

} // namespace

// Lets the data tables below use QList<int> as a column type. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(QList<int>)

// What a window's opacity was each time the window system exposed it.
class ExposeRecorder : public QObject {
public:
    QList<double> opacities;

protected:
    // Installed on the application, this sees events for all objects before their receivers do,
    // hence the checks on type and title. An expose event is also sent when a window stops being
    // exposed, so isExposed() is asked too. The base's answer lets the event travel on.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose) {
            if (auto* window = qobject_cast<QQuickWindow*>(watched);
                window && window->isExposed() && window->title() == u"Brontel") {
                opacities << window->opacity();
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// Tests FileDrop without a window: how collect() orders its answers and ends with its context, and
// which URLs localFile() lets through.
class FileDropTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each item's answer, in the order the answers come; -1 at a place gives no file there.
    void keepsDropOrder_data()
    {
        // Numbers are item indexes. The length of answerOrder also sets how many items are
        // dropped, so it must hold each index from 0 up once.
        QTest::addColumn<QList<int>>("answerOrder");
        QTest::addColumn<QList<int>>("givesNoFile");
        QTest::addColumn<QList<int>>("expected");

        QTest::newRow("in order") << QList<int>{0, 1, 2} << QList<int>{} << QList<int>{0, 1, 2};
        QTest::newRow("reverse order")
            << QList<int>{2, 1, 0} << QList<int>{} << QList<int>{0, 1, 2};
        QTest::newRow("the second gives no file")
            << QList<int>{0, 1, 2} << QList<int>{1} << QList<int>{0, 2};
        // Four items: 3 and 0 answer with nothing, then 2 and 1 with files. The result is still 1
        // before 2, the order of the drop and not of the answers.
        QTest::newRow("mixed order, first and last give none")
            << QList<int>{3, 0, 2, 1} << QList<int>{0, 3} << QList<int>{1, 2};
        // Even with no file at all the completion is expected once, with an empty list.
        QTest::newRow("none gives a file") << QList<int>{1, 0} << QList<int>{0, 1} << QList<int>{};
    }

    void keepsDropOrder()
    {
        QFETCH(QList<int>, answerOrder);
        QFETCH(QList<int>, givesNoFile);
        QFETCH(QList<int>, expected);

        QList<QUrl> items;
        for (int i = 0; i < answerOrder.size(); ++i) {
            items << QUrl::fromLocalFile(QStringLiteral("/videos/%1.mkv").arg(i));
        }
        // The loader below answers nothing itself but parks each callback here, so the test
        // decides when to call it. Keying by URL works because the made-up names differ by their
        // index.
        QHash<QUrl, FileDrop::Loaded> pending;
        QObject context;
        QList<QList<QUrl>> completions;
        FileDrop::collect(
            items, &context,
            [&](const QUrl& item, FileDrop::Loaded loaded) { pending.insert(item, loaded); },
            [&](const QList<QUrl>& files) { completions << files; });
        // Each item has been asked for by the time collect() returns, without waiting for the one
        // before it to answer.
        QCOMPARE(pending.size(), items.size());

        // Each answer from a thread of its own, one after the other in the given order.
        for (int index : answerOrder) {
            const QUrl item = items[index];
            std::optional<QUrl> file;
            if (!givesNoFile.contains(index)) {
                file = item;
            }
            // Joining at once keeps the answers in the given order, while each still comes from a
            // thread other than the test's. Processing events then delivers whatever the answer
            // has queued for this thread.
            std::thread([loaded = pending.value(item), file] { loaded(file); }).join();
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE(completions.size(), 1);
        QList<QUrl> files;
        for (int index : expected) {
            files << items[index];
        }
        QCOMPARE(completions[0], files);
        // A short wait with the event loop running, so that a second completion would be noticed.
        QTest::qWait(20);
        QCOMPARE(completions.size(), 1);
    }

    void answersNothingOnceTheContextIsGone()
    {
        // Held by pointer so that the test can destroy the context between the question and the
        // answer.
        auto context = std::make_unique<QObject>();
        FileDrop::Loaded answer;
        bool completed = false;
        FileDrop::collect(
            {QUrl::fromLocalFile(media("clip.mp4"))}, context.get(),
            [&](const QUrl&, FileDrop::Loaded loaded) { answer = loaded; },
            [&](const QList<QUrl>&) { completed = true; });
        // The callback was copied out and is still callable after its context has gone. Calling it
        // must then do no harm and must not lead to the completion.
        context.reset();
        answer(QUrl::fromLocalFile(media("clip.mp4")));
        QTest::qWait(20);
        QVERIFY(!completed);
    }

    void localFiles_data()
    {
        // An empty URL in the file column stands for no file, matching the value_or(QUrl()) in the
        // test.
        QTest::addColumn<QUrl>("item");
        QTest::addColumn<QUrl>("file");

        const QUrl clip = QUrl::fromLocalFile(media("clip.mp4"));
        QTest::newRow("a file") << clip << clip;
        QTest::newRow("a name with a quote") << QUrl::fromLocalFile(media("quote'name.mp4"))
                                             << QUrl::fromLocalFile(media("quote'name.mp4"));
        QTest::newRow("missing") << QUrl::fromLocalFile(media("missing.mp4")) << QUrl();
        // The folder exists, so this row shows that existing on disk isn't enough to be taken.
        QTest::newRow("a folder") << QUrl::fromLocalFile(QFileInfo(media("clip.mp4")).path())
                                  << QUrl();
        QTest::newRow("another scheme") << QUrl("https://example.com/clip.mp4") << QUrl();
        // Has the file scheme but no absolute path, so the scheme alone isn't enough either.
        QTest::newRow("relative") << QUrl("file:clip.mp4") << QUrl();
    }

    void localFiles()
    {
        QFETCH(QUrl, item);
        QFETCH(QUrl, file);
        QCOMPARE(FileDrop::localFile(item).value_or(QUrl()), file);
    }
};

// Stands in for the desktop's file manager on the test's own connection to the bus.
class FakeFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // Show records the call and replies as usual, fail replies with an error, and never leaves the
    // caller without a reply.
    enum class Answer { show, fail, never };
    Answer answer = Answer::show;
    QList<QStringList> shown;
    QStringList startupIds;

public Q_SLOTS:
    // The slot's name and argument types become the D-Bus method when the object is registered
    // with ExportAllSlots, so renaming it or changing its parameters would break the calls.
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        if (answer == Answer::fail) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("cannot show"));
            return;
        }
        if (answer == Answer::never) {
            // Without this, QtDBus would reply by itself when the slot returns. As no reply is
            // sent later, the caller runs into its own timeout.
            setDelayedReply(true);
            return;
        }
        shown << uris;
        startupIds << startupId;
    }
};

// Receives the URLs that QDesktopServices is asked to open. The slot is found by its name as a
// string, so open must remain a slot taking one QUrl.
class FolderOpener : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

// Tests QtFileViewer against a fake file manager, and the folder it opens when that gives no
// answer. The opener is shared by the tests and emptied before each data row by init().
class FileViewerTest : public QObject {
    Q_OBJECT

    FolderOpener m_opener;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the test needs a session bus");
        // What QDesktopServices does with a folder, seen without starting a program.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_opener, "open");
    }

    // The handler is global to the process, and another suite runs after this one, so it must not
    // stay pointed at this object.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    void init() { m_opener.opened.clear(); }

    void revealsThroughTheFileManager_data()
    {
        // Names that change when written as a URI, such as a space turning into %20, and one that
        // could be mistaken for an option on a command line.
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "clip.mp4";
        QTest::newRow("space") << "with space.mp4";
        QTest::newRow("quote") << "quote'name.mp4";
        QTest::newRow("unicode") << "ünïcødé 映画.mp4";
        QTest::newRow("leading dash") << "-leading-dash.mp4";
    }

    void revealsThroughTheFileManager()
    {
        QFETCH(QString, name);

        // A separate named connection, so that the fake file manager is a bus client of its own
        // and the viewer has to find it by its service name.
        QDBusConnection bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fm"));
        FakeFileManager manager;
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));

        // The call and its reply pass through the bus and need this thread's event loop, which is
        // why the result is waited for and not read right after reveal().
        QtFileViewer viewer;
        const QUrl file = QUrl::fromLocalFile(media(name));
        viewer.reveal(file);
        QTRY_COMPARE_WITH_TIMEOUT(manager.shown.size(), 1, 10000);
        QCOMPARE(manager.shown[0].size(), 1);
        QCOMPARE(QUrl(manager.shown[0][0]), file);
        // Checked as a path as well as a URL, so that an escaped name is proved to decode to the
        // real file name.
        QCOMPARE(QUrl(manager.shown[0][0]).toLocalFile(), media(name));
        // Gives the fallback time to show itself: when the file manager has answered, the folder
        // must not be opened as well.
        QTest::qWait(50);
        QVERIFY(m_opener.opened.isEmpty());

        // The next row takes the same service, path and connection name again, and the rows
        // without a file manager need the service to be free.
        bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fm"));
    }

    void opensTheFolderWhenNoFileManagerAnswers_data()
    {
        QTest::addColumn<QString>("manager");
        QTest::newRow("none on the bus") << "none";
        QTest::newRow("it fails") << "fail";
        QTest::newRow("it never answers") << "never";
        QTest::newRow("no bus") << "no bus";
    }

    void opensTheFolderWhenNoFileManagerAnswers()
    {
        QFETCH(QString, manager);

        QDBusConnection bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fm"));
        FakeFileManager fake;
        // Set for each row, but it matters only where the fake is registered below. For "none" and
        // "no bus" nobody can call it.
        fake.answer =
            manager == u"never" ? FakeFileManager::Answer::never : FakeFileManager::Answer::fail;
        if (manager == u"fail" || manager == u"never") {
            QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fake,
                                       QDBusConnection::ExportAllSlots));
            QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        }

        // A connection name that was never connected stands for a desktop without a bus.
        QtFileViewer viewer(manager == u"no bus" ? QStringLiteral("nowhere") : QString());
        // Shortened so that the row in which no reply comes reaches its fallback well inside the
        // 10 second wait below.
        viewer.answerTimeoutMs = 300;
        const QString path = media("with space.mp4");
        viewer.reveal(QUrl::fromLocalFile(path));
        QTRY_COMPARE_WITH_TIMEOUT(m_opener.opened.size(), 1, 10000);
        // The folder that holds the file is opened, not the file, which would start a player.
        QCOMPARE(m_opener.opened[0], QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
        QVERIFY(fake.shown.isEmpty());

        bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fm"));
    }
};

// Drives the real window through clicks, keys and drags, then checks what it shows and which
// commands reach the recorder. In each test the home is declared before the fixture, so it is
// still there while the fixture shuts down.
class LibraryViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sidebarListsTheRecents()
    {
        // Both fixtures use this home. The inner scope shuts the first one down before the second
        // starts with its own recents.
        TestHome home;
        {
            LibraryFixture f(home);
            QVERIFY(f.window);
            QVERIFY(f.item("recentsHint") && f.item("recentsHint")->isVisible());
            QVERIFY(f.rows().isEmpty());
        }

        // A name with two dots keeps all but the extension.
        const QString twoDots = QDir(home.path()).filePath("Clip.final.mkv");
        QVERIFY(QFile::copy(media("chapters.mkv"), twoDots));
        const QStringList recents{twoDots, media("clip.mp4"), media("long.mp4")};
        LibraryFixture f(home, recents);
        QVERIFY(f.window);
        QTRY_COMPARE(f.rows().size(), 3);
        QVERIFY(!f.item("recentsHint")->isVisible());
        QStringList names, tips;
        for (QQuickItem* row : f.rows()) {
            names << row->findChild<QQuickItem*>("recentName")->property("text").toString();
            // An attached property is looked up by the name of its type, so the row's own QML
            // context is passed to resolve ToolTip through that file's imports.
            tips << QQmlProperty(row, "ToolTip.text", qmlContext(row)).read().toString();
        }
        QCOMPARE(names, (QStringList{"Clip.final", "clip", "long"}));
        // The tooltip gives the full path, which tells apart files whose shortened names are the
        // same.
        QCOMPARE(tips, recents);

        // A click plays the file.
        QTest::mouseClick(f.window, Qt::LeftButton, {}, centreOf(f.rows()[1]));
        // value(0) yields an empty pair while nothing has been loaded, so the comparison can be
        // retried without reading past the end.
        QTRY_COMPARE(f.loads().value(0).first, media("clip.mp4"));
    }

    void rowContextMenu_data()
    {
        // Each value is the object name of a menu entry, used to find the entry that gets clicked.
        QTest::addColumn<QString>("command");
        QTest::newRow("Add to Queue") << "addToQueue";
        QTest::newRow("Show in File Manager") << "showInFileManager";
        QTest::newRow("Remove from Recents") << "removeFromRecents";
    }

    void rowContextMenu()
    {
        QFETCH(QString, command);

        TestHome home;
        const QStringList recents{media("clip.mp4"), media("long.mp4")};
        LibraryFixture f(home, recents);
        QVERIFY(f.window);
        QTRY_COMPARE(f.rows().size(), 2);
        QQuickItem* second = f.rows()[1];
        QTest::mouseClick(f.window, Qt::RightButton, {}, centreOf(second));
        // Looked up under the row that was clicked, since each row can have a menu with this same
        // name.
        QObject* menu = second->findChild<QObject*>("recentMenu");
        QVERIFY(menu);
        QTRY_VERIFY(menu->property("visible").toBool());
        QStringList texts;
        for (const char* name : {"addToQueue", "showInFileManager", "removeFromRecents"}) {
            texts << menu->findChild<QObject*>(name)->property("text").toString();
        }
        QCOMPARE(texts,
                 (QStringList{"Add to Queue", "Show in File Manager", "Remove from Recents"}));
        auto* item = menu->findChild<QQuickItem*>(command);
        QVERIFY(item);
        // The entry must have been laid out first, or its centre would be worked out from a width
        // of zero and the click would miss.
        QTRY_VERIFY(item->isVisible() && item->width() > 0);
        // A menu may open in a window of its own, so the click goes to the entry's window, whose
        // coordinates centreOf() gives.
        QTest::mouseClick(item->window(), Qt::LeftButton, {}, centreOf(item));

        const QUrl file = QUrl::fromLocalFile(media("long.mp4"));
        if (command == u"addToQueue") {
            // Nothing plays yet, so the queued file starts.
            QTRY_COMPARE(f.loads().value(0).first, media("long.mp4"));
        } else if (command == u"showInFileManager") {
            QTRY_COMPARE(f.viewer.revealed, QList<QUrl>{file});
        } else {
            // Removing has to reach three places: the rows shown, the model's list, and the stored
            // list that the next start reads.
            QTRY_COMPARE(f.rows().size(), 1);
            QCOMPARE(f.model().recents(), QList<QUrl>{QUrl::fromLocalFile(media("clip.mp4"))});
            QCOMPARE(f.defaults->value("recentFiles").toStringList(),
                     QStringList{media("clip.mp4")});
        }
        // The right click itself played nothing.
        QCOMPARE(f.loads().size(), command == u"addToQueue" ? 1 : 0);
    }

    // The last played file is featured while its signal is known; a file that fails to play
    // leaves the call to open videos and the error in its capsule.
    void lastPlayedCardAndErrors()
    {
        TestHome home;
        LibraryFixture f(home);
        QVERIFY(f.window);
        QQuickItem* empty = f.item("emptyState");
        QQuickItem* capsule = f.item("errorCapsule");
        QVERIFY(empty && capsule);
        QVERIFY(empty->isVisible() && !capsule->isVisible());
        // Built only once there is a file to feature, and kept after.
        QVERIFY(!f.item("lastPlayedCard"));
        QQuickItem* card = nullptr;

        // Colours are compared by name, which rounds to 8 bits a channel, so tiny differences
        // between float values don't matter.
        const QString warm = QColor::fromRgbF(1, 0.84f, 0.5f).name();
        struct Case {
            const char* file;
            QString range;
            bool warmRange;
        };
        for (const Case& c : {Case{"clip.mp4", "SDR", false}, Case{"hdr10.mkv", "HDR10", true}}) {
            QVERIFY2(f.play(media(c.file)), c.file);
            // The card is looked up again on each try because it doesn't exist until the first
            // file plays. The same pointer is then used further down, after the loop.
            QTRY_VERIFY((card = f.item("lastPlayedCard")) && card->isVisible() &&
                        !empty->isVisible());
            QTRY_COMPARE(f.item("lastPlayedTitle")->property("text").toString(), f.model().title());
            // The range follows the colour parameters, which come after the codec.
            auto* chipLabel = f.item("rangeChip")->findChild<QQuickItem*>("chipLabel");
            QTRY_VERIFY2_WITH_TIMEOUT(chipLabel->property("text").toString().startsWith(c.range),
                                      qPrintable(chipLabel->property("text").toString()), 10000);
            const QColor colour = chipLabel->property("color").value<QColor>();
            // With the next line this demands exactly one of two colours: warm for the HDR case,
            // white for the SDR one.
            QCOMPARE(colour.name() == warm, c.warmRange);
            QCOMPARE(colour.name() == QColor(Qt::white).name(), !c.warmRange);
        }

        // A file that fails has a location but no signal.
        f.model().open(QUrl::fromLocalFile(media("notavideo.mp4")));
        QTRY_VERIFY_WITH_TIMEOUT(isShown(capsule), 20000);
        // The location is set even though the file failed, so the card must depend on the signal
        // and not on there being a last URL.
        QVERIFY(!f.model().lastURL().isEmpty());
        QVERIFY(empty->isVisible() && !card->isVisible());
        auto* text = f.item("errorText");
        QVERIFY(text->property("text").toString().startsWith("Could not play notavideo"));
        QCOMPARE(text->property("lineCount").toInt(), 1);

        // A long message is cut at two lines.
        f.model().reportPlaybackError(QString("Something went wrong with the file. ").repeated(20));
        // The message is 36 characters repeated 20 times, 720 in all, far more than two lines
        // hold.
        QTRY_VERIFY(text->property("truncated").toBool());
        QCOMPARE(text->property("lineCount").toInt(), 2);
        QVERIFY(capsule->height() < 80);

        // The next file clears the error, and the capsule fades away.
        QVERIFY(f.play(media("clip.mp4")));
        QTRY_VERIFY(isHidden(capsule));
    }

    // Until its first frame a shown window is an empty frame over what lies beneath.
    void isRevealedOnceDrawn()
    {
        TestHome home;
        // Not shown yet, so the recorder can be installed before the window's first expose event.
        // The fixture's window pointer stays null, and the test asks the delegate for the window
        // itself.
        LibraryFixture f(home, {}, false);
        ExposeRecorder exposes;
        QCoreApplication::instance()->installEventFilter(&exposes);
        f.delegate->showLibraryWindow();
        QQuickWindow* window = f.delegate->libraryWindow();
        QVERIFY(window && window->isVisible());
        // Counted on the render thread; both connections go with the watcher.
        QObject watcher;
        // Shared with both connections, so the counter lives as long as either of them and the
        // render thread can't add to one that has gone.
        auto frames = std::make_shared<std::atomic<int>>(0);
        // The direct connection counts in the thread that swaps the frame. A queued one would
        // count later, when this thread gets to it, and the number read at the opacity change
        // could be too low.
        connect(
            window, &QQuickWindow::frameSwapped, &watcher, [frames] { ++*frames; },
            Qt::DirectConnection);
        QList<int> framesAtChange;
        connect(window, &QWindow::opacityChanged, &watcher,
                [&framesAtChange, frames] { framesAtChange << frames->load(); });
        QCOMPARE(window->opacity(), 0.0);

        QTRY_COMPARE_WITH_TIMEOUT(window->opacity(), 1.0, 10000);
        QCoreApplication::instance()->removeEventFilter(&exposes);
        // One change means that the window goes from 0 to 1 in a single step, with no fade, and
        // the next check puts at least one drawn frame before it.
        QCOMPARE(framesAtChange.size(), 1);
        QVERIFY(framesAtChange[0] >= 1);
        QVERIFY(!exposes.opacities.isEmpty());
        // The window system's first expose must already find the window transparent; setting the
        // opacity after showing it would be too late.
        QCOMPARE(exposes.opacities.first(), 0.0);

        // Shown again after a close, it waits for its frame again; shown while it is up, it
        // stays as it is.
        window->close();
        QTRY_VERIFY(!window->isVisible());
        f.delegate->showLibraryWindow();
        QCOMPARE(window->opacity(), 0.0);
        QTRY_COMPARE_WITH_TIMEOUT(window->opacity(), 1.0, 10000);
        // Read straight after the call, before events run, so even a brief drop back to 0 would be
        // seen.
        f.delegate->showLibraryWindow();
        QCOMPARE(window->opacity(), 1.0);
    }

    // Escape closes the menu and leaves the bar as it was before.
    void menuTitleIsNotLeftHighlighted()
    {
        TestHome home;
        LibraryFixture f(home);
        QVERIFY(f.window);
        // The key press further down needs the window to be active for the open menu to receive
        // it.
        f.window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(f.window));
        QQuickItem* title = nullptr;
        for (QQuickItem* candidate : f.window->findChildren<QQuickItem*>()) {
            // The type is private to Qt Quick Controls, so it is matched by class name and the
            // entry by its text.
            if (candidate->inherits("QQuickMenuBarItem") && candidate->property("text") == "File") {
                title = candidate;
            }
        }
        QVERIFY(title);
        auto* menu = f.item<QObject>("fileMenu");
        QVERIFY(menu);
        QTest::mouseClick(f.window, Qt::LeftButton, {}, centreOf(title));
        QTRY_VERIFY(menu->property("visible").toBool());
        QVERIFY(title->property("highlighted").toBool());
        QTest::keyClick(f.window, Qt::Key_Escape);
        QTRY_VERIFY(!menu->property("visible").toBool());
        QTRY_VERIFY(!title->property("highlighted").toBool());
        // Looks once more after a pause, since the highlight could go away as the menu closes and
        // then come back.
        QTest::qWait(100);
        QVERIFY(!title->property("highlighted").toBool());
    }

    // The backdrop's glows, as drawn: each its colour at the centre, fading evenly to nothing
    // at its radius, over the backdrop's own colour and never outside the backdrop.
    void backdropGlows()
    {
        TestHome home;
        LibraryFixture f(home);
        QVERIFY(f.window);
        QQuickItem* backdrop = f.item("backdrop");
        QVERIFY(backdrop);
        // The order matters: the expected colour below blends the glows in this order, which has
        // to match the order they are drawn in.
        const QList<RadialGlow*> glows = backdrop->findChildren<RadialGlow*>();
        QCOMPARE(glows.size(), 2);
        const QColor base = backdrop->property("color").value<QColor>();

        // What a pixel of the backdrop should show, the glows blended over its colour in order.
        const auto expected = [&](QPointF scene) {
            double rgb[3] = {base.redF(), base.greenF(), base.blueF()};
            for (const RadialGlow* glow : glows) {
                const QPointF centre = glow->mapToScene({glow->centreX(), glow->centreY()});
                // Falls in a straight line from 1 at the centre to 0 at the radius, and is held at
                // 0 beyond it. The distance is measured in the scene, so this holds for glows that
                // aren't scaled.
                const double fade =
                    std::max(0.0, 1 - QLineF(centre, scene).length() / glow->radius());
                const double alpha = glow->color().alphaF() * fade;
                const double tint[3] = {glow->color().redF(), glow->color().greenF(),
                                        glow->color().blueF()};
                for (int i = 0; i < 3; ++i) {
                    // Ordinary alpha blending. At half the radius a glow with alpha 0.4 has 0.2
                    // left; a tint of 1 over a base of 0.1 then gives 1 * 0.2 + 0.1 * 0.8 = 0.28.
                    rgb[i] = tint[i] * alpha + rgb[i] * (1 - alpha);
                }
            }
            return QColor::fromRgbF(float(rgb[0]), float(rgb[1]), float(rgb[2]));
        };

        const QRectF bounds = backdrop->mapRectToScene(backdrop->boundingRect());
        QList<QPointF> points;
        for (const RadialGlow* glow : glows) {
            const QPointF centre = glow->mapToScene({glow->centreX(), glow->centreY()});
            // The centre, and halfway to the radius sideways towards the middle of the backdrop,
            // where the glow stands clear of the content.
            const qreal side = centre.x() < bounds.center().x() ? 1 : -1;
            // side is 1 for a glow in the left half and -1 otherwise, so the second point lies
            // towards the middle.
            points << centre << centre + QPointF(side * glow->radius() / 2, 0);
        }
        // Corners, where one glow may reach and the other not.
        points << bounds.topRight() + QPointF(-6, 6) << bounds.bottomLeft() + QPointF(6, -6);

        const QImage frame = f.window->grabWindow();
        QVERIFY(!frame.isNull());
        // The image is in device pixels and the points are not. At a ratio of 2, the point (100,
        // 50) is read at pixel (200, 100).
        const qreal ratio = frame.devicePixelRatio();
        for (const QPointF& point : std::as_const(points)) {
            // A point outside the backdrop would be compared with the wrong surface, so this
            // guards the choice of points and not the drawing.
            QVERIFY2(bounds.contains(point),
                     qPrintable(QStringLiteral("(%1, %2)").arg(point.x()).arg(point.y())));
            const QColor drawn = frame.pixelColor((point * ratio).toPoint());
            const QColor wanted = expected(point);
            // The worst of the three channels decides. A difference of up to 2 steps out of 255 is
            // allowed for rounding.
            const int off = std::max({std::abs(drawn.red() - wanted.red()),
                                      std::abs(drawn.green() - wanted.green()),
                                      std::abs(drawn.blue() - wanted.blue())});
            QVERIFY2(off <= 2, qPrintable(QStringLiteral("at (%1, %2): drawn %3, wanted %4")
                                              .arg(point.x())
                                              .arg(point.y())
                                              .arg(drawn.name(), wanted.name())));
        }

        // Just outside the backdrop, in the sidebar, no glow shows.
        const QColor sidebar = f.item("sidebar")->property("color").value<QColor>();
        // 40 to the left of the backdrop's edge, near its bottom. Here the match must be exact, as
        // a faint trace of a glow is what this looks for.
        const QPointF outside(bounds.left() - 40, bounds.bottom() - 40);
        QCOMPARE(frame.pixelColor((outside * ratio).toPoint()).rgb(), sidebar.rgb());
    }

    void dragOutline()
    {
        TestHome home;
        LibraryFixture f(home);
        QVERIFY(f.window);
        QQuickItem* outline = f.item("dropOutline");
        QVERIFY(outline && !outline->isVisible());
        const QPoint at(f.window->width() / 2, f.window->height() / 2);

        // Only a drag that carries files is taken.
        const auto web = uriList({QUrl("https://example.com/clip.mp4")});
        QVERIFY(!dragEnter(f.window, at, web.get()));
        // Long enough for a fade to have begun, so a refused drag that still showed the outline
        // would be caught.
        QTest::qWait(200);
        QVERIFY(!outline->isVisible());
        dragLeave(f.window);

        const auto files = uriList({QUrl::fromLocalFile(media("clip.mp4"))});
        QVERIFY(dragEnter(f.window, at, files.get()));
        // Faded in, not switched on.
        QVERIFY(outline->opacity() < 1);
        QTRY_VERIFY(isShown(outline));
        dragLeave(f.window);
        // Read directly after the leave event: the outline must still be fading here, not gone at
        // once.
        QVERIFY(outline->opacity() > 0);
        QTRY_VERIFY(isHidden(outline));
        QVERIFY(f.loads().isEmpty());

        // Over the sidebar too.
        const auto again = uriList({QUrl::fromLocalFile(media("clip.mp4"))});
        // The middle of the sidebar, to show that the whole window takes drops and not just the
        // part beside it.
        QVERIFY(dragEnter(f.window, centreOf(f.item("sidebar")), again.get()));
        QTRY_VERIFY(isShown(outline));
        dragLeave(f.window);
        QTRY_VERIFY(isHidden(outline));
    }

    // Items that give no file are left out; the rest open in drop order, the first replacing
    // what plays and the others queued after it.
    void droppedFilesOpenInDropOrder_data()
    {
        QTest::addColumn<bool>("reverseAnswers");
        QTest::newRow("locations from the file system") << false;
        QTest::newRow("locations answered in reverse order") << true;
    }

    void droppedFilesOpenInDropOrder()
    {
        QFETCH(bool, reverseAnswers);

        TestHome home;
        LibraryFixture f(home);
        QVERIFY(f.window);
        auto* area = f.item<FileDropArea>("fileDropArea");
        QVERIFY(area);
        QList<FileDrop::Loaded> answers;
        QList<QUrl> asked;
        // In the first row the area keeps its own loader. In the second the loader just stores
        // each question and its callback, and the loop below gives the answers.
        if (reverseAnswers) {
            area->loader = [&](const QUrl& item, FileDrop::Loaded loaded) {
                asked << item;
                answers << loaded;
            };
        }
        // Five items, two of which give no file: the missing one and the web address. Three loads
        // remain.
        const auto data = uriList(
            {QUrl::fromLocalFile(media("clip.mp4")), QUrl::fromLocalFile(media("missing.mp4")),
             QUrl("https://example.com/video.mp4"), QUrl::fromLocalFile(media("with space.mp4")),
             QUrl::fromLocalFile(media("long.mp4"))});
        QVERIFY(drop(f.window, QPoint(f.window->width() / 2, f.window->height() / 2), data.get()));
        if (reverseAnswers) {
            // The area asks for each item during the drop itself, including those that will give
            // no file.
            QCOMPARE(answers.size(), 5);
            for (qsizetype i = answers.size() - 1; i >= 0; --i) {
                // Answers run from index 4 down to 0, each with the result localFile() gives.
                // Nothing may load until index 0 has answered, because the first file in the drop
                // decides what gets replaced.
                answers[i](FileDrop::localFile(asked[i]));
                QCoreApplication::processEvents();
                QVERIFY(f.loads().isEmpty() || i == 0);
            }
        }
        const QList<Load> expected{{media("clip.mp4"), "replace"},
                                   {media("with space.mp4"), "append"},
                                   {media("long.mp4"), "append"}};
        // Compares the whole list, so an extra load, a missing one or a wrong mode fails as well
        // as a wrong order.
        QTRY_COMPARE_WITH_TIMEOUT(f.loads(), expected, 10000);
    }
};

int main(int argc, char** argv)
{
    // Set before the application exists, because the graphics driver reads its environment when it
    // starts up.
    qputenv("MESA_SHADER_CACHE_DISABLE", "true");
    QApplication app(argc, argv);
    FileDropTest drops;
    FileViewerTest viewer;
    LibraryViewTest view;
    // The suites run in this order in one process, and the number of failures becomes the exit
    // code, so 0 means success.
    const int failures = runSuites(argc, argv, {&drops, &viewer, &view});
    // No main event loop runs here to carry out deleteLater() calls, so they are flushed by hand.
    // Handling the remaining events can ask for more deletions, hence the second round.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return failures;
}

#include "tst_library.moc"

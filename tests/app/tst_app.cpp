/*
 * Tests the application around the engine: launch arguments and open requests, the copying of
 * older settings, the library window, quitting, the file dialog and the hand-over between running
 * instances. Most cases build a DelegateFixture, which runs the delegate in a temporary home,
 * records engine commands and player calls, and ends the engine before the delegate. The
 * single-instance cases and one launch case start the built program instead and judge it by its
 * exit status, output and settings file. A function ending in _data fills the table its namesake
 * fetches row by row. main hands the suites to runSuites under one QApplication.
 */
#include "AppDelegate.h"
#include "CommandLine.h"
#include "DefaultsStore.h"
#include "ModelFixture.h"
#include "PlayerSettings.h"
#include "Postmortem.h"
#include "QtFilePanel.h"
#include "SingleInstance.h"
#include "TerminationSignals.h"
#include "VideoSurfaceItem.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QProcess>
#include <QQmlListReference>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

using namespace testing;

namespace {

using Load = QPair<QString, QString>;

// The delegate on the real engine in a temporary home, audio and video output off, with a
// recording player window and a scripted file panel.
struct DelegateFixture {
    // Shared with the delegate's environment, so the recorded commands and the destroyed count can
    // still be read after the engine has ended.
    std::shared_ptr<RecordingMpvApi> api = std::make_shared<RecordingMpvApi>();
    // The delegate gets the address of this panel, so the panel has to outlive it; the destructor
    // resets the delegate before the members go.
    ScriptedFilePanel panel;
    // Not owned: the factory hands the object to its caller and keeps this pointer for the tests.
    // It must not be used once the delegate is gone.
    RecordingPlayer* player = nullptr;
    std::unique_ptr<DefaultsStore> defaults;
    std::unique_ptr<AppDelegate> delegate;

    explicit DelegateFixture(const TestHome& home, const QStringList& arguments = {},
                             bool failCreate = false)
    {
        // Set before the delegate exists, since a case without an engine needs the creation itself
        // to fail.
        api->failCreate = failCreate;
        defaults = std::make_unique<DefaultsStore>(home.configFile());
        PlaybackModel::Environment environment;
        environment.defaults = defaults.get();
        environment.api = api;
        environment.filePanel = &panel;
        // The lambda holds `this`, so the fixture has to stay where it was built and must not be
        // copied or moved.
        environment.playerFactory = [this](PlaybackModel&) {
            auto recording = std::make_unique<RecordingPlayer>();
            player = recording.get();
            return recording;
        };
        // The program's name comes first, as in argv, and the case's arguments follow it.
        delegate = std::make_unique<AppDelegate>(QStringList{QStringLiteral("brontel")} + arguments,
                                                 std::move(environment));
        // Null outputs keep the engine from opening a sound device or a video window of its own on
        // the test machine.
        engine().setProperty(QStringLiteral("ao"), QStringLiteral("null"));
        engine().setProperty(QStringLiteral("vo"), QStringLiteral("null"));
        // Asks for the player so that the factory has run and `player` is set before a test body
        // reads it.
        delegate->playback().player();
        // Drops what was recorded during the setup, so loads() reports what happened in the test
        // itself.
        api->clear();
    }

    // The end of the engine is reported by a callback, so the delegate must live until it has
    // come. qWaitFor keeps the event loop running meanwhile. On a timeout the process is aborted,
    // since a later callback would write to the local `done` after it had gone.
    ~DelegateFixture()
    {
        bool done = false;
        engine().terminate([&done] { done = true; });
        if (!QTest::qWaitFor([&] { return done; }, 10000)) {
            qFatal("the engine did not shut down");
        }
        delegate.reset();
    }

    MpvEngine& engine() const { return delegate->playback().engine(); }

    // The files the engine was asked to load, with their per-file options.
    QList<Load> loads() const
    {
        QList<Load> result;
        for (const QStringList& command : api->commands) {
            if (command.value(0) == u"loadfile") {
                // A command of three words or fewer has no options, as in "loadfile", path, mode.
                // Options are taken from the end rather than from a fixed place, because newer mpv
                // versions expect an index in front of them.
                result.append({command.value(1), command.size() > 3 ? command.last() : QString()});
            }
        }
        return result;
    }

    // Gives null when the window is missing or is not exposed in time. QVERIFY returns without a
    // value and so cannot be used here; the callers check the pointer.
    QQuickWindow* showLibrary()
    {
        delegate->showLibraryWindow();
        QQuickWindow* window = delegate->libraryWindow();
        if (!window || !QTest::qWaitForWindowExposed(window)) {
            return nullptr;
        }
        return window;
    }
};

// Arguments in the tables name media files by "<file.ext>".
QStringList withMedia(const QStringList& arguments)
{
    QStringList result;
    for (QString argument : arguments) {
        // An argument without angle brackets, such as "--start=90", passes through unchanged, and
        // in one with several names the first alone is replaced.
        static const QRegularExpression placeholder(QStringLiteral("<([^>]+)>"));
        const auto match = placeholder.match(argument);
        if (match.hasMatch()) {
            // The whole match is replaced, brackets included, so "<clip.mp4>" becomes the plain
            // path that media gives for clip.mp4.
            argument.replace(match.capturedStart(), match.capturedLength(),
                             media(match.captured(1)));
        }
        result << argument;
    }
    return result;
}

// File URLs are the form openURLs takes; the tables can keep to bare names.
QList<QUrl> mediaUrls(const QStringList& names)
{
    QList<QUrl> urls;
    for (const QString& name : names) {
        urls << QUrl::fromLocalFile(media(name));
    }
    return urls;
}

// Turns the expected loads of a table from bare names into full paths, so they can be compared
// with loads(). The options stay as they are.
QList<Load> mediaLoads(const QList<Load>& loads)
{
    QList<Load> result;
    for (const auto& [name, options] : loads) {
        result.append({media(name), options});
    }
    return result;
}

// With nothing stored, the map is empty and the result is a rectangle of zero size. It equals none
// of the frames the tests set, so a waiting comparison goes on until the real one has been saved.
QRect storedFrame(const DefaultsStore& defaults)
{
    const QVariantMap frame = defaults.value(AppDelegate::libraryFrameKey).toMap();
    return QRect(frame["x"].toInt(), frame["y"].toInt(), frame["width"].toInt(),
                 frame["height"].toInt());
}

// The directory is created first, as a fresh home need not have it. The store lives for this call
// alone, so it is gone before a fixture opens the same file.
void writeSettingsFile(const QString& path, const QVariantMap& values)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    DefaultsStore store(path);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        store.setValue(it.key(), it.value());
    }
}

} // namespace

// Lets the list be a column type. The alias Load also matters: the comma in QPair<QString,
// QString> would split the argument of this macro and of QFETCH.
Q_DECLARE_METATYPE(QList<Load>)

class LaunchTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // In these tables "<name>" stands for a media file's path, an invalid QVariant for no start
    // time, and an empty list for no load. Expected loads name their files without a directory;
    // mediaLoads adds it.
    void argumentsNameTheFileAndItsStart_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("workingDirectory");
        QTest::addColumn<QString>("launchPath");
        QTest::addColumn<QVariant>("launchStart");
        QTest::addColumn<QList<Load>>("loads");

        const QString clip = media("clip.mp4");
        const QString mediaDir = QFileInfo(clip).absolutePath();
        const QVariant none;
        // The start is read as a number and handed on with a decimal, so "--start=90" becomes the
        // per-file option "start=90.0".
        QTest::newRow("start, then path")
            << QStringList{"--start=90", "<clip.mp4>"} << "" << clip << QVariant(90.0)
            << QList<Load>{{"clip.mp4", "start=90.0"}};
        QTest::newRow("path, then start")
            << QStringList{"<clip.mp4>", "--start=90"} << "" << clip << QVariant(90.0)
            << QList<Load>{{"clip.mp4", "start=90.0"}};
        QTest::newRow("start in letters") << QStringList{"--start=abc", "<clip.mp4>"} << "" << clip
                                          << none << QList<Load>{{"clip.mp4", ""}};
        // The first start argument decides even when it cannot be read: "abc" uses up the place,
        // and the 5 after it is not looked at.
        QTest::newRow("only the first start counts")
            << QStringList{"--start=abc", "--start=5", "<clip.mp4>"} << "" << clip << none
            << QList<Load>{{"clip.mp4", ""}};
        QTest::newRow("only the first path counts")
            << QStringList{"<clip.mp4>", "<long.mp4>"} << "" << clip << none
            << QList<Load>{{"clip.mp4", ""}};
        QTest::newRow("relative to the working directory")
            << QStringList{"./clip.mp4"} << mediaDir << clip << none
            << QList<Load>{{"clip.mp4", ""}};
        QTest::newRow("file URL from a launcher")
            << QStringList{QUrl::fromLocalFile(clip).toString()} << "" << clip << none
            << QList<Load>{{"clip.mp4", ""}};
        // An option's value is not an option: YES is the path, and no such file exists.
        QTest::newRow("option and word") << QStringList{"-SomeOption", "YES"} << mediaDir
                                         << QDir(mediaDir).filePath("YES") << none << QList<Load>{};
        // A leading colon belongs to the file name; Qt would read it as a resource.
        QTest::newRow("name beginning with a colon")
            << QStringList{":clip.mp4"} << mediaDir << mediaDir + "/:clip.mp4" << none
            << QList<Load>{};
        // A URL that is not a local file gives no launch path, so nothing is loaded.
        QTest::newRow("other URL") << QStringList{"http://example.com/clip.mp4"} << ""
                                   << "" << none << QList<Load>{};
        // The start is read on its own and kept as 5.0 even though there is no file to apply it
        // to.
        QTest::newRow("options only") << QStringList{"--start=5", "-v"} << ""
                                      << "" << QVariant(5.0) << QList<Load>{};
        QTest::newRow("nothing") << QStringList{} << ""
                                 << "" << none << QList<Load>{};
    }

    // Checks two stages. Building the delegate reads the arguments but loads nothing and shows no
    // window; applicationDidFinishLaunching then loads the file.
    void argumentsNameTheFileAndItsStart()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, workingDirectory);
        QFETCH(QString, launchPath);
        QFETCH(QVariant, launchStart);
        QFETCH(QList<Load>, loads);

        TestHome home;
        const QString previous = QDir::currentPath();
        if (!workingDirectory.isEmpty()) {
            // The current directory belongs to the whole process. It is changed just while the
            // delegate is built, which shows that a relative name is resolved at that point, and
            // is put back before a check could leave the function early.
            QDir::setCurrent(workingDirectory);
        }
        DelegateFixture f(home, withMedia(arguments));
        QDir::setCurrent(previous);

        QCOMPARE(f.delegate->launchPath().value_or(QString()), launchPath);
        // The optional becomes a QVariant, so that a missing start stays distinct from a start of
        // zero.
        QCOMPARE(f.delegate->launchStart() ? QVariant(*f.delegate->launchStart()) : QVariant(),
                 launchStart);
        QVERIFY(!f.delegate->didFinishLaunching());
        QVERIFY(!f.delegate->libraryWindow());
        QVERIFY(f.loads().isEmpty());

        f.delegate->applicationDidFinishLaunching();
        QVERIFY(f.delegate->didFinishLaunching());
        QCOMPARE(f.loads(), mediaLoads(loads));
        // A file that plays comes before the library, which nothing covers here, so it follows.
        QCOMPARE(!f.delegate->libraryWindow(), !loads.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(
            f.delegate->libraryWindow() && f.delegate->libraryWindow()->isVisible(), 20000);
    }

    // A launch file that plays is not held back by the library window, which is built once the
    // file plays: left for the player window to bring back, or shown when nothing else would be,
    // with the error when the file fails.
    void theLibraryFollowsTheLaunchFile_data()
    {
        // The columns give the file, whether a player window is open, whether the library must be
        // seen, and whether an error is expected. The failing file shows that an error brings the
        // library up as well.
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("playerWindow");
        QTest::addColumn<bool>("libraryShown");
        QTest::addColumn<bool>("error");
        QTest::newRow("video in a player window") << "clip.mp4" << true << false << false;
        QTest::newRow("no video") << "audio-only.m4a" << false << true << false;
        QTest::newRow("fails to play") << "notavideo.mp4" << false << true << true;
    }

    // The load is issued inside applicationDidFinishLaunching, while the library is still missing
    // afterwards. It is built later, once the wait below lets the event loop run.
    void theLibraryFollowsTheLaunchFile()
    {
        QFETCH(QString, file);
        QFETCH(bool, playerWindow);
        QFETCH(bool, libraryShown);
        QFETCH(bool, error);
        TestHome home;
        DelegateFixture f(home, {media(file)});
        QQuickWindow player;
        f.delegate->applicationDidFinishLaunching();
        QCOMPARE(f.loads().size(), 1);
        QVERIFY(!f.delegate->libraryWindow());
        if (playerWindow) {
            // The recording player is told that it has a window, and a plain window takes the
            // place of the real one on screen. Both are in place before the wait for the library
            // begins.
            f.player->window = true;
            player.resize(320, 180);
            player.show();
        }
        QTRY_VERIFY_WITH_TIMEOUT(f.delegate->libraryWindow(), 20000);
        QQuickWindow* library = f.delegate->libraryWindow();
        QVERIFY(f.player->calls.contains("libraryWindow"));
        if (libraryShown) {
            // Opacity is checked as well as visibility, because the library is shown transparent
            // and revealed afterwards.
            QTRY_VERIFY_WITH_TIMEOUT(library->isVisible() && library->opacity() == 1, 10000);
        } else {
            // The library is built and shown in one go, if at all.
            QVERIFY(!library->isVisible());
        }
        QCOMPARE(f.delegate->playback().errorMessage().isEmpty(), !error);
    }

    // The engine's window is drawn before its first picture; the library, built on the main
    // thread, would hold that picture back if it were built on the window's first frame.
    void theLibraryWaitsForTheEngineWindowsPicture()
    {
        // Takes the engine's restart, a drawn frame and the first picture apart: after the first
        // two the library must still be missing, and the picture brings it.
        TestHome home;
        DelegateFixture f(home, {media("clip.mp4")});
        QSignalSpy restarted(&f.delegate->playback(), &PlaybackModel::playbackRestarted);
        QQuickWindow player;
        player.resize(320, 180);
        // The test emits framePresented on this item itself, so it decides when the first picture
        // appears.
        auto* surface = new VideoSurfaceItem(nullptr, player.contentItem());
        surface->setSize(player.size());
        // The direct connection runs the lambda on the thread that emits frameSwapped, which may
        // be the render thread, so the counter has to be atomic.
        std::atomic<int> swapped = 0;
        connect(
            &player, &QQuickWindow::frameSwapped, &player, [&swapped] { ++swapped; },
            Qt::DirectConnection);
        f.delegate->applicationDidFinishLaunching();
        f.player->window = true;
        player.show();

        QTRY_VERIFY_WITH_TIMEOUT(restarted.count() > 0, 20000);
        QElapsedTimer sinceRestart;
        sinceRestart.start();
        // A count above this one proves that the window has drawn another frame since playback
        // restarted, still without a picture.
        const int before = swapped;
        player.update();
        QTRY_VERIFY_WITH_TIMEOUT(swapped > before, 10000);
        // Gives queued calls a chance to run, so that a library wrongly built on a window frame
        // would exist by the next check.
        QCoreApplication::processEvents();
        // Past a second the library comes anyway, for a file whose window never shows video.
        if (sinceRestart.elapsed() < 600) {
            // Checked only within 600 ms of the restart, well before the one-second fallback. On a
            // slow machine, with 700 ms gone for example, the check is skipped rather than allowed
            // to fail by chance.
            QVERIFY(!f.delegate->libraryWindow());
        }
        Q_EMIT surface->framePresented(QSize(320, 180), QSize(320, 180));
        QTRY_VERIFY_WITH_TIMEOUT(f.delegate->libraryWindow(), 10000);
        QVERIFY(!f.delegate->libraryWindow()->isVisible());
    }

    // A launch file that plainly cannot play is named on standard error and in the model's
    // error message, which the library window shows; the engine is not asked.
    void aLaunchFileThatCannotBeOpened_data()
    {
        // The expected messages are complete, since the test compares them for equality. They name
        // the file without its directory.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing") << "missing"
                                 << "Could not open gone.mp4: the file does not exist";
        QTest::newRow("unreadable") << "unreadable"
                                    << "Could not open locked.mp4: the file cannot be read";
    }

    void aLaunchFileThatCannotBeOpened()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        TestHome home;
        QString path = QDir(home.path()).filePath("gone.mp4");
        if (kind == u"unreadable") {
            // File permissions do not stop root from reading, so the unreadable row would prove
            // nothing there.
            if (::geteuid() == 0) {
                QSKIP("root reads a file of mode 000; the end-to-end test covers it as nobody");
            }
            path = QDir(home.path()).filePath("locked.mp4");
            QVERIFY(QFile::copy(media("clip.mp4"), path));
            // The empty set of flags takes away every permission, the owner's read permission
            // included.
            QVERIFY(QFile::setPermissions(path, {}));
        }
        DelegateFixture f(home, {path});
        f.delegate->applicationDidFinishLaunching();
        // Checked without waiting: the refusal happens inside applicationDidFinishLaunching, and
        // so does showing the library.
        QCOMPARE(f.delegate->playback().errorMessage(), error);
        QVERIFY(f.loads().isEmpty());
        QVERIFY(f.delegate->libraryWindow() && f.delegate->libraryWindow()->isVisible());
    }

    // `says` is a part of the expected text. When it is empty, the reading must have no text at
    // all. The rows expect status 2 for a refusal and 0 for everything else.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        const auto run = int(CommandLine::Action::run);
        const auto refuse = int(CommandLine::Action::refuse);
        QTest::newRow("a file") << QStringList{"clip.mp4"} << run << 0 << "";
        QTest::newRow("nothing") << QStringList{} << run << 0 << "";
        QTest::newRow("start and file") << QStringList{"--start=5", "a.mp4"} << run << 0 << "";
        // Help wins wherever it stands, even after a file name.
        QTest::newRow("help") << QStringList{"a.mp4", "--help"} << int(CommandLine::Action::help)
                              << 0 << "Usage: brontel";
        QTest::newRow("-h") << QStringList{"-h"} << int(CommandLine::Action::help) << 0
                            << "--version";
        QTest::newRow("version") << QStringList{"--version"} << int(CommandLine::Action::version)
                                 << 0 << "Brontel " BRONTEL_VERSION;
        QTest::newRow("unknown") << QStringList{"--bogus", "a.mp4"} << refuse << 2
                                 << "brontel: unknown option '--bogus'";
        QTest::newRow("unknown short") << QStringList{"-x"} << refuse << 2 << "'-x'";
        QTest::newRow("start without =")
            << QStringList{"--start", "5"} << refuse << 2 << "--start=SECONDS";
        // Qt's own options, which the application object takes, with their values.
        QTest::newRow("Qt's options")
            << QStringList{"-platform", "xcb", "-reverse", "a.mp4"} << run << 0 << "";
        QTest::newRow("Qt's option without its value")
            << QStringList{"-style"} << refuse << 2 << "needs a value";
        // Past "--" nothing is an option, and a value is not read as one.
        QTest::newRow("after --") << QStringList{"--", "--help"} << run << 0 << "";
        QTest::newRow("a value that looks like an option")
            << QStringList{"-name", "--help"} << run << 0 << "";
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QFETCH(int, status);
        QFETCH(QString, says);
        const CommandLine::Reading reading = CommandLine::read(arguments);
        QCOMPARE(int(reading.action), action);
        QCOMPARE(reading.exitStatus, status);
        QVERIFY2(reading.text.contains(says), qPrintable(reading.text));
        // Needed because contains() is true for an empty string: without this line an unexpected
        // message would pass in the rows that expect none.
        QCOMPARE(reading.text.isEmpty(), says.isEmpty());
    }

    // The program itself, without any display: help and the version on standard output with
    // status 0, a refused option on standard error with status 2. Started where files named
    // like its libraries lie, it loads its own.
    void commandLineNeedsNoDisplay_data()
    {
        // An empty column means that the stream must stay empty, so each row also shows that the
        // text went to the right one.
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("--help") << "--help" << 0 << "Usage: brontel"
                                << "";
        QTest::newRow("--version") << "--version" << 0 << "Brontel " BRONTEL_VERSION "\n"
                                   << "";
        QTest::newRow("unknown") << "--frobnicate" << 2 << ""
                                 << "brontel: unknown option '--frobnicate'";
    }

    void commandLineNeedsNoDisplay()
    {
        QFETCH(QString, argument);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // QT_QPA_PLATFORM goes too, as a test run may set it to a platform that works without a
        // display and so hide an attempt to open one.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            environment.remove(QString::fromLatin1(name));
        }
        QTemporaryDir workingDirectory;
        // Decoys under the names of real libraries. If the program looked for its libraries in the
        // working directory, it would meet these and fail to start.
        for (const char* name : {"libQt6Core.so.6", "libmpv.so.2"}) {
            QFile library(workingDirectory.filePath(QString::fromLatin1(name)));
            QVERIFY(library.open(QIODevice::WriteOnly));
            library.write("not a library");
        }
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(workingDirectory.path());
        process.start(QStringLiteral(BRONTEL_EXECUTABLE), {argument});
        QVERIFY(process.waitForFinished(20000));
        // The exit code means something only after a normal exit, so a crash is ruled out first.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), status);
        const QString stdOut = QString::fromLocal8Bit(process.readAllStandardOutput());
        const QString stdErr = QString::fromLocal8Bit(process.readAllStandardError());
        QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.contains(out), qPrintable(stdOut));
        QVERIFY2(err.isEmpty() ? stdErr.isEmpty() : stdErr.contains(err), qPrintable(stdErr));
    }

    // Plays for real and waits until the position has reached the start. The bound of 7.9 leaves
    // room for a position slightly before 8, and the one of 11 rules out a start much later in the
    // file.
    void theEnginePlaysFromTheLaunchStart()
    {
        TestHome home;
        DelegateFixture f(home, {media("long.mp4"), "--start=8"});
        f.delegate->applicationDidFinishLaunching();
        PlaybackModel& model = f.delegate->playback();
        QTRY_VERIFY_WITH_TIMEOUT(model.isLoaded() && model.elapsed() >= 7.9, 20000);
        QVERIFY(model.elapsed() < 11);
    }

    // The rows vary when a request arrives relative to the end of the launch, and whether it names
    // the launch file.
    void openRequests_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("beforeLaunchFinished");
        QTest::addColumn<QStringList>("requested");
        QTest::addColumn<QList<Load>>("loads");

        QTest::newRow("nothing") << QStringList{} << false << QStringList{} << QList<Load>{};
        QTest::newRow("three files open the first")
            << QStringList{} << false << QStringList{"clip.mp4", "long.mp4", "chapters.mkv"}
            << QList<Load>{{"clip.mp4", ""}};
        // A desktop may pass the launch file a second time as an open request. Before the launch
        // has finished, the two count as one load, and it keeps its start.
        QTest::newRow("the launch file, before launch finished")
            << QStringList{"<clip.mp4>", "--start=90"} << true << QStringList{"clip.mp4"}
            << QList<Load>{{"clip.mp4", "start=90.0"}};
        // After the launch the same file is a new request: it is loaded a second time, now without
        // the start.
        QTest::newRow("the launch file, after launch finished")
            << QStringList{"<clip.mp4>", "--start=90"} << false << QStringList{"clip.mp4"}
            << QList<Load>{{"clip.mp4", "start=90.0"}, {"clip.mp4", ""}};
        // Both files are loaded, the requested one first because its request came first, and the
        // launch file after it.
        QTest::newRow("another file, before launch finished")
            << QStringList{"<clip.mp4>", "--start=90"} << true << QStringList{"long.mp4"}
            << QList<Load>{{"long.mp4", ""}, {"clip.mp4", "start=90.0"}};
    }

    void openRequests()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, beforeLaunchFinished);
        QFETCH(QStringList, requested);
        QFETCH(QList<Load>, loads);

        TestHome home;
        DelegateFixture f(home, withMedia(arguments));
        // The two calls are the same in both branches; their order is what the rows compare.
        if (beforeLaunchFinished) {
            f.delegate->openURLs(mediaUrls(requested));
            f.delegate->applicationDidFinishLaunching();
        } else {
            f.delegate->applicationDidFinishLaunching();
            f.delegate->openURLs(mediaUrls(requested));
        }
        QCOMPARE(f.loads(), mediaLoads(loads));
    }

    // A reopen request shows the library only when no window of the application is visible,
    // building it first if need be.
    void reopen_data()
    {
        QTest::addColumn<bool>("libraryBuilt");
        QTest::addColumn<bool>("otherWindowOpen");
        QTest::addColumn<bool>("libraryShown");

        QTest::newRow("closed library comes back") << true << false << true;
        QTest::newRow("library never built is built") << false << false << true;
        QTest::newRow("a visible window: nothing changes") << false << true << false;
    }

    // Asks the delegate as a second start without files would, passing what hasVisibleWindows
    // finds at that moment.
    void reopen()
    {
        QFETCH(bool, libraryBuilt);
        QFETCH(bool, otherWindowOpen);
        QFETCH(bool, libraryShown);

        TestHome home;
        DelegateFixture f(home);
        QQuickWindow* library = nullptr;
        if (libraryBuilt) {
            library = f.showLibrary();
            QVERIFY(library);
            library->close();
            QTRY_VERIFY(!library->isVisible());
        }
        QQuickWindow other;
        if (otherWindowOpen) {
            other.show();
            QVERIFY(QTest::qWaitForWindowExposed(&other));
        }

        QVERIFY(f.delegate->applicationShouldHandleReopen(AppDelegate::hasVisibleWindows()));
        QQuickWindow* now = f.delegate->libraryWindow();
        // The pointer is tested first because the library may still not exist, as in the row with
        // another window open.
        QCOMPARE(now && now->isVisible(), libraryShown);
        if (library) {
            // The closed window has to come back as the same object, not as a new one.
            QCOMPARE(now, library);
        }
    }
};

// Covers the one-time copy of three settings keys from two possible files of the predecessor, done
// while the delegate is being built.
class MigrationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // `standard` is what the application's own file holds already. An invalid QVariant for one of
    // the other two means that no such file is written.
    void copiesThePredecessorsSettingsOnce_data()
    {
        QTest::addColumn<QVariantMap>("standard");
        QTest::addColumn<QVariant>("byApplicationId");
        QTest::addColumn<QVariant>("byName");
        QTest::addColumn<QVariantMap>("expected");

        const QVariant recents = QStringList{media("clip.mp4")};
        const QVariant otherRecents = QStringList{media("long.mp4")};
        const QVariantMap settings{{"autoHideDelay", 5.0}};
        const QVariantMap otherSettings{{"autoHideDelay", 7.0}};
        const QVariant software = QStringList{media("hdr10.mkv")};
        const QVariant none;
        const QVariantMap all{{"recentFiles", recents},
                              {"playerSettings", settings},
                              {"softwareDecodeFiles", software}};

        QTest::newRow("first run copies every key")
            << QVariantMap{} << QVariant(all) << none << all;
        QTest::newRow("from the product name alone")
            << QVariantMap{} << none << QVariant(all) << all;
        // The files are merged key by key. The application id's file supplies the recent files and
        // the player settings, and the other one fills in softwareDecodeFiles, which the first
        // lacks.
        QTest::newRow("the application id wins")
            << QVariantMap{}
            << QVariant(QVariantMap{{"recentFiles", recents}, {"playerSettings", settings}})
            << QVariant(QVariantMap{{"recentFiles", otherRecents},
                                    {"playerSettings", otherSettings},
                                    {"softwareDecodeFiles", software}})
            << all;
        QTest::newRow("existing values stay")
            << QVariantMap{{"playerSettings", otherSettings}} << QVariant(all) << none
            << QVariantMap{{"recentFiles", recents},
                           {"playerSettings", otherSettings},
                           {"softwareDecodeFiles", software}};
        // The marker alone stops the copy: the own file has none of the three keys, yet they stay
        // missing although both sources offer them.
        QTest::newRow("already migrated: nothing")
            << QVariantMap{{"migratedFromOrvi", true}} << QVariant(all) << QVariant(all)
            << QVariantMap{};
        QTest::newRow("no predecessor") << QVariantMap{} << none << none << QVariantMap{};
        QTest::newRow("other keys are not copied")
            << QVariantMap{} << QVariant(QVariantMap{{"lastWindow", "x"}}) << none << QVariantMap{};
    }

    void copiesThePredecessorsSettingsOnce()
    {
        QFETCH(QVariantMap, standard);
        QFETCH(QVariant, byApplicationId);
        QFETCH(QVariant, byName);
        QFETCH(QVariantMap, expected);

        TestHome home;
        const QStringList domains = AppDelegate::predecessorSettingsPaths();
        QCOMPARE(domains.size(), 2);
        // All files have to be written before the fixture is built, because the copy takes place
        // during its construction.
        writeSettingsFile(home.configFile(), standard);
        if (byApplicationId.isValid()) {
            writeSettingsFile(domains[0], byApplicationId.toMap());
        }
        if (byName.isValid()) {
            writeSettingsFile(domains[1], byName.toMap());
        }

        DelegateFixture f(home);
        // The marker is set in every row, including the one where there was nothing to copy.
        QVERIFY(f.defaults->value(AppDelegate::migratedKey).toBool());
        for (const char* key : {"recentFiles", "playerSettings", "softwareDecodeFiles"}) {
            // For a key that is not expected, value() gives an invalid QVariant, which equals what
            // the store returns for a missing key.
            QCOMPARE(f.defaults->value(key), expected.value(key));
        }
        QVERIFY(!f.defaults->contains("lastWindow"));
        // The model is created after the copy and starts from it.
        if (expected.contains("recentFiles")) {
            QCOMPARE(f.delegate->playback().recents(),
                     QList<QUrl>{QUrl::fromLocalFile(expected["recentFiles"].toStringList()[0])});
        }
        if (expected.contains("playerSettings")) {
            QCOMPARE(f.delegate->playback().settings().autoHideDelay(),
                     expected["playerSettings"].toMap()["autoHideDelay"].toDouble());
        }
    }

    // The predecessor's file appears only after the first run. The second run must leave it alone,
    // since the first has already set the marker.
    void triesOnceEvenWhenNothingWasThere()
    {
        TestHome home;
        {
            // The inner block ends the first run, engine included, before the file is written and
            // the second delegate starts.
            DelegateFixture first(home);
        }
        writeSettingsFile(AppDelegate::predecessorSettingsPaths()[0],
                          {{"recentFiles", QStringList{media("clip.mp4")}}});
        DelegateFixture second(home);
        QVERIFY(!second.defaults->contains("recentFiles"));
    }
};

// Covers the library window's life: its first size and place, its saved frame, its menus and its
// keyboard commands.
class LibraryWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Follows one window through building, moving, closing and showing again, and checks that it
    // stays the same object throughout.
    void isBuiltOnceCentredAndKept()
    {
        TestHome home;
        DelegateFixture f(home);
        QQuickWindow* window = f.showLibrary();
        QVERIFY(window);
        QCOMPARE(window->title(), QStringLiteral("Brontel"));
        QCOMPARE(window->minimumSize(), QSize(760, 480));
        // Revealed once its first frame is drawn.
        QTRY_COMPARE(window->opacity(), 1.0);
        const QRect available = window->screen()->availableGeometry();
        // On a screen smaller than 1100 by 720 the window takes the available size instead, so the
        // expected size is limited in the same way.
        QCOMPARE(window->size(), QSize(1100, 720).boundedTo(available.size()));
        // Two pixels of tolerance for the halves lost when an odd width or height is centred.
        QVERIFY((window->geometry().center() - available.center()).manhattanLength() <= 2);
        QVERIFY(f.player->calls.contains("libraryWindow"));

        // Closed, it is hidden, not destroyed, and comes back as it was.
        const QRect moved(40, 30, 800, 500);
        window->setGeometry(moved);
        // Saved once the window system has settled on it.
        QTRY_COMPARE(storedFrame(*f.defaults), moved);
        QVERIFY(window->close());
        QTRY_VERIFY(!window->isVisible());
        // Made transparent by hand, so that the check for opacity 1 below proves that showing the
        // window again also reveals it.
        window->setOpacity(0);
        f.delegate->showLibraryWindow();
        QCOMPARE(f.delegate->libraryWindow(), window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->geometry(), moved);
        QTRY_COMPARE(window->opacity(), 1.0);
        // The player is told about the library once, when it is built, and not again when it is
        // shown a second time.
        QCOMPARE(f.player->calls.count("libraryWindow"), 1);
    }

    // A stored frame is used only if it can be seen and is large enough; otherwise the window is
    // centred as on a first run.
    void restoresTheSavedFrame_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("restored");

        const auto frame = [](double x, double y, double w, double h) {
            return QVariant(QVariantMap{{"x", x}, {"y", y}, {"width", w}, {"height", h}});
        };
        QTest::newRow("saved by an earlier run") << frame(20, 40, 820, 500) << true;
        QTest::newRow("off every screen") << frame(-5000, -5000, 820, 500) << false;
        // 300 by 200 lies below the window's minimum of 760 by 480.
        QTest::newRow("below the minimum size") << frame(20, 40, 300, 200) << false;
        QTest::newRow("not a frame") << QVariant("20 40 820 500") << false;
    }

    void restoresTheSavedFrame()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, restored);

        TestHome home;
        // Written before the fixture, so the delegate finds the frame the way a later run would.
        writeSettingsFile(home.configFile(), {{AppDelegate::libraryFrameKey, stored}});
        DelegateFixture f(home);
        QQuickWindow* window = f.showLibrary();
        QVERIFY(window);
        if (restored) {
            QCOMPARE(window->geometry(), QRect(20, 40, 820, 500));
        } else {
            const QRect available = window->screen()->availableGeometry();
            QVERIFY((window->geometry().center() - available.center()).manhattanLength() <= 2);
        }
    }

    // The frame has to travel through the settings file: the first delegate and its store are gone
    // before the second fixture reads it.
    void remembersTheFrameForTheNextRun()
    {
        TestHome home;
        const QRect moved(60, 50, 900, 560);
        {
            DelegateFixture f(home);
            QQuickWindow* window = f.showLibrary();
            QVERIFY(window);
            window->setGeometry(moved);
            QTRY_COMPARE(storedFrame(*f.defaults), moved);
        }
        DelegateFixture next(home);
        QQuickWindow* window = next.showLibrary();
        QVERIFY(window);
        QCOMPARE(window->geometry(), moved);
    }

    // Checks the menus' titles, then each command's text, keys and state, and last what the
    // commands do. Quit comes at the end because it shuts the engine down.
    void menuBar()
    {
        TestHome home;
        DelegateFixture f(home);
        QQuickWindow* window = f.showLibrary();
        QVERIFY(window);

        QObject* bar = window->findChild<QObject*>("menuBar");
        QVERIFY(bar);
        QStringList titles;
        // The menus are a QML list property, which C++ can read through QQmlListReference without
        // knowing the QML type.
        const QQmlListReference menus(bar, "menus");
        for (qsizetype i = 0; i < menus.count(); ++i) {
            titles << menus.at(i)->property("title").toString();
        }
        QCOMPARE(titles, (QStringList{"File", "Window"}));

        struct Command {
            const char* menu;
            const char* name;
            QString text;
            QString keys;
            bool enabled;
        };
        const QList<Command> commands{
            {"fileMenu", "openCommand", "Open\u2026", "Ctrl+O", true},
            {"fileMenu", "settingsCommand", "Settings\u2026", "Ctrl+,", true},
            {"fileMenu", "quitCommand", "Quit", "Ctrl+Q", true},
            {"windowMenu", "libraryCommand", "Library", "Shift+Ctrl+L", true},
        };
        for (const Command& command : commands) {
            // The command is looked up inside its menu and not in the whole window, so one placed
            // in the wrong menu is noticed.
            QObject* menu = window->findChild<QObject*>(command.menu);
            QVERIFY(menu);
            QObject* item = menu->findChild<QObject*>(command.name);
            QVERIFY2(item, command.name);
            QCOMPARE(item->property("text").toString(), command.text);
            QCOMPARE(item->property("shortcutText").toString(), command.keys);
            QCOMPARE(item->property("enabled").toBool(), command.enabled);
        }

        // Gives false both when no item has that name and when the item has no `triggered`, so
        // each use can be verified directly.
        const auto trigger = [&](const char* name) {
            // What a click on the item emits.
            QObject* item = window->findChild<QObject*>(name);
            return item && QMetaObject::invokeMethod(item, "triggered");
        };
        QVERIFY(trigger("openCommand"));
        // The scripted panel records the request instead of opening a dialog, so the prompt can be
        // read at once.
        QCOMPARE(f.panel.requests.size(), 1);
        QCOMPARE(f.panel.requests[0].prompt, QStringLiteral("Play"));

        QVERIFY(trigger("settingsCommand"));
        QQuickWindow* settings = f.delegate->settingsWindow();
        QVERIFY(settings);
        QTRY_VERIFY(settings->isVisible());
        settings->close();

        // Hidden and not closed: closing the last window while nothing plays would make the
        // application quit.
        window->hide();
        QVERIFY(trigger("libraryCommand"));
        QTRY_VERIFY(window->isVisible());

        QSignalSpy approved(f.delegate.get(), &AppDelegate::terminationApproved);
        QVERIFY(trigger("quitCommand"));
        QTRY_COMPARE_WITH_TIMEOUT(approved.count(), 1, 20000);
    }

    void commandKeysReachEveryWindow_data()
    {
        QTest::addColumn<bool>("fromPlayerWindow");
        QTest::newRow("library window has the focus") << false;
        QTest::newRow("another window has the focus") << true;
    }

    // Sends real key events to the window that has the focus, to show that the commands do not
    // depend on the library having it.
    void commandKeysReachEveryWindow()
    {
        QFETCH(bool, fromPlayerWindow);

        TestHome home;
        DelegateFixture f(home);
        QQuickWindow* library = f.showLibrary();
        QVERIFY(library);
        // Stands in for the player window: an unrelated window of the application.
        QQuickWindow player;
        player.resize(320, 240);
        QWindow* target = library;
        if (fromPlayerWindow) {
            player.show();
            QVERIFY(QTest::qWaitForWindowExposed(&player));
            target = &player;
        }
        target->requestActivate();
        // Shortcuts are matched against the active window, so the keys must wait until the window
        // system has really activated it.
        QVERIFY(QTest::qWaitForWindowActive(target));

        QTest::keyClick(target, Qt::Key_O, Qt::ControlModifier);
        // Exactly one request also shows that the shortcut is not handled twice while two windows
        // are open.
        QCOMPARE(f.panel.requests.size(), 1);
        QCOMPARE(f.panel.requests[0].prompt, QStringLiteral("Play"));

        // In the other row the library is itself the target of the keys, so it cannot be hidden
        // before a key is sent to it.
        if (fromPlayerWindow) {
            library->hide();
            QTest::keyClick(target, Qt::Key_L, Qt::ShiftModifier | Qt::ControlModifier);
            QTRY_VERIFY(library->isVisible());
        }

        QSignalSpy approved(f.delegate.get(), &AppDelegate::terminationApproved);
        QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier);
        // The shutdown begins within the key press, while the approval follows only when the
        // engine has ended.
        QVERIFY(f.delegate->playback().isShuttingDown);
        QTRY_COMPARE_WITH_TIMEOUT(approved.count(), 1, 20000);
    }
};

// Covers how the application ends: the answer to a quit request, the closing of the last window,
// and signals from the system.
class TerminationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // "now" means that no engine is left to wait for; "later" means that terminationApproved will
    // follow.
    void replies_data()
    {
        QTest::addColumn<bool>("engineCreated");
        QTest::addColumn<bool>("engineAlreadyGone");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("reply");

        // The enumeration travels through the table as int, and the test converts its replies in
        // the same way.
        const int now = int(AppDelegate::TerminateReply::now);
        const int later = int(AppDelegate::TerminateReply::later);
        QTest::newRow("engine never started") << false << false << 1 << now;
        QTest::newRow("engine already shut down") << true << true << 1 << now;
        QTest::newRow("engine running") << true << false << 1 << later;
        QTest::newRow("twice in a row: one shutdown") << true << false << 2 << later;
    }

    void replies()
    {
        QFETCH(bool, engineCreated);
        QFETCH(bool, engineAlreadyGone);
        QFETCH(int, requests);
        QFETCH(int, reply);

        TestHome home;
        DelegateFixture f(home, {}, !engineCreated);
        if (engineAlreadyGone) {
            bool done = false;
            // Ends the engine before the request is made, so the delegate finds one that was
            // created but is already gone.
            f.engine().terminate([&done] { done = true; });
            QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        }
        // Counted from here, so that the checks below measure only the shutdown that the request
        // causes.
        const int destroyedBefore = f.api->destroyed;
        QSignalSpy approved(f.delegate.get(), &AppDelegate::terminationApproved);

        QList<int> replies;
        for (int i = 0; i < requests; ++i) {
            replies << int(f.delegate->applicationShouldTerminate());
        }
        QCOMPARE(replies, QList<int>(requests, reply));

        // With no engine running, nothing may be started: neither the shutdown flag nor the
        // player's preparation.
        if (reply == int(AppDelegate::TerminateReply::now)) {
            QVERIFY(!f.delegate->playback().isShuttingDown);
            QVERIFY(!f.player->calls.contains("prepareForTermination"));
            return;
        }
        QVERIFY(f.delegate->playback().isShuttingDown);
        // Once, even in the row with two requests: the second joins the shutdown already under
        // way.
        QCOMPARE(f.player->calls.count("prepareForTermination"), 1);
        // The answer comes only once libmpv is destroyed, and only once.
        QCOMPARE(approved.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(approved.count(), 1, 20000);
        QCOMPARE(f.api->destroyed - destroyedBefore, 1);
        QCOMPARE(int(f.delegate->applicationShouldTerminate()), reply);
        // An unwanted second approval would come through the event loop, so it gets 200 ms to
        // appear before the counts are checked again.
        QTest::qWait(200);
        QCOMPARE(approved.count(), 1);
        QCOMPARE(f.api->destroyed - destroyedBefore, 1);
    }

    // The count is read straight after the call, so the approval has to be emitted within
    // requestTermination itself when there is no engine.
    void requestApprovesAtOnceWithoutAnEngine()
    {
        TestHome home;
        DelegateFixture f(home, {}, true);
        QSignalSpy approved(f.delegate.get(), &AppDelegate::terminationApproved);
        f.delegate->requestTermination();
        QCOMPARE(approved.count(), 1);
    }

    // Only closing the library, with no player window and no other window open, ends the
    // application.
    void closingTheLastWindow_data()
    {
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("playerWindowOpen");
        QTest::addColumn<bool>("otherWindowOpen");
        QTest::addColumn<bool>("quits");

        QTest::newRow("nothing playing: quits") << true << false << false << true;
        QTest::newRow("a player window is open") << true << true << false << false;
        QTest::newRow("another window is still open") << true << false << true << false;
        // As the player does while a video plays.
        QTest::newRow("hidden, not closed") << false << false << false << false;
    }

    void closingTheLastWindow()
    {
        QFETCH(bool, closed);
        QFETCH(bool, playerWindowOpen);
        QFETCH(bool, otherWindowOpen);
        QFETCH(bool, quits);

        TestHome home;
        DelegateFixture f(home);
        // The recording player merely reports a window here; none is put on the screen.
        f.player->window = playerWindowOpen;
        QQuickWindow* library = f.showLibrary();
        QVERIFY(library);
        QQuickWindow other;
        if (otherWindowOpen) {
            other.show();
            QVERIFY(QTest::qWaitForWindowExposed(&other));
        }
        QSignalSpy approved(f.delegate.get(), &AppDelegate::terminationApproved);

        if (closed) {
            QVERIFY(library->close());
        } else {
            // Hiding sends no close event, which is how the delegate can tell this from a user
            // closing the window.
            library->hide();
        }
        QTRY_VERIFY(!library->isVisible());
        if (quits) {
            QTRY_VERIFY(f.delegate->playback().isShuttingDown);
            QTRY_COMPARE_WITH_TIMEOUT(approved.count(), 1, 20000);
        } else {
            // Nothing marks the absence of a shutdown, so the test lets 300 ms of events pass and
            // then looks.
            QTest::qWait(300);
            QCOMPARE(approved.count(), 0);
            QVERIFY(!f.delegate->playback().isShuttingDown);
        }
    }

    void signalsArriveOnTheMainThread_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    void signalsArriveOnTheMainThread()
    {
        QFETCH(int, signalNumber);
        // The object has to exist before a signal is raised, since the default action of all three
        // signals would end the test process. The underscore avoids Qt's keyword macro `signals`.
        TerminationSignals signals_;
        QSignalSpy received(&signals_, &TerminationSignals::received);
        QThread* main = QThread::currentThread();
        QThread* deliveredOn = nullptr;
        connect(&signals_, &TerminationSignals::received, this,
                [&] { deliveredOn = QThread::currentThread(); });
        ::raise(signalNumber);
        // The raise itself does not deliver the notification to the test; the event loop has to
        // run for it, hence the waiting comparison.
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received[0][0].toInt(), signalNumber);
        QCOMPARE(deliveredOn, main);
    }
};

// Drives the real Qt file dialog without a user: each case finds the open dialog among the
// application's windows and answers it from code.
class FilePanelTest : public QObject {
    Q_OBJECT

    static QFileDialog* openDialog()
    {
        // Only a visible dialog counts, because a finished one may remain for a moment, hidden,
        // until it is deleted.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
                return dialog;
            }
        }
        return nullptr;
    }

private Q_SLOTS:
    // Runs after each row. A dialog left open would otherwise be found by the next row's
    // openDialog.
    void cleanup() { QTRY_VERIFY(!openDialog()); }

    void configuresTheDialog_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<bool>("multiple");
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<QStringList>("filters");

        // A request without extensions must leave the dialog's filters alone, so a fresh dialog
        // supplies the expected value, whatever the language.
        const QStringList everything = QFileDialog().nameFilters();
        QTest::newRow("open") << "Play" << true << QStringList{} << int(QFileDialog::ExistingFiles)
                              << everything;
        QTest::newRow("queue") << "Add to Queue" << true << QStringList{}
                               << int(QFileDialog::ExistingFiles) << everything;
        // The extensions become one filter entry with a pattern for each of them, and a single
        // file can be chosen.
        QTest::newRow("subtitle")
            << "Add Subtitle" << false << PlaybackModel::subtitleExtensions
            << int(QFileDialog::ExistingFile)
            << QStringList{"Subtitles (*.srt *.ass *.ssa *.vtt *.sub *.sup *.idx *.smi)"};
    }

    void configuresTheDialog()
    {
        QFETCH(QString, prompt);
        QFETCH(bool, multiple);
        QFETCH(QStringList, extensions);
        QFETCH(int, fileMode);
        QFETCH(QStringList, filters);

        QtFilePanel panel;
        QObject context;
        // The request's three values are the accept button's label, whether several files may be
        // chosen, and the allowed extensions.
        panel.choose({prompt, multiple, extensions}, &context, [](const QList<QUrl>&) {});
        QFileDialog* dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->labelText(QFileDialog::Accept), prompt);
        QCOMPARE(int(dialog->fileMode()), fileMode);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
        QCOMPARE(dialog->nameFilters(), filters);
        // The call must not block the other windows, so the dialog has to be modeless.
        QVERIFY(!dialog->isModal());
        dialog->reject();
    }

    // Cancelling gives no answer at all, not an empty list; the same holds when the asker has
    // gone.
    void answers_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("answers");
        QTest::newRow("chosen") << "accept" << 1;
        QTest::newRow("cancelled") << "reject" << 0;
        QTest::newRow("asker gone") << "destroy context" << 0;
    }

    void answers()
    {
        QFETCH(QString, outcome);
        QFETCH(int, answers);

        QtFilePanel panel;
        // Held by a pointer so that one row can destroy the asker while the dialog is still open.
        auto context = std::make_unique<QObject>();
        QList<QList<QUrl>> received;
        QList<QThread*> threads;
        panel.choose({"Play", true, {}}, context.get(), [&](const QList<QUrl>& chosen) {
            received << chosen;
            threads << QThread::currentThread();
        });
        // The panel returns at once and answers later.
        QVERIFY(received.isEmpty());
        // A QPointer turns null when the dialog is deleted, which lets the checks below watch it
        // disappear without touching freed memory.
        QPointer<QFileDialog> dialog = openDialog();
        QVERIFY(dialog);

        const QString chosen = media("clip.mp4");
        if (outcome == u"accept") {
            dialog->selectFile(chosen);
            // Called by name through the meta-object system because accept is protected in
            // QFileDialog.
            QMetaObject::invokeMethod(dialog, "accept");
        } else if (outcome == u"reject") {
            dialog->reject();
        } else {
            // Destroying the context has to close the dialog and drop the callback, whose asker no
            // longer exists.
            context.reset();
        }
        QTRY_VERIFY(!dialog || !dialog->isVisible());
        QCOMPARE(received.size(), answers);
        if (answers) {
            QCOMPARE(received[0], QList<QUrl>{QUrl::fromLocalFile(chosen)});
            QCOMPARE(threads[0], QThread::currentThread());
        }
        // Done with, the dialog goes away.
        QTRY_VERIFY(!dialog);
    }
};

// The real program, started twice or more under the test's display, as a user would.
class SingleInstanceTest : public QObject {
    Q_OBJECT

    struct Launches {
        QList<QProcess*> processes;
        // Also runs when a failed check leaves the test early, so no program outlives its case.
        // What happened is shown before a process still running is killed.
        ~Launches()
        {
            for (QProcess* process : processes) {
                showWhatHappened(*process, QStringLiteral(BRONTEL_EXECUTABLE));
                if (process->state() != QProcess::NotRunning) {
                    process->kill();
                    process->waitForFinished(5000);
                }
                delete process;
            }
        }
    };

    // Filled by prepare and used by launch, so prepare has to come first in each case.
    QProcessEnvironment m_environment;
    // The private bus daemon, if the case uses one; cleanup ends it after each row.
    QProcess m_bus;

    // The returned process belongs to `launches`, which deletes it, so the pointer is good only as
    // long as that object.
    QProcess* launch(Launches& launches, const QStringList& arguments,
                     const QString& workingDirectory = {})
    {
        auto* process = new QProcess;
        launches.processes << process;
        preparePostmortem(*process);
        process->setProcessEnvironment(m_environment);
        // Error output is passed on to the test's own, so the program's messages appear in the
        // log; its standard output is discarded.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setStandardOutputFile(QProcess::nullDevice());
        if (!workingDirectory.isEmpty()) {
            process->setWorkingDirectory(workingDirectory);
        }
        process->start(QStringLiteral(BRONTEL_EXECUTABLE), arguments);
        return process;
    }

    // Reads the file the running program writes, from outside it. A missing file or one that does
    // not parse gives an empty object, so callers can simply poll until the value appears.
    static QJsonObject settings(const TestHome& home)
    {
        QFile file(home.configFile());
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // The paths keep the order of the file, with the most recently opened one first.
    static QStringList recents(const TestHome& home)
    {
        QStringList paths;
        for (const auto& value : settings(home).value("recentFiles").toArray()) {
            paths << value.toString();
        }
        return paths;
    }

    // A timeout, a crash and an exit status other than 0 all count as failure. The stacks are
    // asked for before the result is formed, while a process that hangs is still there to look at.
    static bool finishedCleanly(QProcess* process, int timeout)
    {
        const bool finished = process->waitForFinished(timeout);
        showStacks(*process, QStringLiteral(BRONTEL_EXECUTABLE));
        return finished && process->exitStatus() == QProcess::NormalExit &&
               process->exitCode() == 0;
    }

    enum class Bus { private_, unreachable, noAddress };

    // A private session bus, an address where none answers, or no address at all.
    bool prepare(const TestHome& home, Bus bus)
    {
        m_environment = QProcessEnvironment::systemEnvironment();
        if (bus == Bus::unreachable) {
            // Names a socket that does not exist, so the program has an address to try but cannot
            // connect.
            m_environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
            return true;
        }
        if (bus == Bus::noAddress) {
            m_environment.remove("DBUS_SESSION_BUS_ADDRESS");
            // What libdbus would launch a bus with, found on the path where the system has none;
            // it leaves a mark.
            const QString bin = QDir(home.path()).filePath("bin");
            QDir().mkpath(bin);
            QFile launcher(bin + "/dbus-launch");
            if (!launcher.open(QIODevice::WriteOnly)) {
                return false;
            }
            // The script ends with status 1 and prints no address, so even if it is run, no bus
            // comes of it.
            launcher.write("#!/bin/sh\ntouch \"$(dirname \"$0\")/launched\"\nexit 1\n");
            launcher.close();
            launcher.setPermissions(launcher.permissions() | QFileDevice::ExeOwner);
            // Placed at the front of the path, so this launcher is found before one the system may
            // have.
            m_environment.insert("PATH", bin + ':' + m_environment.value("PATH"));
            return true;
        }
        // Without forking, the daemon stays a child that cleanup can end, and it prints its
        // address on standard output, where the next lines read it.
        m_bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!m_bus.waitForStarted(5000) || !m_bus.waitForReadyRead(5000)) {
            return false;
        }
        // The line ends with a newline, which must not become part of the address.
        m_environment.insert("DBUS_SESSION_BUS_ADDRESS",
                             QString::fromUtf8(m_bus.readLine()).trimmed());
        return true;
    }

private Q_SLOTS:
    void cleanup()
    {
        if (m_bus.state() != QProcess::NotRunning) {
            m_bus.terminate();
            m_bus.waitForFinished(5000);
        }
    }

    // What another process may make the running one open.
    void acceptsOnlyLocalFiles_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("accepted");

        QTest::newRow("absolute path")
            << QStringList{"/videos/a.mp4"} << QStringList{"file:///videos/a.mp4"};
        // The path is normalised: "x/.." disappears and "%20" becomes a space, which leaves
        // /videos/b c.mkv.
        QTest::newRow("file URL, tidied") << QStringList{"file:///videos/x/../b%20c.mkv"}
                                          << QStringList{"file:///videos/b c.mkv"};
        QTest::newRow("localhost")
            << QStringList{"file://localhost/videos/a.mp4"} << QStringList{"file:///videos/a.mp4"};
        // Each entry fails for its own reason: a relative path, an option, another scheme, a
        // remote host, a null character, a malformed URL or no text at all.
        QTest::newRow("not local") << QStringList{"relative.mp4",
                                                  "--script=/tmp/x.lua",
                                                  "http://example.com/a.mp4",
                                                  "ytdl://x",
                                                  "file://server/share/a.mp4",
                                                  "file:relative.mp4",
                                                  "file:///videos/a%00.mp4",
                                                  "file::/videos/a.mp4",
                                                  ""}
                                   << QStringList{};
        // Bad entries are dropped one by one; the good ones stay, in their order.
        QTest::newRow("the good among the bad")
            << QStringList{"--start=3", "/videos/a.mp4", "https://x/y", "file:///videos/b.mp4"}
            << QStringList{"file:///videos/a.mp4", "file:///videos/b.mp4"};
    }

    void acceptsOnlyLocalFiles()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, accepted);
        QStringList urls;
        for (const QUrl& url : SingleInstance::acceptedFiles(entries)) {
            // Actual and expected URLs are written with the same options, so a difference in
            // encoding alone does not fail the comparison.
            urls << url.toString(QUrl::PreferLocalFile | QUrl::FullyDecoded);
        }
        QStringList expected;
        for (const QString& url : accepted) {
            expected << QUrl(url).toString(QUrl::PreferLocalFile | QUrl::FullyDecoded);
        }
        QCOMPARE(urls, expected);
    }

    // Whether a bus is looked for: an address, or the runtime directory's socket.
    void expectsASessionBusWhereOneCanBeFound_data()
    {
        // "runtime", "socket" and "file" are words for the test to act on: the first becomes the
        // address of the temporary socket path, the others say what is created there.
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("runtimeBus");
        QTest::addColumn<bool>("expected");
        // An address counts by being named; whether something answers there is not asked at this
        // point.
        QTest::newRow("address") << "unix:path=/nonexistent/bus"
                                 << "" << true;
        // What a start without a bus names, so that libdbus does not launch one.
        QTest::newRow("the runtime socket named, missing") << "runtime"
                                                           << "" << false;
        QTest::newRow("runtime socket") << ""
                                        << "socket" << true;
        // A plain file in the socket's place is not a bus, so its existence alone must not be
        // enough.
        QTest::newRow("a file named bus") << ""
                                          << "file" << false;
        QTest::newRow("neither") << ""
                                 << "" << false;
    }

    void expectsASessionBusWhereOneCanBeFound()
    {
        QFETCH(QString, address);
        QFETCH(QString, runtimeBus);
        QFETCH(bool, expected);

        QTemporaryDir runtime;
        const QString bus = runtime.filePath("bus");
        QLocalServer server;
        if (runtimeBus == "socket") {
            // Listening creates a real socket at that path, which stays as long as `server`
            // exists.
            QVERIFY(server.listen(bus));
        } else if (runtimeBus == "file") {
            QFile file(bus);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QByteArray savedAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        if (address == "runtime") {
            address = "unix:path=" + bus;
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        // The result is kept and compared only after both variables are back, because a failing
        // check returns at once and would leave them changed for later cases.
        const bool found = SingleInstance::sessionBusExpected();
        qputenv("DBUS_SESSION_BUS_ADDRESS", savedAddress);
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        QCOMPARE(found, expected);
    }

    void laterLaunchesHandTheirFilesOver_data()
    {
        QTest::addColumn<Bus>("bus");
        QTest::newRow("session bus") << Bus::private_;
        QTest::newRow("local socket, bus unreachable") << Bus::unreachable;
        // libdbus would try to start a bus through the X server.
        QTest::newRow("local socket, no bus address") << Bus::noAddress;
    }

    // Runs the hand-over once for each kind of bus, and the outcome must be the same: one program
    // keeps running, and later starts pass on their files and leave.
    void laterLaunchesHandTheirFilesOver()
    {
        QFETCH(Bus, bus);

        TestHome home;
        QVERIFY(prepare(home, bus));
        Launches launches;
        const QString first = media("long.mp4");
        QProcess* running = launch(launches, {first});
        // The recent files show that the first program is up and has opened its file. A second
        // start before that might itself become the running one.
        QTRY_VERIFY_WITH_TIMEOUT(recents(home).value(0) == first, 30000);

        // A second launch elsewhere names a file relative to where it was started, behind an
        // option and a URL that are not files.
        QTemporaryDir elsewhere;
        QVERIFY(QDir(elsewhere.path()).mkpath("sub"));
        const QString handed = elsewhere.filePath("sub/handed.mp4");
        // A copy under another path, so that the recent files can tell the handed file from the
        // first.
        QVERIFY(QFile::copy(first, handed));
        QProcess* second =
            launch(launches, {"--start=3", "http://example.com/x.mp4", "sub/handed.mp4"},
                   elsewhere.path());
        // The second start must end by itself with status 0, without staying open as another
        // player.
        QVERIFY(finishedCleanly(second, 20000));
        QTRY_VERIFY_WITH_TIMEOUT(recents(home).value(0) == handed, 20000);
        // Exactly two entries: the web address has left no trace, and the relative name was
        // resolved against the second start's directory.
        QCOMPARE(recents(home), (QStringList{handed, first}));

        // A launch without files is a reopen request, and leaves too.
        QVERIFY(finishedCleanly(launch(launches, {}), 20000));
        // The reopen request must not end or replace the program that received it.
        QCOMPARE(running->state(), QProcess::Running);

        // Asked to end while it plays, the running one shuts the engine down and exits.
        running->terminate();
        // terminate sends SIGTERM, so a clean result means that the handler ran and the program
        // left through its normal path with status 0.
        QVERIFY(finishedCleanly(running, 10000));
        // No launch had a session bus started for it, which its own code would not use.
        QVERIFY(!QFile::exists(QDir(home.path()).filePath("bin/launched")));
    }

    // SIGTERM is missing here because the hand-over test already ends its running program with it.
    void signalsQuitCleanly_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    void signalsQuitCleanly()
    {
        QFETCH(int, signalNumber);

        TestHome home;
        QVERIFY(prepare(home, Bus::unreachable));
        Launches launches;
        QProcess* running = launch(launches, {});
        // The settings file appears once the delegate exists; the handlers are in place by then.
        QTRY_VERIFY_WITH_TIMEOUT(settings(home).contains("migratedFromOrvi"), 30000);
        // QProcess itself offers only SIGTERM and SIGKILL, so these signals go through the system
        // call, which returns 0 when the signal was sent.
        QVERIFY(::kill(pid_t(running->processId()), signalNumber) == 0);
        QVERIFY(finishedCleanly(running, 10000));
    }
};

int main(int argc, char** argv)
{
    // Each test's temporary home goes away, and with it any cache Mesa would keep there.
    qputenv("MESA_SHADER_CACHE_DISABLE", "true");
    // A QApplication rather than a QGuiApplication, because the file dialog is a widget. The
    // variable above is set first, so that it is in place before graphics are loaded.
    QApplication app(argc, argv);
    LaunchTest launch;
    MigrationTest migration;
    LibraryWindowTest library;
    TerminationTest termination;
    FilePanelTest filePanel;
    SingleInstanceTest singleInstance;
    // The number of failures becomes the exit status, so zero means that all suites passed.
    const int failures = runSuites(
        argc, argv, {&launch, &migration, &library, &termination, &filePanel, &singleInstance});
    // Windows and delegates the cases closed are deleted later; let that happen before exit, so
    // the leak checker sees only what is really lost.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Destroying those objects and handling the remaining events can schedule further deletions,
    // so a second pass for deferred deletes follows.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return failures;
}

#include "tst_app.moc"

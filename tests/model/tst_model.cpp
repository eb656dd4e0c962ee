/*
 * Drives a PlaybackModel and checks what it shows and remembers: title, status, errors, tracks,
 * queue and recent files. Some tests open real media and wait with the QTRY macros, because the
 * engine answers later. Others hand property values and events straight to the model with feed and
 * handle, which fixes their order and lets the result be compared at once. Commands and property
 * writes sent to the engine are logged by the api object, and calls to the window by the player
 * object, so tests can assert on both sides. Finally, main hands this suite and those from the
 * factory functions to runSuites.
 */
#include "ModelFixture.h"
#include "MpvRenderHost.h"
#include "NodeTrees.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSignalSpy>

#include <cmath>
#include <limits>

using namespace testing;
using MpvEvents::Property;

// The caller owns each returned suite; main puts them in unique_ptr. Returning a plain QObject
// pointer keeps the suite classes unknown here, so they need no header.
QObject* makeRecordsTest();
QObject* makeTransportTest();
QObject* makeQueueAndRecentsTest();
QObject* makeTelemetryTest();
QObject* makeResumeTest();

namespace {
// A renderer that cannot draw, as on a display without the OpenGL the engine needs.
struct RefusingRenderHost : MpvRenderHost {
    // Static, so a data row can name the expected text before any host exists.
    static inline const QString error = QStringLiteral("Could not create the video renderer: x");
    int started = 0;
    int stopped = 0;
    // Hands back the error text at once and drops both arguments, so nothing may wait for the
    // callback. The count lets a test prove the host was asked exactly once, or not at all.
    std::optional<QString> engineStarted(mpv_handle*, std::function<void(const QString&)>) override
    {
        ++started;
        return error;
    }
    // Calls released straight away because there is nothing to free. The count shows whether a
    // host that refused to start is still told to stop.
    void engineStopping(std::function<void()> released) override
    {
        ++stopped;
        released();
    }
};

// Builds a playlist value of count entries named /v/0.mp4 upward, with "current" true for the
// entry at that index. For example, playlist(2, 1) lists /v/0.mp4 and /v/1.mp4 and marks the
// second; an index outside the range marks none.
MpvValue playlist(int count, int current)
{
    MpvNodeList list;
    for (int i = 0; i < count; ++i) {
        list.push_back(MpvNode{nodeMap({{"filename", MpvNode{QStringLiteral("/v/%1.mp4").arg(i)}},
                                        {"current", MpvNode{i == current}}})});
    }
    return MpvValue::node(MpvNode{std::move(list)});
}
} // namespace

class ModelCoreTest : public QObject {
    Q_OBJECT
    TestHome home;

private Q_SLOTS:
    // Qt Test runs this once before the other tests. Pinning the locale keeps expected texts such
    // as language names and decimals from depending on the machine's settings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void startsIdle()
    {
        ModelFixture f(home);
        QCOMPARE(f.model->title(), QStringLiteral("No video selected"));
        QCOMPARE(f.model->status(), QStringLiteral("Open a video to begin"));
        QCOMPARE(f.model->buffering(), QStringLiteral("\u2014"));
        // Null, not just empty: tests below use isNull to tell "no error" from a reported one.
        QVERIFY(f.model->errorMessage().isNull());
        QVERIFY(f.model->engine().isRunning());
        QVERIFY(QFileInfo(home.dataDirectory() + "/Brontel").isDir());
    }

    void opensAndPlaysARealFile()
    {
        ModelFixture f(home);
        QSignalSpy loaded(f.model.get(), &PlaybackModel::isLoadedChanged);
        QVERIFY(f.playUntilLoaded(media("chapters.mkv")));
        // The load has to be the very first command the engine receives.
        QCOMPARE(f.api->commands.first(),
                 MpvEngine::loadfileCommand(media("chapters.mkv"), "replace", ""));
        // Comparing the whole list proves that pause was written once and with "no", not merely
        // that playback ended up unpaused.
        QCOMPARE(f.api->writesOf("pause"), QStringList{"no"});
        QVERIFY(f.player->calls.contains("reveal"));
        // The container title replaces the file name once the engine reports it.
        QTRY_COMPARE(f.model->title(), QStringLiteral("Chapter Demo"));
        QVERIFY(f.model->duration() > 3.5);
        QCOMPARE(f.model->buffering(), QStringLiteral("Ready"));
        QCOMPARE(*f.model->currentPath(), media("chapters.mkv"));
        QCOMPARE(f.model->lastURL(), QUrl::fromLocalFile(media("chapters.mkv")));

        // Tracks arrive after the load, so the size is waited for. One track-list value fills both
        // the audio and the subtitle list, which is why the subtitle tracks need no wait of their
        // own.
        QTRY_COMPARE(f.model->audioTracks().size(), 2);
        QCOMPARE(f.model->audioTracks()[0].name(), QStringLiteral("English"));
        QCOMPARE(f.model->audioTracks()[1].name(), QStringLiteral("Commentary (English)"));
        QCOMPARE(f.model->subtitleTracks().size(), 2);
        QCOMPARE(f.model->subtitleTracks()[0].name(), QStringLiteral("English"));
        QCOMPARE(f.model->subtitleTracks()[1].name(), QStringLiteral("Deutsch (German)"));

        QTRY_COMPARE(f.model->chapters().size(), 3);
        QCOMPARE(f.model->chapters()[0].title, QStringLiteral("Opening"));
        QCOMPARE(f.model->chapters()[1].title, QStringLiteral("Chapter 2"));
        QCOMPARE(f.model->chapters()[1].time, 1.3);
        QCOMPARE(f.model->queue().size(), 1);
        QVERIFY(f.model->queue()[0].isCurrent);
        // Waiting for the position to pass 0.2 seconds makes sure playback is really moving before
        // it is paused.
        QTRY_VERIFY(f.model->elapsed() > 0.2);

        f.model->togglePlayback();
        QTRY_COMPARE(f.model->status(), QStringLiteral("Paused"));
    }

    void awkwardFileNamesPlay_data()
    {
        QTest::addColumn<QString>("name");
        // Each name holds something that is easily mangled on the way to the engine: spaces,
        // non-ASCII letters, a comma, which separates entries in mpv option lists, a leading dash,
        // which looks like an option, and a quote.
        for (const char* name : {"with space.mp4", "ünïcødé 映画.mp4", "comma,name.mp4",
                                 "-leading-dash.mp4", "quote'name.mp4"}) {
            QTest::newRow(name) << QString::fromUtf8(name);
        }
    }

    void awkwardFileNamesPlay()
    {
        QFETCH(QString, name);
        ModelFixture f(home);
        QVERIFY(f.playUntilLoaded(media(name)));
        QCOMPARE(*f.model->currentPath(), media(name));
        // The title is the file name without its extension, with the odd characters intact:
        // "comma,name.mp4" shows as "comma,name".
        QCOMPARE(f.model->title(), removeExtension(name));
        QVERIFY(f.model->errorMessage().isNull());
    }

    void unplayableFilesReportTheEnginesError_data()
    {
        QTest::addColumn<QString>("name");
        // The name as the error message shows it, without extension: the first row expects a
        // message starting "Could not play no-such-file: ".
        QTest::addColumn<QString>("title");
        QTest::newRow("missing") << "no-such-file.mp4"
                                 << "no-such-file";
        QTest::newRow("not a video") << "notavideo.mp4"
                                     << "notavideo";
        QTest::newRow("truncated") << "truncated.mp4"
                                   << "truncated";
    }

    void unplayableFilesReportTheEnginesError()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        ModelFixture f(home);
        // Uses open instead of playUntilLoaded, since these files never reach the loaded state.
        // The error comes from the real engine, so the wait is longer than Qt Test's usual five
        // seconds.
        f.model->open(QUrl::fromLocalFile(media(name)));
        QTRY_VERIFY_WITH_TIMEOUT(!f.model->errorMessage().isNull(), 20000);
        const QString prefix = "Could not play " + title + ": ";
        QVERIFY2(f.model->errorMessage().startsWith(prefix), qPrintable(f.model->errorMessage()));
        // Some reason must follow the prefix. Its wording is left open because it comes from the
        // engine.
        QVERIFY(f.model->errorMessage().size() > prefix.size());
        QCOMPARE(f.model->status(), f.model->errorMessage());
        QCOMPARE(f.model->buffering(), QStringLiteral("Unavailable"));
        QVERIFY(!f.model->isLoaded());
        // Nothing else queued and no window: the library comes back.
        QCOMPARE(f.player->calls.last(), QStringLiteral("showLibrary"));
        QVERIFY(!f.player->awaiting);
        // A file that never loaded must not enter the recents.
        QVERIFY(!f.model->recents().contains(QUrl::fromLocalFile(media(name))));
        // Stopping first keeps the size check below from racing the engine's writes to its log.
        f.stop();
        QVERIFY(QFileInfo(home.dataDirectory() + "/Brontel/mpv.log").size() > 0);
    }

    void engineThatCannotStart_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("error");
        // How many engine handles must have been destroyed: 0 when creation itself fails, as there
        // is no handle to release, and 1 when a later step fails and the handle has to be given
        // back.
        QTest::addColumn<int>("destroyed");
        QTest::newRow("creation") << "create"
                                  << "Could not create the playback engine" << 0;
        QTest::newRow("video output refused") << "option"
                                              << "vo: " << 1;
        QTest::newRow("no renderer") << "renderer" << RefusingRenderHost::error << 1;
    }

    void engineThatCannotStart()
    {
        QFETCH(QString, failure);
        QFETCH(QString, error);
        QFETCH(int, destroyed);
        // The model is built by hand here because the failure must be set up before its
        // constructor starts the engine. Holding the api in a shared pointer lets the test read
        // its counters afterwards.
        auto api = std::make_shared<RecordingMpvApi>();
        api->failCreate = failure == u"create";
        if (failure == u"option") {
            api->refuseOption = qMakePair(QStringLiteral("vo"), int(MPV_ERROR_OPTION_NOT_FOUND));
        }
        // Declared before the model, as is defaults, so both outlive the model that is given
        // pointers to them.
        RefusingRenderHost renderer;
        DefaultsStore defaults(home.configFile());
        PlaybackModel model({.defaults = &defaults,
                             .api = api,
                             .renderHost = failure == u"renderer" ? &renderer : nullptr});
        // Only the start is compared: for the refused option the text after "vo: " is not fixed by
        // the row.
        QVERIFY(model.status().startsWith(error));
        QCOMPARE(model.errorMessage(), model.status());
        QVERIFY(!model.engine().isRunning());
        QCOMPARE(api->destroyed.load(), destroyed);
        QCOMPARE(renderer.started, failure == u"renderer" ? 1 : 0);
        // A host whose start was refused must not be told to stop, even though the engine handle
        // is destroyed.
        QCOMPARE(renderer.stopped, 0);
        // With no engine, open must neither change the title nor hide the start-up error, and the
        // calls after it must send nothing to the api.
        model.open(QUrl::fromLocalFile(media("clip.mp4")));
        QCOMPARE(model.title(), QStringLiteral("No video selected"));
        QVERIFY(model.status().startsWith(error));
        model.togglePlayback();
        model.setVolume(50);
        QVERIFY(api->commands.isEmpty());
        QVERIFY(api->properties.isEmpty());
    }

    void openBeforeAndAfterTheEngineRuns()
    {
        ModelFixture f(home);
        f.stop();
        f.start();
        bool done = false;
        // terminate reports through its callback, possibly later, so open is tried only once done
        // is set. The model object still exists at that point, but its engine does not.
        f.model->engine().terminate([&done] { done = true; });
        QTRY_VERIFY(done);
        f.model->open(QUrl::fromLocalFile(media("clip.mp4")));
        QCOMPARE(f.model->title(), QStringLiteral("No video selected"));
        QCOMPARE(f.model->status(), QStringLiteral("Open a video to begin"));
    }

    void fileOptions()
    {
        ModelFixture f(home);
        const QUrl file = QUrl::fromLocalFile(media("clip.mp4"));
        QCOMPARE(f.model->fileOptions(file, std::nullopt), QString());
        // The position is written with at least one decimal but is not rounded to one: 90 gives
        // "start=90.0" and 0.25 gives "start=0.25". Further options follow after a comma.
        QCOMPARE(f.model->fileOptions(file, 90.0), QStringLiteral("start=90.0"));
        f.stop();
        // Set between stop and start, so the model finds the list when it starts. The entry is a
        // plain local path, while fileOptions is given a URL, so the two forms have to match.
        f.defaults->setValue("softwareDecodeFiles", QStringList{media("clip.mp4")});
        f.start();
        QCOMPARE(f.model->fileOptions(file, 90.0), QStringLiteral("start=90.0,hwdec=no"));
        QCOMPARE(f.model->fileOptions(file, 0.25), QStringLiteral("start=0.25,hwdec=no"));
    }

    void positionIsThinned()
    {
        ModelFixture f(home);
        QSignalSpy spy(f.model.get(), &PlaybackModel::elapsedChanged);
        // Measured from the shown 10.0, the steps of 0.05 and 0.15 are dropped, while 10.21 below
        // gets through. The distance counts from the last shown value, not the last received one:
        // 10.21 is only 0.06 after 10.15.
        for (double t : {10.0, 10.05, 10.15}) {
            f.feed(MpvProperty::timePos, MpvValue::number(t));
            QCOMPARE(f.model->elapsed(), 10.0);
        }
        f.feed(MpvProperty::timePos, MpvValue::number(10.21));
        QCOMPARE(f.model->elapsed(), 10.21);
        // A jump back must show too, so the distance may not be taken as a signed increase.
        f.feed(MpvProperty::timePos, MpvValue::number(9.5));
        QCOMPARE(f.model->elapsed(), 9.5);
        // One signal each for 10.0, 10.21 and 9.5; dropped positions emit nothing.
        QCOMPARE(spy.count(), 3);
        QCOMPARE(f.model->scrubPosition(), 9.5);

        // Not finite: ignored, and the slider is left alone.
        f.model->beginScrubbing();
        // 4.0 differs from both the earlier 9.5 and zero, so a stale or reset value would be
        // noticed below.
        f.model->scrub(4.0);
        f.model->endScrubbing();
        f.feed(MpvProperty::timePos, MpvValue::number(std::numeric_limits<double>::quiet_NaN()));
        f.feed(MpvProperty::timePos, MpvValue::none());
        QCOMPARE(f.model->elapsed(), 4.0);
        QCOMPARE(f.model->scrubPosition(), 4.0);
        // While scrubbing the slider does not follow the engine.
        f.model->beginScrubbing();
        f.model->scrub(30.0);
        f.feed(MpvProperty::timePos, MpvValue::number(8.0));
        QCOMPARE(f.model->elapsed(), 8.0);
        QCOMPARE(f.model->scrubPosition(), 30.0);
    }

    void propertyRows()
    {
        ModelFixture f(home);
        const double inf = std::numeric_limits<double>::infinity();
        for (const MpvValue& bad :
             {MpvValue::number(0), MpvValue::number(-3), MpvValue::number(inf), MpvValue::none()}) {
            // A good duration goes in before each bad one. Without it, later rounds would pass on
            // the 0 left by the round before.
            f.feed(MpvProperty::duration, MpvValue::number(12));
            f.feed(MpvProperty::duration, bad);
            QCOMPARE(f.model->duration(), 0.0);
        }

        // Each missing value follows its opposite, so a model that ignored it would fail. Without
        // a value the player counts as paused, not muted and not fullscreen.
        f.feed(MpvProperty::pause, MpvValue::flag(false));
        f.feed(MpvProperty::pause, MpvValue::none());
        QVERIFY(f.model->isPaused());
        f.feed(MpvProperty::mute, MpvValue::flag(true));
        f.feed(MpvProperty::mute, MpvValue::none());
        QVERIFY(!f.model->isMuted());
        f.feed(MpvProperty::fullscreen, MpvValue::flag(true));
        QVERIFY(f.model->isFullscreen());
        f.feed(MpvProperty::fullscreen, MpvValue::none());
        QVERIFY(!f.model->isFullscreen());

        f.feed(MpvProperty::mediaTitle, MpvValue::string("holiday.mkv"));
        QCOMPARE(f.model->title(), QStringLiteral("holiday"));
        // An empty or missing title keeps the last good one instead of blanking the display.
        f.feed(MpvProperty::mediaTitle, MpvValue::string(""));
        f.feed(MpvProperty::mediaTitle, MpvValue::none());
        QCOMPARE(f.model->title(), QStringLiteral("holiday"));

        // Looping is read from text, so a true flag does not count. The "no" row follows a looping
        // one and so proves that the state is cleared.
        for (const auto& [value, looping] : {std::pair{MpvValue::string("inf"), true},
                                             {MpvValue::string("yes"), true},
                                             {MpvValue::string("no"), false},
                                             {MpvValue::none(), false},
                                             {MpvValue::flag(true), false}}) {
            f.feed(MpvProperty::loopFile, value);
            QCOMPARE(f.model->isLooping(), looping);
        }

        // The fallbacks differ: a missing volume keeps the last value, 40, while a missing
        // subtitle delay returns to 0.
        f.feed(MpvProperty::volume, MpvValue::number(40));
        f.feed(MpvProperty::volume, MpvValue::none());
        QCOMPARE(f.model->volume(), 40.0);
        f.feed(MpvProperty::subDelay, MpvValue::number(0.5));
        f.feed(MpvProperty::subDelay, MpvValue::none());
        QCOMPARE(f.model->subtitleDelay(), 0.0);
        f.feed(MpvProperty::chapter, MpvValue::integer(2));
        QCOMPARE(f.model->currentChapter(), 2);
        f.feed(MpvProperty::chapter, MpvValue::integer(-1));
        QCOMPARE(f.model->currentChapter(), -1);

        // A session property keeps its value when it becomes unavailable; lists empty.
        f.feed(MpvProperty::width, MpvValue::integer(1920));
        f.feed(MpvProperty::height, MpvValue::integer(1080));
        f.feed(MpvProperty::width, MpvValue::none());
        f.feed(MpvProperty::height, MpvValue::integer(720));
        QCOMPARE(f.model->videoSize(), QStringLiteral("1920 \u00D7 720"));
        // All three tracks share id 1, because ids are unique only within a type. Sorting must
        // therefore go by type, and the video track belongs in neither list.
        f.feed(MpvProperty::trackList,
               nodeList({nodeMap({{"id", MpvNode{std::int64_t{1}}},
                                  {"type", MpvNode{QStringLiteral("audio")}}}),
                         nodeMap({{"id", MpvNode{std::int64_t{1}}},
                                  {"type", MpvNode{QStringLiteral("sub")}}}),
                         nodeMap({{"id", MpvNode{std::int64_t{1}}},
                                  {"type", MpvNode{QStringLiteral("video")}}})}));
        QCOMPARE(f.model->audioTracks().size(), 1);
        QCOMPARE(f.model->subtitleTracks().size(), 1);
        f.feed(MpvProperty::trackList, MpvValue::none());
        QVERIFY(f.model->audioTracks().isEmpty());
        QVERIFY(f.model->subtitleTracks().isEmpty());
    }

    void voConfiguredRevealsThePlayer()
    {
        ModelFixture f(home);
        f.feed(MpvProperty::voConfigured, MpvValue::flag(true));
        QVERIFY(f.player->ready);
        QCOMPARE(f.player->calls, QStringList{"reveal"});
        // Losing the video output clears ready but makes no further call to the player: the log
        // still holds just the one reveal.
        f.feed(MpvProperty::voConfigured, MpvValue::none());
        QVERIFY(!f.player->ready);
        QCOMPARE(f.player->calls.size(), 1);
    }

    void statusFollowsTheState()
    {
        ModelFixture f(home);
        f.model->handle(MpvEvents::StartFile{});
        QCOMPARE(f.model->status(), QStringLiteral("Opening media"));
        QCOMPARE(f.model->buffering(), QStringLiteral("Loading"));
        QCOMPARE(f.model->decoder(), QStringLiteral("Selecting decoder"));
        // Before the file loads the pause state does not change the status.
        f.feed(MpvProperty::pause, MpvValue::flag(false));
        QCOMPARE(f.model->status(), QStringLiteral("Opening media"));
        f.model->handle(MpvEvents::FileLoaded{});
        QCOMPARE(f.model->status(), QStringLiteral("Opening media"));
        // Playback starting shows the pause state even when "pause" did not change.
        f.model->handle(MpvEvents::PlaybackRestart{});
        QCOMPARE(f.model->status(), QStringLiteral("Playing"));
        f.feed(MpvProperty::pause, MpvValue::flag(true));
        QCOMPARE(f.model->status(), QStringLiteral("Paused"));
        f.feed(MpvProperty::pause, MpvValue::flag(false));
        QCOMPARE(f.model->status(), QStringLiteral("Playing"));
        // Waiting for the cache outranks pause: a pause arriving meanwhile leaves "Buffering" in
        // place, and "Paused" shows only after the cache wait is over.
        f.feed(MpvProperty::pausedForCache, MpvValue::flag(true));
        f.feed(MpvProperty::pause, MpvValue::flag(true));
        QCOMPARE(f.model->status(), QStringLiteral("Buffering"));
        f.feed(MpvProperty::pausedForCache, MpvValue::flag(false));
        f.feed(MpvProperty::pause, MpvValue::flag(true));
        QCOMPARE(f.model->status(), QStringLiteral("Paused"));

        // A command failure while loaded changes nothing.
        f.model->handle(MpvEvents::CommandFailed{QStringLiteral("nope")});
        QCOMPARE(f.model->status(), QStringLiteral("Paused"));
        QVERIFY(f.model->errorMessage().isNull());

        f.model->handle(MpvEvents::EndFile{});
        QCOMPARE(f.model->status(), QStringLiteral("Ready for a video"));
        QCOMPARE(f.model->buffering(), QStringLiteral("\u2014"));
        // The same failure that was ignored above now shows, because EndFile left no file loaded.
        f.model->handle(MpvEvents::CommandFailed{QStringLiteral("nope")});
        QCOMPARE(f.model->status(), QStringLiteral("nope"));
        QCOMPARE(f.model->buffering(), QStringLiteral("Unavailable"));
        f.model->handle(MpvEvents::Shutdown{});
        QCOMPARE(f.model->status(), QStringLiteral("Playback engine stopped"));
    }

    // The orders in which the engine reports a loaded file's path: before it loaded, after, or
    // only after a quick failure ended it (a sound file with no sound device); a file reopened
    // gets no new path at all. Each is remembered once it has loaded.
    void loadedFilesAreRememberedWhateverTheOrderOfTheirPath()
    {
        using namespace MpvEvents;
        const QString a = QStringLiteral("/videos/a.m4a");
        const QString b = QStringLiteral("/videos/b.m4a");
        ModelFixture f(home);
        // The newest recent file. On an empty list value(0) gives an empty URL, so the comparison
        // fails instead of reading out of bounds.
        const auto first = [&] { return f.model->recents().value(0).toLocalFile(); };

        f.model->handle(StartFile{1});
        f.feed(MpvProperty::path, MpvValue::string(a));
        f.model->handle(FileLoaded{});
        QCOMPARE(first(), a);

        // FileLoaded marks entry 2 as worth remembering, and the path that arrives after its end
        // completes it.
        f.model->handle(StartFile{2});
        f.model->handle(FileLoaded{});
        f.model->handle(EndFile{QStringLiteral("audio output initialization failed"), false, 2});
        f.feed(MpvProperty::path, MpvValue::string(b));
        QCOMPARE(first(), b);

        // The reverse case: the path is known but FileLoaded never comes, so b stays first.
        f.model->handle(StartFile{3});
        f.feed(MpvProperty::path, MpvValue::string(a));
        f.model->handle(EndFile{std::nullopt, false, 3});
        QCOMPARE(first(), b); // never loaded

        // No path is fed here because it has not changed since entry 3, so the model must still
        // hold a from then.
        f.model->handle(StartFile{4});
        f.model->handle(FileLoaded{});
        QCOMPARE(first(), a); // the same file again

        // Read only after it had ended: no path any more, but the queue still lists it.
        const QString c = QStringLiteral("/videos/c.m4a");
        f.model->handle(StartFile{5});
        f.model->handle(FileLoaded{});
        f.model->handle(EndFile{QStringLiteral("audio output initialization failed"), false, 5});
        f.feed(MpvProperty::path, MpvValue::none());
        // The name is found by id: the file that loaded was entry 5, and the list gives c for it.
        // b stands first in the list, so picking by position would remember the wrong file.
        f.feed(
            MpvProperty::playlist,
            nodeList(
                {nodeMap({{"filename", MpvNode{QString(b)}}, {"id", MpvNode{std::int64_t{4}}}}),
                 nodeMap({{"filename", MpvNode{QString(c)}}, {"id", MpvNode{std::int64_t{5}}}})}));
        QCOMPARE(first(), c);
        f.stop();
    }

    void failedFileWithMoreQueued()
    {
        ModelFixture f(home);
        f.feed(MpvProperty::mediaTitle, MpvValue::string("first.mp4"));
        // Entry 0 of 2 is current, so another one follows. The failure then shows in the status
        // and as a toast, and comparing the whole log proves that the player is neither closed nor
        // sent back to the library.
        f.feed(MpvProperty::playlist, playlist(2, 0));
        f.model->handle(MpvEvents::EndFile{QStringLiteral("broken")});
        QCOMPARE(f.model->status(), QStringLiteral("Could not play first: broken"));
        QCOMPARE(f.player->calls, QStringList{"toast: Skipped first: broken"});

        // The last item fails with a window open: the window closes.
        f.feed(MpvProperty::playlist, playlist(2, 1));
        // An open window is what makes the difference from unplayableFilesReportTheEnginesError,
        // where the last failure ends in showLibrary.
        f.player->window = true;
        f.player->awaiting = true;
        f.model->handle(MpvEvents::EndFile{QStringLiteral("broken")});
        QCOMPARE(f.player->calls.last(), QStringLiteral("close"));
        QVERIFY(!f.player->awaiting);
    }
};

int main(int argc, char** argv)
{
    // Created first and destroyed last, since timers, queued signals and the QTRY waits in the
    // suites rely on the application object.
    QCoreApplication app(argc, argv);
    std::unique_ptr<QObject> records(makeRecordsTest());
    std::unique_ptr<QObject> transport(makeTransportTest());
    std::unique_ptr<QObject> queue(makeQueueAndRecentsTest());
    std::unique_ptr<QObject> telemetry(makeTelemetryTest());
    std::unique_ptr<QObject> resume(makeResumeTest());
    ModelCoreTest core;
    // runSuites gets bare pointers; the suites stay owned by main and live until it returns.
    return runSuites(
        argc, argv,
        {records.get(), &core, transport.get(), queue.get(), telemetry.get(), resume.get()});
}

#include "tst_model.moc"

/*
 * Drives a PlaybackModel with scripted engine events and checks both what it shows and which
 * commands and property writes it sends. A test builds a ModelFixture: its api records commands
 * and writes, its time.now is a clock moved by hand, and its panel stands for the file dialogs.
 * Many tests push invented values through feed() and handle() and check the result at once. Others
 * play real clips and wait with the QTRY macros, because the engine answers later. Where a test
 * counts what it sends, it relies on the record being empty at the start or clears it first. The
 * functions at the end create the three test classes as plain QObjects.
 */
#include "EngineNumber.h"
#include "ModelFixture.h"
#include "NodeTrees.h"
#include "PlayerSettings.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSignalSpy>

#include <array>
#include <functional>

using namespace testing;

namespace {

// These overloads let node tables be written from plain C++ values. The argument must match one of
// the types exactly: a plain int would convert equally well to int64, double or bool, and the call
// would be ambiguous.
MpvNode n(std::int64_t v)
{
    return MpvNode{v};
}
MpvNode n(double v)
{
    return MpvNode{v};
}
// Without this overload a string literal would turn into a pointer and then silently into a bool,
// so every text field would become a flag.
MpvNode n(const char* v)
{
    return MpvNode{QString::fromUtf8(v)};
}
MpvNode n(bool v)
{
    return MpvNode{v};
}

// Builds one entry of a track list. With a null title the key is left out altogether, which is not
// the same as an empty title.
MpvNodeMap track(std::int64_t id, const char* type, const char* title, bool selected)
{
    MpvNodeMap entry = nodeMap({{"id", n(id)}, {"type", n(type)}, {"selected", n(selected)}});
    if (title) {
        entry.insert_or_assign(QStringLiteral("title"), n(title));
    }
    return entry;
}

// Builds a chapter list that holds start times and no titles. A chapter is then known by its
// position: for {0, 60, 120} the chapter starting at 120 s has id 2, which is what chapterSteps
// compares with.
MpvValue chapters(std::initializer_list<double> starts)
{
    MpvNodeList items;
    for (double start : starts) {
        items.push_back(MpvNode{nodeMap({{"time", n(start)}})});
    }
    return MpvValue::node(MpvNode{std::move(items)});
}

// Reads the stored settings straight from disk, past the model. A missing file gives an empty
// object, and so does malformed JSON. A key looked up in it then reads as an empty array, so a
// test expecting zero stored entries also passes when nothing was ever written.
QJsonObject readConfig(const TestHome& home)
{
    QFile file(home.configFile());
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Copies of the good clip under distinct names, so each counts as another file.
QStringList distinctClips(const QString& directory, int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        // The number is padded to two digits, so a count of 13 gives clip-00.mp4 to clip-12.mp4.
        const QString path =
            QDir(directory).filePath(QStringLiteral("clip-%1.mp4").arg(i, 2, 10, QChar(u'0')));
        // QFile::copy does not overwrite, so the directory should not hold these names already.
        QFile::copy(media("clip.mp4"), path);
        paths << path;
    }
    return paths;
}

} // namespace

// Tests of playback control. The slots share one home directory, but each test builds its own
// model, so played files, held writes and clock positions do not carry over within a model.
class TransportTest : public QObject {
    Q_OBJECT
    TestHome home;

private Q_SLOTS:
    // QtTest runs this once before the other slots. It fixes the default locale, so text formatted
    // with it has a decimal point whatever the machine's own settings are.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void commandsNeedALoadedFile()
    {
        ModelFixture f(home);
        f.model->togglePlayback();
        f.model->seekBy(5);
        f.model->seekTo(5);
        QVERIFY(f.api->commands.isEmpty());
        QVERIFY(f.api->properties.isEmpty());

        // The event alone makes the model count a file as loaded; no real clip is needed for the
        // seeks below.
        f.model->handle(MpvEvents::FileLoaded{});
        f.model->seekBy(-10);
        // Targets below zero are raised to 0, so -5 goes out as "0.0". The 90 passes unchanged,
        // although no duration has been reported that could limit it.
        f.model->seekTo(-5);
        f.model->seekTo(90);
        QCOMPARE(f.api->commands, (QList<QStringList>{{"seek", "-10.0", "relative"},
                                                      {"seek", "0.0", "absolute+exact"},
                                                      {"seek", "90.0", "absolute+exact"}}));
        // The toggle writes the opposite of the last known state, so that state is fed first:
        // paused gives "no", playing gives "yes".
        f.feed(MpvProperty::pause, MpvValue::flag(true));
        f.model->togglePlayback();
        f.feed(MpvProperty::pause, MpvValue::flag(false));
        f.model->togglePlayback();
        QCOMPARE(f.api->writesOf("pause"), (QStringList{"no", "yes"}));
    }

    // A file that has played to its end waits paused on its last frame; playing it again
    // starts it over rather than doing nothing.
    void playingAnEndedFileStartsItOver()
    {
        ModelFixture f(home);
        QVERIFY(f.playUntilLoaded(media("clip.mp4")));
        // This libmpv may leave "pause" as it was: only the end is certain.
        QTRY_VERIFY_WITH_TIMEOUT(f.model->hasEnded(), 20000);
        // Drops the load command and everything else recorded so far, so the checks below see just
        // what the toggle sends.
        f.api->clear();
        f.model->togglePlayback();
        // The end flag must fall at once, before the engine has answered the seek.
        QVERIFY(!f.model->hasEnded());
        QCOMPARE(f.api->commands, (QList<QStringList>{{"seek", "0.0", "absolute"}}));
        // The pause write is sent even if the engine never paused at the end, so playing again
        // does not depend on how that libmpv behaves.
        QCOMPARE(f.api->writesOf("pause"), QStringList{"no"});
        QTRY_VERIFY_WITH_TIMEOUT(!f.model->isPaused() && f.model->elapsed() < 2.5, 10000);
        // Checked again after the engine has answered, in case a late report from the old end sets
        // the flag once more.
        QVERIFY(!f.model->hasEnded());

        // Mid-file it only pauses.
        f.api->clear();
        f.model->togglePlayback();
        QVERIFY(f.api->commands.isEmpty());
        QCOMPARE(f.api->writesOf("pause"), QStringList{"yes"});
    }

    void scrubbingIsThrottled()
    {
        ModelFixture f(home);
        // Scrubbing starts from the reported time, so the slider must read 12 before the first
        // drag.
        f.feed(MpvProperty::timePos, MpvValue::number(12));
        f.model->beginScrubbing();
        QVERIFY(f.model->isScrubbing());
        QCOMPARE(f.model->scrubPosition(), 12.0);
        // (seconds after the first scrub, target, seek sent)
        const QList<std::tuple<double, double, bool>> steps = {
            {0.00, 20, true},  {0.05, 21, false}, {0.07, 22, false}, {0.10, 23, true},
            {0.17, 24, false}, {0.19, 25, true},  {0.30, -4, true},
        };
        const double start = f.time.now;
        int expected = 0;
        for (const auto& [at, target, sent] : steps) {
            f.time.now = start + at;
            f.model->scrub(target);
            // The slider follows each target at once, even where the seek is held back. It also
            // keeps -4 as given; the limit at 0 applies to the command.
            QCOMPARE(f.model->scrubPosition(), target);
            expected += sent ? 1 : 0;
            QCOMPARE(f.api->commands.size(), expected);
        }
        // Seeks during a drag go to keyframes, which is quick; the one on release, checked further
        // down, is exact.
        QCOMPARE(f.api->commands.last(), (QStringList{"seek", "0.0", "absolute+keyframes"}));
        // Nothing is loaded, so the release seeks nowhere but still lands the slider.
        f.model->scrub(30);
        f.model->endScrubbing();
        QCOMPARE(f.api->commands.size(), expected);
        QCOMPARE(f.model->elapsed(), 30.0);
        QVERIFY(!f.model->isScrubbing());

        f.model->handle(MpvEvents::FileLoaded{});
        f.model->beginScrubbing();
        f.model->scrub(7.5);
        f.model->endScrubbing();
        // Just the last command is compared, since the drag to 7.5 may have sent a keyframe seek
        // before the release.
        QCOMPARE(f.api->commands.last(), (QStringList{"seek", "7.5", "absolute+exact"}));
    }

    // Volume is limited to 0 to 100: 150 becomes 100 and -3 becomes 0. Raising it above zero also
    // lifts the mute, while setting it to zero leaves the mute on.
    void volume_data()
    {
        QTest::addColumn<double>("requested");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<bool>("unmuted");
        QTest::newRow("above range") << 150.0 << false << "100.0" << false;
        QTest::newRow("below range") << -3.0 << false << "0.0" << false;
        QTest::newRow("zero keeps mute") << 0.0 << true << "0.0" << false;
        QTest::newRow("unmutes") << 35.5 << true << "35.5" << true;
    }

    void volume()
    {
        QFETCH(double, requested);
        QFETCH(bool, muted);
        QFETCH(QString, sent);
        QFETCH(bool, unmuted);
        ModelFixture f(home);
        // The model must know the mute state first, because setVolume() decides from it whether to
        // write "mute" as well.
        f.feed(MpvProperty::mute, MpvValue::flag(muted));
        f.model->setVolume(requested);
        QCOMPARE(engineNumber(f.model->volume()), sent);
        QCOMPARE(f.api->writesOf("volume"), QStringList{sent});
        // No write is expected when the sound was not muted or stays muted, so a needless "no"
        // would fail here too.
        QCOMPARE(f.api->writesOf("mute"), unmuted ? QStringList{"no"} : QStringList{});
        QCOMPARE(f.model->isMuted(), muted && !unmuted);
    }

    // Steps move along a fixed list of speeds. A speed between two entries first snaps up: 1.1
    // becomes 1.25, and one step more gives 1.5. A speed very close to an entry counts as that
    // entry, so 1.0009 is taken as 1.0 and steps to 1.25. 4.0 lies above the list and counts as
    // its top, 3.0, so one step down gives 2.0. Steps past either end stop there.
    void speedSteps_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<int>("steps");
        QTest::addColumn<double>("result");
        QTest::newRow("up from 1.0") << 1.0 << 1 << 1.25;
        QTest::newRow("up from 2.0") << 2.0 << 1 << 3.0;
        QTest::newRow("stays at 3.0") << 3.0 << 1 << 3.0;
        QTest::newRow("stays at 0.25") << 0.25 << -1 << 0.25;
        QTest::newRow("between steps snaps up first") << 1.1 << 1 << 1.5;
        QTest::newRow("within tolerance") << 1.0009 << 1 << 1.25;
        QTest::newRow("beyond the top") << 4.0 << -1 << 2.0;
        QTest::newRow("many steps clamp") << 1.0 << -20 << 0.25;
    }

    void speedSteps()
    {
        QFETCH(double, speed);
        QFETCH(int, steps);
        QFETCH(double, result);
        ModelFixture f(home);
        f.feed(MpvProperty::speed, MpvValue::number(speed));
        // The new speed is both returned and shown by speed() without waiting for the engine to
        // report it.
        QCOMPARE(f.model->stepSpeed(steps), result);
        QCOMPARE(f.model->speed(), result);
        // The write goes out even when the speed does not change, as in the rows that stay at 3.0
        // and 0.25.
        QCOMPARE(f.api->writesOf("speed"), QStringList{engineNumber(result)});
    }

    // The state flips with each call, without a report from the engine in between; otherwise the
    // second toggle would write "inf" again.
    void loop()
    {
        ModelFixture f(home);
        f.model->toggleLoop();
        QVERIFY(f.model->isLooping());
        f.model->toggleLoop();
        QVERIFY(!f.model->isLooping());
        QCOMPARE(f.api->writesOf("loop-file"), (QStringList{"inf", "no"}));
    }

    // A step back restarts the current chapter when more than 3 s of it have played, and otherwise
    // goes to the one before. Chapter 2 starts at 120, so 125 stays in chapter 2, while 122 and
    // exactly 123 go to chapter 1. A target of -1 means that no step is possible and nothing is
    // written; a current of -1 means that no chapter is current.
    void chapterSteps_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<int>("by");
        QTest::addColumn<int>("target");
        // Chapters start at 0, 60 and 120 seconds.
        QTest::newRow("back, 5 s into chapter 2") << 2 << 125.0 << -1 << 2;
        QTest::newRow("back, 2 s into chapter 2") << 2 << 122.0 << -1 << 1;
        QTest::newRow("back, exactly 3 s in") << 2 << 123.0 << -1 << 1;
        QTest::newRow("back at the first chapter") << 0 << 1.0 << -1 << -1;
        QTest::newRow("forward without current") << -1 << 0.0 << 1 << 0;
        QTest::newRow("forward past the last") << 2 << 130.0 << 1 << -1;
        QTest::newRow("back without current") << -1 << 50.0 << -1 << -1;
    }

    void chapterSteps()
    {
        QFETCH(int, current);
        QFETCH(double, elapsed);
        QFETCH(int, by);
        QFETCH(int, target);
        ModelFixture f(home);
        // All three values are needed: the list gives the starts, the index the current chapter,
        // and the time how far into it playback is.
        f.feed(MpvProperty::chapterList, chapters({0, 60, 120}));
        f.feed(MpvProperty::chapter, MpvValue::integer(current));
        f.feed(MpvProperty::timePos, MpvValue::number(elapsed));
        const auto result = f.model->stepChapter(by);
        if (target < 0) {
            QVERIFY(!result);
            QVERIFY(f.api->properties.isEmpty());
            return;
        }
        QVERIFY(result);
        QCOMPARE(result->id, target);
        // The model takes the new chapter over at once; no report of it has been fed.
        QCOMPARE(f.model->currentChapter(), target);
        QCOMPARE(f.api->writesOf("chapter"), QStringList{QString::number(target)});
    }

    // Without a chapter list neither a step nor a direct jump may write anything, not even for
    // index 0.
    void chapterStepsNeedChapters()
    {
        ModelFixture f(home);
        QVERIFY(!f.model->stepChapter(1));
        f.model->seekToChapter(0);
        QVERIFY(f.api->properties.isEmpty());
    }

    // The cycle runs off, track 1, track 2, off. The model reads its place in it from the selected
    // flags of the track list, so a list is fed before each step. With no tracks at all it still
    // writes "no", which is the first of the two in the final comparison.
    void subtitleCycling()
    {
        ModelFixture f(home);
        QCOMPARE(f.model->cycleSubtitle(), QStringLiteral("No subtitles"));
        const auto tracks = [&](int selected) {
            f.feed(MpvProperty::trackList, nodeList({track(1, "sub", "A", selected == 1),
                                                     track(2, "sub", "B", selected == 2)}));
        };
        tracks(2);
        QCOMPARE(f.model->cycleSubtitle(), QStringLiteral("Subtitles off"));
        // Track ids start at 1 here, so 0 selects neither track and stands for subtitles being
        // off.
        tracks(0);
        QCOMPARE(f.model->cycleSubtitle(), QStringLiteral("Subtitles: A"));
        tracks(1);
        QCOMPARE(f.model->cycleSubtitle(), QStringLiteral("Subtitles: B"));
        QCOMPARE(f.api->writesOf("sid"), (QStringList{"no", "no", "1", "2"}));
    }

    // Audio has no "off" step, unlike subtitles. A single track that is already selected is just
    // named and nothing is written. With none selected the first is taken, and after the last, C,
    // the cycle wraps to A, so "1" is written twice.
    void audioCycling()
    {
        ModelFixture f(home);
        QCOMPARE(f.model->cycleAudio(), QStringLiteral("No audio"));
        f.feed(MpvProperty::trackList, nodeList({track(1, "audio", "Only", true)}));
        QCOMPARE(f.model->cycleAudio(), QStringLiteral("Audio: Only"));
        QVERIFY(f.api->writesOf("aid").isEmpty());
        f.feed(MpvProperty::trackList,
               nodeList({track(1, "audio", "A", false), track(2, "audio", "B", false),
                         track(3, "audio", "C", false)}));
        QCOMPARE(f.model->cycleAudio(), QStringLiteral("Audio: A"));
        f.feed(MpvProperty::trackList,
               nodeList({track(1, "audio", "A", false), track(2, "audio", "B", false),
                         track(3, "audio", "C", true)}));
        QCOMPARE(f.model->cycleAudio(), QStringLiteral("Audio: A"));
        QCOMPARE(f.api->writesOf("aid"), (QStringList{"1", "1"}));
    }

    // Delays are rounded to the nearest thousandth before they are stored and sent: 0.1236 becomes
    // 0.124, and 0.0004 becomes 0. The text drops trailing zeros but keeps one decimal, so -0.25
    // stays "-0.25" and 2 is sent as "2.0".
    void delaysRoundToMilliseconds_data()
    {
        QTest::addColumn<double>("requested");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("sent");
        QTest::newRow("down") << 0.12345 << 0.123 << "0.123";
        QTest::newRow("up") << 0.1236 << 0.124 << "0.124";
        QTest::newRow("negative") << -0.2504 << -0.25 << "-0.25";
        QTest::newRow("whole") << 2.0 << 2.0 << "2.0";
        QTest::newRow("tiny") << 0.0004 << 0.0 << "0.0";
    }

    // Both setters must treat the same input alike, so one table serves the two delays.
    void delaysRoundToMilliseconds()
    {
        QFETCH(double, requested);
        QFETCH(double, stored);
        QFETCH(QString, sent);
        ModelFixture f(home);
        f.model->setSubtitleDelay(requested);
        f.model->setAudioDelay(requested);
        QCOMPARE(f.model->subtitleDelay(), stored);
        QCOMPARE(f.model->audioDelay(), stored);
        QCOMPARE(f.api->writesOf("sub-delay"), QStringList{sent});
        QCOMPARE(f.api->writesOf("audio-delay"), QStringList{sent});
    }

    // Changing faster than the engine answers (two volume steps, a double click on mute): its
    // reports of the earlier change come after the later one and are not shown; once it
    // reports the last change, or a second has passed, its reports are shown again. The real
    // engine does report a step after the next one has been set.
    void reportsOfEarlierChangesAreIgnored()
    {
        // Describes one property so that the same sequence can run for all of them. Values travel
        // as double, with 0 and 1 for the mute flag, and report turns them back into what the
        // engine would send.
        struct Row {
            const char* name;
            MpvProperty property;
            std::function<double(const PlaybackModel&)> get;
            std::function<void(PlaybackModel&, double)> set;
            std::function<MpvValue(double)> report;
            // Two quick changes, a value the engine sets by itself, one it is never given.
            std::array<double, 4> values;
        };
        const auto number = [](double v) { return MpvValue::number(v); };
        const auto flag = [](double v) { return MpvValue::flag(v != 0); };
        const QList<Row> rows{
            {"subtitle delay",
             MpvProperty::subDelay,
             &PlaybackModel::subtitleDelay,
             &PlaybackModel::setSubtitleDelay,
             number,
             {0.05, 0.1, 0.4, 0.5}},
            {"audio delay",
             MpvProperty::audioDelay,
             &PlaybackModel::audioDelay,
             &PlaybackModel::setAudioDelay,
             number,
             {0.05, 0.1, 0.4, 0.5}},
            {"volume",
             MpvProperty::volume,
             &PlaybackModel::volume,
             &PlaybackModel::setVolume,
             number,
             {95, 90, 40, 30}},
            {"speed",
             MpvProperty::speed,
             &PlaybackModel::speed,
             &PlaybackModel::setPlaybackSpeed,
             number,
             {1.25, 1.5, 2.0, 0.5}},
            {"mute",
             MpvProperty::mute,
             [](const PlaybackModel& m) { return m.isMuted() ? 1.0 : 0.0; },
             [](PlaybackModel& m, double v) { m.setMuted(v != 0); },
             flag,
             {1, 0, 1, 0}},
        };
        for (const Row& row : rows) {
            // A new model for each row, so a write still being held for one property cannot affect
            // the next.
            ModelFixture f(home);
            PlaybackModel& model = *f.model;
            const auto [first, second, byEngine, unconfirmed] = row.values;
            row.set(model, first);
            row.set(model, second);
            // For volume: 95 and then 90 are set, and the late report of 95 must not move the
            // slider back from 90.
            f.feed(row.property, row.report(first));
            QVERIFY2(row.get(model) == second, row.name);
            // This report matches the last write and ends the hold, so the following one, 40 for
            // volume, is shown although the user never set it. In the mute row that value equals
            // the first change, which shows that the hold is tied to the pending write and not to
            // the value.
            f.feed(row.property, row.report(second));
            f.feed(row.property, row.report(byEngine));
            QVERIFY2(row.get(model) == byEngine, row.name);

            // A write the engine never confirms holds for a second only.
            row.set(model, unconfirmed);
            f.feed(row.property, row.report(byEngine));
            QVERIFY2(row.get(model) == unconfirmed, row.name);
            // Moves the hand-driven clock past the one-second hold, so the same report that was
            // ignored above now counts.
            f.time.now += 1.5;
            f.feed(row.property, row.report(byEngine));
            QVERIFY2(row.get(model) == byEngine, row.name);
        }
    }
};

// Tests of the play queue, the recent files, the file panels and the settings. Where stored lists
// are counted, a slot makes its own TestHome, since files played by other slots would otherwise be
// in them.
class QueueAndRecentsTest : public QObject {
    Q_OBJECT
    TestHome home;

private Q_SLOTS:
    void enqueueWhileIdleOpensTheFirst()
    {
        ModelFixture f(home);
        const QUrl first = QUrl::fromLocalFile(media("clip.mp4"));
        const QUrl second = QUrl::fromLocalFile(media("long.mp4"));
        f.model->enqueue({first, second});
        // Both commands go out straight away, without waiting for the first file to load. The
        // first replaces the playlist and so starts playing; the rest are appended behind it.
        QCOMPARE(f.api->commands.size(), 2);
        QCOMPARE(f.api->commands[0], MpvEngine::loadfileCommand(media("clip.mp4"), "replace", ""));
        QCOMPARE(f.api->commands[1], MpvEngine::loadfileCommand(media("long.mp4"), "append", ""));
        QTRY_VERIFY_WITH_TIMEOUT(f.model->isLoaded(), 20000);
        QTRY_COMPARE(f.model->queue().size(), 2);
        QVERIFY(f.model->queue()[0].isCurrent);
        // The title is the file name without its extension.
        QCOMPARE(f.model->queue()[1].title, QStringLiteral("long"));
        QVERIFY(f.model->hasNext());
        QVERIFY(!f.model->hasPrevious());

        // While one plays both are appended.
        f.api->clear();
        // The clip that is playing is queued a second time on purpose: duplicates are kept, so the
        // queue grows from two to four.
        f.model->enqueue({QUrl::fromLocalFile(media("chapters.mkv")), first});
        QCOMPARE(f.api->commands[0],
                 MpvEngine::loadfileCommand(media("chapters.mkv"), "append", ""));
        QCOMPARE(f.api->commands[1], MpvEngine::loadfileCommand(media("clip.mp4"), "append", ""));
        QTRY_COMPARE(f.model->queue().size(), 4);

        // The file that played keeps "playing", and so counts as current, until the next one
        // has started; on a slow machine that is a while after the next one is "current".
        f.model->engine().command({"playlist-next"});
        QTRY_VERIFY_WITH_TIMEOUT(f.model->queue()[1].isCurrent, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!f.model->queue()[0].isCurrent, 20000);
        QVERIFY(f.model->hasNext());
        QVERIFY(f.model->hasPrevious());
        f.model->engine().command({"playlist-play-index", "3"});
        QTRY_VERIFY_WITH_TIMEOUT(f.model->queue()[3].isCurrent, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!f.model->queue()[1].isCurrent, 20000);
        // The same clip also sits at index 0, which does have a next entry, so the model must go
        // by the entry that is playing and not by its path.
        QVERIFY(!f.model->hasNext());
        QVERIFY(f.model->hasPrevious());
    }

    void openWithAListReplacesThenAppends()
    {
        ModelFixture f(home);
        // An empty list must not stop or replace what is playing; no command is sent at all.
        f.model->open(QList<QUrl>{});
        QVERIFY(f.api->commands.isEmpty());
        f.model->open(QList<QUrl>{QUrl::fromLocalFile(media("clip.mp4"))});
        QCOMPARE(f.api->commands.size(), 1);
        f.model->open(QList<QUrl>{QUrl::fromLocalFile(media("clip.mp4")),
                                  QUrl::fromLocalFile(media("long.mp4"))});
        // One command from the call before plus two from this one. The third word of each is the
        // mode, and again just the first file replaces.
        QCOMPARE(f.api->commands.size(), 3);
        QCOMPARE(f.api->commands[1][2], QStringLiteral("replace"));
        QCOMPARE(f.api->commands[2][2], QStringLiteral("append"));
        QVERIFY(!f.model->hasNext()); // nothing reported by the engine yet
    }

    void recentsKeepTheTwelveNewest()
    {
        TestHome fresh;
        // One clip more than the list keeps, so playing all 13 pushes out exactly the oldest,
        // clips[0], and leaves clips[1] last.
        const QStringList clips = distinctClips(fresh.path(), 13);
        {
            // The scope destroys the first model before the file is read and before a second model
            // is built on the same home.
            ModelFixture f(fresh);
            for (const QString& clip : clips) {
                QVERIFY(f.playUntilLoaded(clip));
            }
            QCOMPARE(f.model->recents().size(), 12);
            QCOMPARE(f.model->recents().first(), QUrl::fromLocalFile(clips.last()));
            QCOMPARE(f.model->recents().last(), QUrl::fromLocalFile(clips[1]));
            // A replay moves the clip to the front without a duplicate.
            QVERIFY(f.playUntilLoaded(clips[5]));
            QTRY_COMPARE(f.model->recents().first(), QUrl::fromLocalFile(clips[5]));
            QCOMPARE(f.model->recents().size(), 12);
            QCOMPARE(f.model->recents().count(QUrl::fromLocalFile(clips[5])), 1);
        }
        const QJsonArray stored = readConfig(fresh)["recentFiles"].toArray();
        QCOMPARE(stored.size(), 12);
        // The file holds plain paths, while recents() gives URLs.
        QCOMPARE(stored.first().toString(), clips[5]);

        // A fresh model reads them back; a deleted clip drops out but stays stored.
        QFile::remove(clips[12]);
        ModelFixture again(fresh);
        // Twelve are stored and one of them, clips[12], no longer exists, so 11 are listed.
        // Reading alone does not rewrite the file, as the stored count below shows.
        QCOMPARE(again.model->recents().size(), 11);
        QCOMPARE(again.model->recents().first(), QUrl::fromLocalFile(clips[5]));
        QVERIFY(!again.model->recents().contains(QUrl::fromLocalFile(clips[12])));
        QCOMPARE(readConfig(fresh)["recentFiles"].toArray().size(), 12);
        // Removing a file that is not listed still rewrites the list, now without the deleted one.
        again.model->removeRecent(QUrl::fromLocalFile("/not/listed.mp4"));
        QCOMPARE(readConfig(fresh)["recentFiles"].toArray().size(), 11);
        again.model->removeRecent(QUrl::fromLocalFile(clips[5]));
        QCOMPARE(again.model->recents().size(), 10);
        // The stored order was 5, 12, 11 and so on. With the deleted clip 12 dropped by the
        // earlier rewrite and 5 removed now, 11 comes first.
        QCOMPARE(readConfig(fresh)["recentFiles"].toArray().first().toString(), clips[11]);
    }

    // Three wrong shapes are tried for both stored lists: a single string, a number, and a list
    // with a number in it. The last one holds a valid path too, so one bad element discards the
    // whole list instead of being skipped.
    void storedRecentsOfTheWrongShapeReadAsEmpty()
    {
        TestHome fresh;
        for (const QVariant& bad : {QVariant(QStringLiteral("/a/file.mp4")), QVariant(3.0),
                                    QVariant(QVariantList{media("clip.mp4"), 4.0})}) {
            {
                DefaultsStore store(fresh.configFile());
                store.setValue("recentFiles", bad);
                store.setValue("softwareDecodeFiles", bad);
            }
            ModelFixture f(fresh);
            QVERIFY(f.model->recents().isEmpty());
            QVERIFY(f.model->softwareDecodePaths().isEmpty());
        }
    }

    // While no answer is set the panel acts as if it was cancelled: the request is recorded, but
    // no command may follow.
    void filePanels()
    {
        ModelFixture f(home);
        f.model->presentOpenPanel();
        QCOMPARE(f.panel.requests.last().prompt, QStringLiteral("Play"));
        QVERIFY(f.panel.requests.last().multipleSelection);
        QVERIFY(f.panel.requests.last().extensions.isEmpty());
        QVERIFY(f.api->commands.isEmpty()); // cancelled

        f.model->presentQueuePanel();
        QCOMPARE(f.panel.requests.last().prompt, QStringLiteral("Add to Queue"));
        QVERIFY(f.panel.requests.last().multipleSelection);

        f.model->presentSubtitleFilePanel();
        QCOMPARE(f.panel.requests.last().prompt, QStringLiteral("Add Subtitle"));
        QVERIFY(!f.panel.requests.last().multipleSelection);
        QCOMPARE(f.panel.requests.last().extensions,
                 (QStringList{"srt", "ass", "ssa", "vtt", "sub", "sup", "idx", "smi"}));
        QVERIFY(f.api->commands.isEmpty());

        // From here on the panel returns these files, which are then opened like a list: the first
        // replaces, the second is appended.
        f.panel.answer = {QUrl::fromLocalFile(media("clip.mp4")),
                          QUrl::fromLocalFile(media("long.mp4"))};
        f.model->presentOpenPanel();
        QCOMPARE(f.api->commands.size(), 2);
        QCOMPARE(f.api->commands[1][2], QStringLiteral("append"));
        // The subtitle is added to the playing file, so that file must be loaded before the next
        // panel is shown.
        QTRY_VERIFY_WITH_TIMEOUT(f.model->isLoaded(), 20000);

        f.api->clear();
        f.panel.answer = {QUrl::fromLocalFile(media("good-subtitle.srt"))};
        f.model->presentSubtitleFilePanel();
        QCOMPARE(f.api->commands,
                 (QList<QStringList>{{"sub-add", media("good-subtitle.srt"), "select"}}));
        QTRY_COMPARE(f.model->subtitleTracks().size(), 1);
        QVERIFY(f.model->subtitleTracks()[0].isExternal);
        QVERIFY(f.model->subtitleTracks()[0].isSelected);
    }

    // Changes to the settings reach the engine later, not within the setter, and a change to one
    // of them sends the set again. Changing the hide delay therefore writes the subtitle size once
    // more, still 44.
    void settingsReachTheEngine()
    {
        ModelFixture f(home);
        // Applied once at start (before the fixture cleared its record) with the whole set.
        QTRY_COMPARE(readProperty(f.api->handle, "sub-font-size").toDouble(), 44.0);
        f.model->settings().setAutoHideDelay(4.0);
        QVERIFY(f.api->writesOf("sub-font-size").isEmpty()); // not before the change is stored
        QTRY_COMPARE(f.api->writesOf("sub-font-size"), QStringList{"44.0"});
        f.model->settings().setSubtitleSize(30);
        QTRY_COMPARE(readProperty(f.api->handle, "sub-font-size").toDouble(), 30.0);
    }
};

// Tests of the technical details shown about a file, the picture and the display, and of the
// switch to software decoding when the hardware decoder reports errors.
class TelemetryTest : public QObject {
    Q_OBJECT
    TestHome home;

private Q_SLOTS:
    // The kind is passed as an int, which QtTest can store and print in a column without further
    // help. An mp4 file is expected as "MOV" because the container shown is the first name in the
    // engine's format list, as in textRows.
    void realClips_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("range");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("container");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("rate");
        QTest::newRow("SDR") << "clip.mp4" << int(DynamicRange::Kind::sdr) << "H264"
                             << "MOV"
                             << "320 \u00D7 240"
                             << "25 fps";
        QTest::newRow("HDR10") << "hdr10.mkv" << int(DynamicRange::Kind::hdr10) << "HEVC"
                               << "MKV"
                               << "320 \u00D7 240"
                               << "25 fps";
        QTest::newRow("HLG") << "hlg.mkv" << int(DynamicRange::Kind::hlg) << "HEVC"
                             << "MKV"
                             << "320 \u00D7 240"
                             << "25 fps";
    }

    void realClips()
    {
        QFETCH(QString, name);
        QFETCH(int, range);
        QFETCH(QString, codec);
        QFETCH(QString, container);
        QFETCH(QString, size);
        QFETCH(QString, rate);
        ModelFixture f(home);
        QVERIFY(f.playUntilLoaded(media(name)));
        // Each property arrives in its own change, in no fixed order.
        QTRY_COMPARE(f.model->videoSize(), size);
        QTRY_COMPARE(int(f.model->dynamicRange().kind()), range);
        QTRY_COMPARE(f.model->codec(), codec);
        QTRY_COMPARE(f.model->container(), container);
        QTRY_COMPARE(f.model->frameRate(), rate);
        // Which decoder is used depends on the machine, so just the start of the text is checked.
        QTRY_VERIFY(f.model->decoder().startsWith(QStringLiteral("Software")) ||
                    f.model->decoder().startsWith(QStringLiteral("Hardware")));
    }

    // A size needs both width and height. Values that cannot be right, such as a width or frame
    // rate of 0, are ignored and the last good text stays.
    void pictureSizeAndFrameRate()
    {
        ModelFixture f(home);
        f.feed(MpvProperty::width, MpvValue::integer(1920));
        QCOMPARE(f.model->videoSize(), QStringLiteral("\u2014"));
        f.feed(MpvProperty::height, MpvValue::integer(1080));
        QCOMPARE(f.model->videoSize(), QStringLiteral("1920 \u00D7 1080"));
        f.feed(MpvProperty::width, MpvValue::integer(0));
        QCOMPARE(f.model->videoSize(), QStringLiteral("1920 \u00D7 1080"));

        f.feed(MpvProperty::estimatedFps, MpvValue::number(24.1));
        QCOMPARE(f.model->frameRate(), QStringLiteral("24.1 fps"));
        // The container's rate wins over the estimate, whatever order they arrive in. It is shown
        // with at most one decimal: 23.976 rounds to 24.0 and reads "24 fps", while 59.94 reads
        // "59.9 fps".
        f.feed(MpvProperty::containerFps, MpvValue::number(23.976));
        QCOMPARE(f.model->frameRate(), QStringLiteral("24 fps"));
        f.feed(MpvProperty::estimatedFps, MpvValue::number(24.1));
        QCOMPARE(f.model->frameRate(), QStringLiteral("24 fps"));
        for (const auto& [fps, text] : {std::pair{59.94, "59.9 fps"}, {120.0, "120 fps"}}) {
            f.feed(MpvProperty::containerFps, MpvValue::number(fps));
            QCOMPARE(f.model->frameRate(), QString::fromLatin1(text));
        }
        f.feed(MpvProperty::containerFps, MpvValue::number(0));
        QCOMPARE(f.model->frameRate(), QStringLiteral("120 fps"));
    }

    void textRows()
    {
        ModelFixture f(home);
        f.feed(MpvProperty::fileFormat, MpvValue::string("mov,mp4,m4a,3gp,3g2,mj2"));
        QCOMPARE(f.model->container(), QStringLiteral("MOV"));
        // A list without a name in it leaves the last container in place.
        f.feed(MpvProperty::fileFormat, MpvValue::string(",,"));
        QCOMPARE(f.model->container(), QStringLiteral("MOV"));
        f.feed(MpvProperty::videoFormat, MpvValue::string("hevc"));
        QCOMPARE(f.model->codec(), QStringLiteral("HEVC"));

        f.model->handle(MpvEvents::StartFile{});
        // Between the start of a file and its load "no" does not yet mean software decoding, so
        // the text says that a decoder is still being chosen. The same value after the load is
        // taken as the answer.
        f.feed(MpvProperty::hwdecCurrent, MpvValue::string("no"));
        QCOMPARE(f.model->decoder(), QStringLiteral("Selecting decoder"));
        f.model->handle(MpvEvents::FileLoaded{});
        f.feed(MpvProperty::hwdecCurrent, MpvValue::string("no"));
        QCOMPARE(f.model->decoder(), QStringLiteral("Software (FFmpeg)"));
        f.feed(MpvProperty::hwdecCurrent, MpvValue::string("vaapi"));
        QCOMPARE(f.model->decoder(), QStringLiteral("Hardware (vaapi)"));

        f.feed(MpvProperty::decoderDrops, MpvValue::integer(7));
        f.feed(MpvProperty::outputDrops, MpvValue::integer(3));
        QCOMPARE(f.model->decoderFrameDrops(), 7);
        // A missing value sets the drop counters back to zero, unlike the size and format rows,
        // which keep their last text.
        f.feed(MpvProperty::decoderDrops, MpvValue::none());
        f.feed(MpvProperty::outputDrops, MpvValue::none());
        QCOMPARE(f.model->decoderFrameDrops(), 0);
        QCOMPARE(f.model->outputFrameDrops(), 0);
    }

    // Walks one model through a chain of changes, so each check depends on the values fed before
    // it; moving a step changes what the later ones see.
    void dynamicRangeAndOutput()
    {
        ModelFixture f(home);
        f.feed(MpvProperty::colormatrix, MpvValue::string("dolbyvision"));
        QCOMPARE(f.model->dynamicRange(), DynamicRange::dolbyVision(std::nullopt));
        // The colour matrix no longer says Dolby Vision, but the profile alone is enough to keep
        // that range. Profile 0 counts as none, and the "pq" gamma then makes it HDR10.
        f.feed(MpvProperty::colormatrix, MpvValue::string("bt.2020-ncl"));
        f.feed(MpvProperty::gamma, MpvValue::string("pq"));
        f.feed(MpvProperty::dolbyVisionProfile, MpvValue::integer(5));
        QCOMPARE(f.model->dynamicRange(), DynamicRange::dolbyVision(5));
        f.feed(MpvProperty::dolbyVisionProfile, MpvValue::integer(0));
        QCOMPARE(f.model->dynamicRange(), DynamicRange::hdr10());
        QCOMPARE(f.model->output(), QStringLiteral("\u2014"));

        f.feed(MpvProperty::targetPrimaries, MpvValue::string("bt.2020"));
        f.feed(MpvProperty::targetGamma, MpvValue::string("pq"));
        QCOMPARE(f.model->output(), QStringLiteral("HDR \u00B7 PQ \u00B7 BT.2020 (EDR)"));
        f.feed(MpvProperty::targetGamma, MpvValue::string("hlg"));
        QCOMPARE(f.model->output(), QStringLiteral("HDR \u00B7 HLG \u00B7 BT.2020 (EDR)"));
        // The source is still "pq" while the target is now an SDR curve, hence "Tone-mapped". Once
        // the source itself becomes SDR below, the same target reads plainly "SDR".
        f.feed(MpvProperty::targetGamma, MpvValue::string("srgb"));
        QCOMPARE(f.model->output(), QStringLiteral("Tone-mapped to SDR \u00B7 BT.2020"));
        f.feed(MpvProperty::gamma, MpvValue::string("bt.1886"));
        QCOMPARE(f.model->dynamicRange(), DynamicRange::sdrRange());
        QCOMPARE(f.model->output(), QStringLiteral("SDR \u00B7 BT.2020"));
        f.feed(MpvProperty::gamma, MpvValue::string("hlg"));
        QCOMPARE(f.model->dynamicRange(), DynamicRange::hlg());

        f.model->updateDisplay(std::nullopt);
        QCOMPARE(f.model->display(), QStringLiteral("\u2014"));
        // The first number is shown as the headroom and the second as what is in use now. A
        // headroom of 1.0 means nothing above SDR white, so the display below is called SDR.
        f.model->updateDisplay(PlaybackModel::ScreenHeadroom{16.0, 4.0});
        QCOMPARE(f.model->display(),
                 QStringLiteral("EDR \u00B7 16.0\u00D7 headroom (now 4.0\u00D7)"));
        f.model->updateDisplay(PlaybackModel::ScreenHeadroom{1.0, 1.0});
        QCOMPARE(f.model->display(), QStringLiteral("SDR display"));
    }

    // Times are in seconds from the second of two restarts; negative ones come before it. Errors
    // close together form one burst, and one burst soon after a restart is tolerated. The error at
    // -3.0 is 0.5 s after the earlier restart, at -3.5, and uses up that allowance, so the one at
    // 0.5 forces software. The errors at 0.2, 0.6 and 0.9 span just 0.7 s and count as one.
    void hardwareFallback_data()
    {
        QTest::addColumn<QList<double>>("errorsAfterRestart");
        QTest::addColumn<bool>("fallsBack");
        QTest::newRow("two errors 0.3 s after a restart") << QList<double>{0.3, 0.3} << false;
        QTest::newRow("an error 5 s after a restart") << QList<double>{5.0} << true;
        // The first burst came within the grace of an earlier restart, and was tolerated.
        QTest::newRow("a second burst within the grace") << QList<double>{-3.0, 0.5} << true;
        QTest::newRow("one burst spread within a second") << QList<double>{0.2, 0.6, 0.9} << false;
    }

    void hardwareFallback()
    {
        QFETCH(QList<double>, errorsAfterRestart);
        QFETCH(bool, fallsBack);
        // A new home for each row: a clip remembered from an earlier row would already be forced
        // to software and spoil the counts.
        TestHome fresh;
        ModelFixture f(fresh);
        f.model->handle(MpvEvents::StartFile{});
        // The path has to be known, since it is what gets stored when the model falls back.
        f.feed(MpvProperty::path, MpvValue::string(media("clip.mp4")));
        const double restart = f.time.now + 10;
        // An earlier restart of the same file (a seek), 3.5 s before the one the rows count from.
        f.time.now = restart - 3.5;
        f.model->handle(MpvEvents::PlaybackRestart{});
        // Negative times are played before the second restart and the others after it, so the
        // clock runs forward as in real playback.
        for (double at : errorsAfterRestart) {
            if (at < 0) {
                f.time.now = restart + at;
                f.model->handle(MpvEvents::HardwareDecodeError{});
            }
        }
        f.time.now = restart;
        f.model->handle(MpvEvents::PlaybackRestart{});
        for (double at : errorsAfterRestart) {
            if (at >= 0) {
                f.time.now = restart + at;
                f.model->handle(MpvEvents::HardwareDecodeError{});
            }
        }
        QCOMPARE(f.model->forcedSoftwareDecode(), fallsBack);
        // Written as a file-local option, which mpv drops when the file ends, so the next file can
        // use the hardware decoder again.
        QCOMPARE(f.api->writesOf("file-local-options/hwdec"),
                 fallsBack ? QStringList{"no"} : QStringList{});
        QCOMPARE(readConfig(fresh)["softwareDecodeFiles"].toArray().size(), fallsBack ? 1 : 0);
        if (fallsBack) {
            f.feed(MpvProperty::hwdecCurrent, MpvValue::string("no"));
            QCOMPARE(f.model->decoder(),
                     QStringLiteral("Software (stream rejected by hardware decoder)"));
            // Once forced, further errors do nothing.
            f.time.now += 30;
            f.model->handle(MpvEvents::HardwareDecodeError{});
            QCOMPARE(f.api->writesOf("file-local-options/hwdec").size(), 1);
        }
    }

    // The start of a file must clear both the tolerated burst and the picture size kept from the
    // file before.
    void nextFileStartsWithoutTheLastOnesBurstsAndPicture()
    {
        TestHome fresh;
        ModelFixture f(fresh);
        f.model->handle(MpvEvents::StartFile{});
        f.feed(MpvProperty::path, MpvValue::string(media("clip.mp4")));
        f.feed(MpvProperty::width, MpvValue::integer(1920));
        f.feed(MpvProperty::height, MpvValue::integer(1080));
        f.time.now += 10;
        f.model->handle(MpvEvents::PlaybackRestart{});
        f.time.now += 0.3;
        f.model->handle(MpvEvents::HardwareDecodeError{}); // a tolerated first burst

        f.time.now += 10;
        f.model->handle(MpvEvents::StartFile{});
        f.feed(MpvProperty::path, MpvValue::string(media("long.mp4")));
        QCOMPARE(f.model->videoSize(), QStringLiteral("\u2014"));
        // The last file's height is gone: one dimension alone makes no size.
        f.feed(MpvProperty::width, MpvValue::integer(640));
        QCOMPARE(f.model->videoSize(), QStringLiteral("\u2014"));
        f.feed(MpvProperty::height, MpvValue::integer(360));
        QCOMPARE(f.model->videoSize(), QStringLiteral("640 \u00D7 360"));

        // This file's first burst after its first restart is tolerated too.
        f.time.now += 1;
        f.model->handle(MpvEvents::PlaybackRestart{});
        f.time.now += 0.3;
        // At 0.3 s after the restart this is within the grace. If the first file's burst were
        // still counted, this would be the second and would force software.
        f.model->handle(MpvEvents::HardwareDecodeError{});
        QVERIFY(!f.model->forcedSoftwareDecode());
        QVERIFY(f.api->writesOf("file-local-options/hwdec").isEmpty());
    }

    // The first model falls back and stores the path; the second, built on the same home, must use
    // software from the start instead of failing first.
    void rememberedFileDecodesInSoftwareAfterRestart()
    {
        TestHome fresh;
        {
            ModelFixture f(fresh);
            QVERIFY(f.playUntilLoaded(media("clip.mp4")));
            // Puts the error well after the start of playback, outside the grace, so a single one
            // is enough.
            f.time.now += 5;
            f.model->handle(MpvEvents::HardwareDecodeError{});
            QVERIFY(f.model->forcedSoftwareDecode());
        }
        ModelFixture f(fresh);
        QVERIFY(f.model->softwareDecodePaths().contains(media("clip.mp4")));
        QVERIFY(f.playUntilLoaded(media("clip.mp4")));
        // The option goes with the load command, so it is in force before decoding begins. The
        // same holds for the remembered clip when it is queued below, while long.mp4 gets no
        // option.
        QCOMPARE(f.api->commands[0],
                 MpvEngine::loadfileCommand(media("clip.mp4"), "replace", "hwdec=no"));
        QVERIFY(f.model->forcedSoftwareDecode());
        // Asks the real engine, to make sure that it accepted the option and not just that the
        // model sent it.
        QTRY_COMPARE(readProperty(f.api->handle, "hwdec-current"), QStringLiteral("no"));
        f.model->enqueue(
            {QUrl::fromLocalFile(media("clip.mp4")), QUrl::fromLocalFile(media("long.mp4"))});
        QCOMPARE(f.api->commands[1],
                 MpvEngine::loadfileCommand(media("clip.mp4"), "append", "hwdec=no"));
        QCOMPARE(f.api->commands[2], MpvEngine::loadfileCommand(media("long.mp4"), "append", ""));
    }
};

// These functions return the base type, so a caller can run the tests without seeing the classes.
// The object has no parent and belongs to the caller.
QObject* makeTransportTest()
{
    return new TransportTest;
}
QObject* makeQueueAndRecentsTest()
{
    return new QueueAndRecentsTest;
}
QObject* makeTelemetryTest()
{
    return new TelemetryTest;
}

#include "tst_operations.moc"

#include "EngineNumber.h"
#include "ModelFixture.h"
#include "PlayerSettings.h"
#include "ResumePositions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

using namespace testing;

namespace {

constexpr int playLimit = 20000;

QJsonObject entry(const QString& path, double position)
{
    return {{QStringLiteral("path"), path}, {QStringLiteral("position"), position}};
}

// The settings file as an earlier run left it, written before any store reads it.
void seed(const TestHome& home, const QJsonObject& values)
{
    QDir().mkpath(QFileInfo(home.configFile()).absolutePath());
    QFile file(home.configFile());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QJsonObject record = values;
    record.insert(QStringLiteral("migratedFromOrvi"), true);
    file.write(QJsonDocument(record).toJson());
}

QJsonObject onDisk(const TestHome& home)
{
    QFile file(home.configFile());
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                          : QJsonObject();
}

std::optional<double> storedPosition(const TestHome& home, const QString& path)
{
    for (const auto& value : onDisk(home).value(ResumePositions::key).toArray()) {
        if (value[QStringLiteral("path")].toString() == path) {
            return value[QStringLiteral("position")].toDouble();
        }
    }
    return std::nullopt;
}

// Copies of the thirty-second clip under distinct names, so that each is another file.
QString thirtyAs(const TestHome& home, const QString& name)
{
    const QString path = QDir(home.path()).filePath(name);
    QFile::copy(media(QStringLiteral("thirty.mp4")), path);
    return path;
}

QStringList lastLoadfile(const RecordingMpvApi& api)
{
    for (auto it = api.commands.crbegin(); it != api.commands.crend(); ++it) {
        if (it->value(0) == u"loadfile") {
            return *it;
        }
    }
    return {};
}

QString optionsOf(const QStringList& loadfile)
{
    return loadfile.value(loadfile.size() - 1);
}

} // namespace

class ResumeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theStoreKeepsTheTwoHundredNewest()
    {
        TestHome home;
        seed(home, {{QStringLiteral("recentFiles"), QJsonArray{QStringLiteral("/a.mkv")}}});
        {
            DefaultsStore store(home.configFile());
            ResumePositions positions(store);
            for (int i = 0; i <= 200; ++i) {
                positions.remember(QStringLiteral("/video-%1.mkv").arg(i), 11.0 + i);
            }
            QCOMPARE(positions.entries().size(), 200);
            QVERIFY(!positions.position(QStringLiteral("/video-0.mkv")));
            QCOMPARE(positions.entries().first().path, QStringLiteral("/video-200.mkv"));

            // Leaving a listed file again moves it to the front, once.
            positions.remember(QStringLiteral("/video-1.mkv"), 40.5);
            QCOMPARE(positions.entries().size(), 200);
            QCOMPARE(positions.entries().first(),
                     (ResumePositions::Entry{QStringLiteral("/video-1.mkv"), 40.5}));
            positions.forget(QStringLiteral("/video-2.mkv"));
            QCOMPARE(positions.entries().size(), 199);
        }
        const QJsonObject saved = onDisk(home);
        // The other keys are left as they were.
        QCOMPARE(saved.value(QStringLiteral("recentFiles")).toArray(),
                 QJsonArray{QStringLiteral("/a.mkv")});
        const QJsonArray stored = saved.value(ResumePositions::key).toArray();
        QCOMPARE(stored.size(), 199);
        QCOMPARE(stored.first(), QJsonValue(entry(QStringLiteral("/video-1.mkv"), 40.5)));
        QCOMPARE(stored.last(), QJsonValue(entry(QStringLiteral("/video-3.mkv"), 14.0)));
    }

    void damagedEntriesReadAsAbsent_data()
    {
        QTest::addColumn<QJsonValue>("damaged");
        QTest::newRow("not a record") << QJsonValue(QStringLiteral("/c.mkv"));
        QTest::newRow("path a number") << QJsonValue(QJsonObject{{"path", 3}, {"position", 40}});
        QTest::newRow("empty path") << QJsonValue(entry(QString(), 40));
        QTest::newRow("no position") << QJsonValue(QJsonObject{{"path", "/c.mkv"}});
        QTest::newRow("position a text")
            << QJsonValue(QJsonObject{{"path", "/c.mkv"}, {"position", "40"}});
        QTest::newRow("negative position") << QJsonValue(entry(QStringLiteral("/c.mkv"), -4));
        // The older entry of a file listed twice.
        QTest::newRow("older duplicate") << QJsonValue(entry(QStringLiteral("/a.mkv"), 99));
    }

    void damagedEntriesReadAsAbsent()
    {
        QFETCH(QJsonValue, damaged);
        TestHome home;
        seed(home,
             {{ResumePositions::key, QJsonArray{entry(QStringLiteral("/a.mkv"), 12.5), damaged,
                                                entry(QStringLiteral("/b.mkv"), 60)}}});
        DefaultsStore store(home.configFile());
        ResumePositions positions(store);
        QCOMPARE(positions.entries(),
                 (QList<ResumePositions::Entry>{{QStringLiteral("/a.mkv"), 12.5},
                                                {QStringLiteral("/b.mkv"), 60}}));
        QVERIFY(!positions.position(QStringLiteral("/c.mkv")));
    }

    void aDamagedListReadsAsEmpty()
    {
        TestHome home;
        seed(home, {{ResumePositions::key, QJsonObject{{"/a.mkv", 12.5}}}});
        DefaultsStore store(home.configFile());
        QVERIFY(ResumePositions(store).entries().isEmpty());
    }

    // Leaving part-way records the position; opening the file again starts there and says so,
    // a start position given with the file wins, and leaving near the start forgets it.
    void leftPartWayThenResumed()
    {
        TestHome home;
        const QString thirty = thirtyAs(home, QStringLiteral("thirty.mp4"));
        const QUrl url = QUrl::fromLocalFile(thirty);
        const QUrl other = QUrl::fromLocalFile(media(QStringLiteral("clip.mp4")));
        ModelFixture f(home);
        QSignalSpy resumed(f.model.get(), &PlaybackModel::resumed);

        f.model->open(url, 15.0);
        QTRY_VERIFY_WITH_TIMEOUT(f.model->isLoaded() && f.model->elapsed() >= 15.4, playLimit);
        f.model->open(other);
        const auto left = f.model->resumePositions().position(thirty);
        QVERIFY(left);
        QVERIFY2(*left >= 15.4 && *left < 20, qPrintable(QString::number(*left)));
        QCOMPARE(storedPosition(home, thirty), left);
        QCOMPARE(onDisk(home).value(QStringLiteral("recentFiles")).toArray().size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(f.model->isLoaded() && f.model->lastURL() == other, playLimit);
        QVERIFY(resumed.isEmpty());

        f.model->open(url);
        QCOMPARE(optionsOf(lastLoadfile(*f.api)), QStringLiteral("start=") + engineNumber(*left));
        QTRY_COMPARE_WITH_TIMEOUT(resumed.size(), 1, playLimit);
        QCOMPARE(resumed.first().first().toDouble(), *left);
        QTRY_VERIFY_WITH_TIMEOUT(f.model->elapsed() >= *left - 0.5, playLimit);

        // An explicit start, as the command line gives, wins over the remembered one.
        f.model->open(url, 3.0);
        QCOMPARE(optionsOf(lastLoadfile(*f.api)), QStringLiteral("start=3.0"));
        QTRY_VERIFY_WITH_TIMEOUT(
            f.model->isLoaded() && f.model->elapsed() >= 3 && f.model->elapsed() < 10, playLimit);
        QCOMPARE(resumed.size(), 1);

        // Left three seconds in: next time it starts from the beginning.
        f.model->open(other);
        QVERIFY(!f.model->resumePositions().position(thirty));
        QVERIFY(!storedPosition(home, thirty));
    }

    // The end is the engine's own report, for the last file (which stays open at its end) and
    // for a file the queue moves on from; leaving the ended file stores nothing again.
    void playingToTheEndForgets_data()
    {
        QTest::addColumn<bool>("queued");
        QTest::newRow("last file") << false;
        QTest::newRow("queue moves on") << true;
    }

    void playingToTheEndForgets()
    {
        QFETCH(bool, queued);
        TestHome home;
        const QString first = thirtyAs(home, QStringLiteral("first.mp4"));
        const QString second = thirtyAs(home, QStringLiteral("second.mp4"));
        seed(home, {{ResumePositions::key, QJsonArray{entry(first, 20), entry(second, 12)}}});
        ModelFixture f(home);
        QSignalSpy resumed(f.model.get(), &PlaybackModel::resumed);

        if (queued) {
            f.model->open(QList<QUrl>{QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
            // The queued file takes where it was left with it.
            QCOMPARE(optionsOf(lastLoadfile(*f.api)), QStringLiteral("start=12.0"));
        } else {
            f.model->open(QUrl::fromLocalFile(first));
        }
        QTRY_COMPARE_WITH_TIMEOUT(resumed.size(), 1, playLimit);
        QCOMPARE(resumed.first().first().toDouble(), 20.0);
        QTRY_VERIFY_WITH_TIMEOUT(f.model->elapsed() >= 19.5, playLimit);
        f.model->seekTo(28);

        QTRY_VERIFY_WITH_TIMEOUT(!storedPosition(home, first), playLimit);
        QVERIFY(!f.model->resumePositions().position(first));
        if (queued) {
            QTRY_COMPARE_WITH_TIMEOUT(resumed.size(), 2, playLimit);
            QCOMPARE(resumed.last().first().toDouble(), 12.0);
        } else {
            // Replaced while it stands at its end.
            const QUrl other = QUrl::fromLocalFile(media(QStringLiteral("clip.mp4")));
            f.model->open(other);
            QTRY_VERIFY_WITH_TIMEOUT(f.model->isLoaded() && f.model->lastURL() == other, playLimit);
        }
        f.model->saveResumePosition();
        QVERIFY(!f.model->resumePositions().position(first));
        QVERIFY(!storedPosition(home, first));
    }

    // Orders the real engine delivers: a file's path after its first positions, no path at all
    // for the file it had before, and the old file's values going away after its end.
    void positionsBelongToTheFileThatStarted()
    {
        TestHome home;
        const QString a = QStringLiteral("/videos/a.mkv");
        const QString b = QStringLiteral("/videos/b.mkv");
        ModelFixture f(home);
        using namespace MpvEvents;

        f.model->handle(StartFile{1});
        f.model->handle(FileLoaded{});
        f.feed(MpvProperty::timePos, MpvValue::number(12));
        f.feed(MpvProperty::duration, MpvValue::number(60));
        f.feed(MpvProperty::path, MpvValue::string(a));
        f.feed(MpvProperty::timePos, MpvValue::number(31));
        f.model->handle(EndFile{std::nullopt, false, 1});
        f.feed(MpvProperty::duration, MpvValue::none());
        f.feed(MpvProperty::timePos, MpvValue::none());
        QCOMPARE(f.model->resumePositions().position(a), 31.0);

        // The same file again: the engine reports no new path.
        f.model->handle(StartFile{2});
        f.feed(MpvProperty::timePos, MpvValue::number(40));
        f.feed(MpvProperty::duration, MpvValue::number(60));
        f.model->handle(EndFile{std::nullopt, false, 2});
        QCOMPARE(f.model->resumePositions().position(a), 40.0);

        // Another file, which ends: the end of an entry that is not the one playing says
        // nothing about it.
        f.model->handle(StartFile{3});
        f.feed(MpvProperty::path, MpvValue::string(b));
        f.feed(MpvProperty::duration, MpvValue::number(60));
        f.feed(MpvProperty::timePos, MpvValue::number(25));
        f.model->handle(EndFile{std::nullopt, true, 2});
        f.model->saveResumePosition();
        QCOMPARE(f.model->resumePositions().position(b), 25.0);
        f.model->handle(StartFile{4});
        f.feed(MpvProperty::timePos, MpvValue::number(26));
        f.feed(MpvProperty::duration, MpvValue::number(60));
        f.model->handle(EndFile{std::nullopt, true, 4});
        QVERIFY(!f.model->resumePositions().position(b));
        QCOMPARE(f.model->resumePositions().position(a), 40.0);
    }

    // With the choice off nothing resumes and nothing new is recorded; what was stored stays.
    void resumingSwitchedOff()
    {
        TestHome home;
        const QString thirty = thirtyAs(home, QStringLiteral("thirty.mp4"));
        seed(home, {{ResumePositions::key, QJsonArray{entry(thirty, 20)}}});
        ModelFixture f(home);
        f.model->settings().setResumePlayback(false);
        QSignalSpy resumed(f.model.get(), &PlaybackModel::resumed);

        f.model->open(QUrl::fromLocalFile(thirty));
        QCOMPARE(optionsOf(lastLoadfile(*f.api)), QString());
        QTRY_VERIFY_WITH_TIMEOUT(f.model->isLoaded(), playLimit);
        f.model->seekTo(14);
        QTRY_VERIFY_WITH_TIMEOUT(f.model->elapsed() >= 14, playLimit);
        f.model->saveResumePosition();
        QCOMPARE(f.model->resumePositions().position(thirty), 20.0);
        QVERIFY(resumed.isEmpty());
    }
};

QObject* makeResumeTest()
{
    return new ResumeTest;
}

#include "tst_resume.moc"

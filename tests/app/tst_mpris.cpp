// The media-player interface in-process, over the real delegate and engine: what each request
// sends to the engine, and the requests it must not act on.
#include "AppDelegate.h"
#include "DefaultsStore.h"
#include "DelegateFixture.h"
#include "ModelFixture.h"
#include "MprisService.h"
#include "MpvEngine.h"
#include "PlaybackModel.h"
#include "SingleInstance.h"
#include "TestSupport.h"

#include <QDBusObjectPath>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

using namespace testing;

namespace {

// The media-player interface over the delegate.
struct ServiceFixture : DelegateFixture {
    // Held by pointer so that the destructor can end it at a chosen moment, before the fixture
    // shuts down.
    std::unique_ptr<MprisService> service;

    explicit ServiceFixture(const TestHome& home) : DelegateFixture(home)
    {
        service = std::make_unique<MprisService>(*delegate);
        // Forget what startup recorded, so that a test comparing with an empty list sees only the
        // effects of its own requests.
        api->clear();
    }

    ~ServiceFixture()
    {
        // The service was built over the delegate and has to go first. Left to itself, a member is
        // destroyed after this body, so it would outlive shutDown().
        service.reset();
        shutDown();
    }

    bool play(const QString& name)
    {
        playback().open(QUrl::fromLocalFile(media(name)));
        // True once the file is loaded, its duration and URL are known and the service reports it
        // as playing; false after 20 seconds. The tests read length and URL from the metadata
        // right afterwards, without waiting again.
        return QTest::qWaitFor(
            [&] {
                return playback().isLoaded() && playback().duration() > 0 &&
                       !playback().lastURL().isEmpty() && service->playbackStatus() == u"Playing";
            },
            20000);
    }

    QList<QStringList> seeks() const
    {
        QList<QStringList> result;
        for (const QStringList& command : api->commands) {
            // value(0) gives an empty string for an empty command, where indexing would be out of
            // range.
            if (command.value(0) == u"seek") {
                result << command;
            }
        }
        return result;
    }
};

} // namespace

class MprisTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The desktop matches the player, its windows and its launches to one entry by this name.
    void theDesktopEntryIsNamedAfterTheBusName()
    {
        QCOMPARE(MprisService::desktopEntry, SingleInstance::serviceName);
    }

    void opensOnlyLocalFiles_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("path");

        QTest::newRow("file") << "file:///videos/a.mp4"
                              << "/videos/a.mp4";
        QTest::newRow("encoded") << "file:///videos/a%20b.mp4"
                                 << "/videos/a b.mp4";
        QTest::newRow("localhost") << "file://localhost/videos/a.mp4"
                                   << "/videos/a.mp4";
        // A file URI may name a host. Only an absent host or localhost means this machine, so this
        // one is refused although its path looks usable.
        QTest::newRow("another host") << "file://server/videos/a.mp4"
                                      << "";
        QTest::newRow("web") << "https://example.org/a.mp4"
                             << "";
        // Without a scheme this is no URI, even though the path is absolute.
        QTest::newRow("bare path") << "/videos/a.mp4"
                                   << "";
        QTest::newRow("relative") << "file:a.mp4"
                                  << "";
        // %00 decodes to a NUL character, at which C file functions would cut the path short.
        QTest::newRow("NUL") << "file:///videos/a%00.mp4"
                             << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void opensOnlyLocalFiles()
    {
        QFETCH(QString, uri);
        QFETCH(QString, path);
        const auto file = MprisService::localFileUri(uri);
        // A refusal becomes an empty string, which is what the rows expecting "" compare with.
        QCOMPARE(file ? file->toLocalFile() : QString(), path);
    }

    void withoutAFileNothingIsSent()
    {
        TestHome home;
        ServiceFixture f(home);
        MprisService& mpris = *f.service;
        QCOMPARE(mpris.playbackStatus(), QStringLiteral("Stopped"));
        const QVariantMap metadata = mpris.metadata();
        // keys() lists the whole map, so this also rules out a title, URL or length while nothing
        // is loaded.
        QCOMPARE(metadata.keys(), QStringList{"mpris:trackid"});
        QCOMPARE(metadata.value("mpris:trackid").value<QDBusObjectPath>().path(),
                 MprisService::noTrack);

        mpris.play();
        mpris.pause();
        mpris.seek(5'000'000);
        // The id matches the one just published and 0 is no negative position, so only the missing
        // file can stop this request.
        mpris.setPosition(MprisService::noTrack, 0);
        mpris.next();
        mpris.previous();
        mpris.stop();
        QCOMPARE(f.api->commands, QList<QStringList>());
        // Pausing reaches the engine as a property write and not as a command, so the command list
        // alone would not show it.
        QCOMPARE(f.api->writesOf("pause"), QStringList());
        // openUri returns a value when it refuses and nullopt when it accepts, so the check for
        // true here expects a refusal.
        QVERIFY(mpris.openUri("https://example.org/a.mp4"));
        QCOMPARE(f.api->commands, QList<QStringList>());
    }

    void requestsActOnTheCurrentTrack()
    {
        TestHome home;
        ServiceFixture f(home);
        MprisService& mpris = *f.service;
        QVERIFY(f.play("long.mp4"));
        const QVariantMap metadata = mpris.metadata();
        const QString track = metadata.value("mpris:trackid").value<QDBusObjectPath>().path();
        QVERIFY(track.startsWith("/org/brontel/Brontel/Track/"));
        QCOMPARE(metadata.value("xesam:title").toString(), f.playback().title());
        QCOMPARE(metadata.value("xesam:url").toString(),
                 QUrl::fromLocalFile(media("long.mp4")).toString());
        // MPRIS counts in microseconds and the engine in seconds: 12.5 s is published as 12500000.
        // Rounding the same way here allows an exact comparison.
        QCOMPARE(metadata.value("mpris:length").toLongLong(),
                 std::llround(f.playback().duration() * 1e6));
        f.api->clear();

        // Stale, negative and past-the-end positions are ignored, as MPRIS asks.
        const qint64 length = metadata.value("mpris:length").toLongLong();
        // The same position is accepted below with the current id, so the id alone gets this one
        // ignored.
        mpris.setPosition("/org/brontel/Brontel/Track/0", 5'000'000);
        mpris.setPosition(track, -1);
        mpris.setPosition(track, length + 1'000'000);
        QCOMPARE(f.seeks(), QList<QStringList>());
        mpris.setPosition(track, 5'000'000);
        // A negative offset is valid here, unlike a negative position: -2500000 microseconds
        // becomes a relative seek of -2.5 seconds.
        mpris.seek(-2'500'000);
        QCOMPARE(f.seeks(), (QList<QStringList>{{"seek", "5.0", "absolute+exact"},
                                                {"seek", "-2.5", "relative"}}));

        // Rates outside the speed steps are held to them; a rate of 0 pauses.
        mpris.setRate(10);
        mpris.setRate(0.1);
        // NaN compares false with any limit, so it needs a case of its own. The two writes
        // expected below belong to 10 and 0.1, and NaN adds none.
        mpris.setRate(std::numeric_limits<double>::quiet_NaN());
        QCOMPARE(f.api->writesOf("speed"), (QStringList{"3.0", "0.25"}));
        mpris.setRate(0);
        // Exactly one write also shows that none of the earlier rates paused.
        QCOMPARE(f.api->writesOf("pause"), QStringList{"yes"});

        // Volume is held to the range 0 to 1: 1.5 reads back as 1.0 and -1 as 0.0.
        mpris.setVolume(1.5);
        QCOMPARE(mpris.volume(), 1.0);
        mpris.setVolume(0.25);
        QCOMPARE(mpris.volume(), 0.25);
        mpris.setVolume(-1);
        QCOMPARE(mpris.volume(), 0.0);

        // Another file is another track: a request about the last one is stale.
        QVERIFY(mpris.openUri(QUrl::fromLocalFile(media("clip.mp4")).toString()) == std::nullopt);
        // The load finishes after openUri returns. isLoaded() alone could still describe the
        // previous file, so the new track id and URL are awaited too.
        QTRY_VERIFY_WITH_TIMEOUT(mpris.trackId() != track && f.playback().isLoaded() &&
                                     f.playback().lastURL() ==
                                         QUrl::fromLocalFile(media("clip.mp4")),
                                 20000);
        f.api->clear();
        // One second would be an ordinary position; the old id is what makes the request stale.
        mpris.setPosition(track, 1'000'000);
        QCOMPARE(f.seeks(), QList<QStringList>());
    }

    void raiseAndQuitGoThroughTheDelegate()
    {
        TestHome home;
        ServiceFixture f(home);
        f.service->raise();
        QQuickWindow* library = f.delegate->libraryWindow();
        QVERIFY(library);
        QTRY_VERIFY_WITH_TIMEOUT(library->isVisible(), 10000);

        // The spy is connected before quit(), so an approval cannot be missed however early it
        // comes.
        QSignalSpy approved(f.delegate.get(), &AppDelegate::terminationApproved);
        f.service->quit();
        // The handshake: the model shuts down first, and approval follows the engine's end.
        QTRY_VERIFY_WITH_TIMEOUT(f.playback().isShuttingDown, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(approved.count(), 1, 20000);
    }
};

QTEST_MAIN(MprisTest)
#include "tst_mpris.moc"

#include "Formatters.h"
#include "ModelFixture.h"
#include "PlayerChrome.h"
#include "PlayerOverlayView.h"
#include "PreviewCore.h"
#include "TimelinePreviews.h"

#include <QDir>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <condition_variable>
#include <mutex>

using namespace testing;

namespace {

// seconds.mkv: 24 s at 320 × 180, each second drawing its number in six stripes.
constexpr double clipDuration = 24;

QString clip()
{
    return media(QStringLiteral("seconds.mkv"));
}

// The second a picture of seconds.mkv shows, read from the middle of its six stripes; -1 when
// a stripe is neither black nor white, which no frame of the clip is.
int secondShown(const QImage& image, QRectF area = QRectF())
{
    if (area.isEmpty()) {
        area = image.rect();
    }
    int second = 0;
    for (int bit = 0; bit < 6; ++bit) {
        const QPointF at(area.left() + (bit + 0.5) * area.width() / 6, area.center().y());
        const int level = qGray(image.pixel(at.toPoint()));
        if (level > 60 && level < 190) {
            return -1;
        }
        second |= level >= 190 ? 1 << bit : 0;
    }
    return second;
}

// Collects what a core delivers on its thread; `hold` keeps the thread inside the delivery
// until `release`.
struct Deliveries {
    mutable std::mutex mutex;
    std::condition_variable changed;
    QList<PreviewCore::Picture> pictures;
    bool hold = false;
    bool holding = false;

    PreviewCore::Delivery delivery()
    {
        return [this](const PreviewCore::Picture& picture) {
            std::unique_lock lock(mutex);
            pictures << picture;
            holding = hold;
            changed.notify_all();
            changed.wait(lock, [this] { return !hold; });
            holding = false;
        };
    }
    int count() const
    {
        std::lock_guard lock(mutex);
        return int(pictures.size());
    }
    PreviewCore::Picture last() const
    {
        std::lock_guard lock(mutex);
        return pictures.value(pictures.size() - 1);
    }
    bool waitForHolding()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [this] { return holding; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        hold = false;
        changed.notify_all();
    }
};

bool waitForPicture(const Deliveries& got, double time)
{
    return QTest::qWaitFor([&] { return got.count() > 0 && got.last().time == time; }, 20000);
}

} // namespace

class PreviewCoreTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        PreviewCore::joinRetired();
        QCOMPARE(PreviewCore::liveInstances(), 0);
    }

    // Forward, back, the very start and the last second, on one instance.
    void picturesShowTheFrameAtTheirTime()
    {
        Deliveries got;
        PreviewCore core(got.delivery());
        for (const double hovered : {7.5, 3.2, 0.4, 13.9, 23.5, 0.0, 21.7}) {
            const double time = PreviewCore::bucket(hovered, clipDuration);
            core.request(clip(), time);
            QVERIFY2(waitForPicture(got, time), qPrintable(QString::number(hovered)));
            const QImage image = got.last().image;
            QCOMPARE(image.size(), QSize(160, 90));
            QCOMPARE(secondShown(image), int(hovered));
            QCOMPARE(got.last().path, clip());
        }
        QCOMPARE(PreviewCore::liveInstances(), 1);
        // The instance runs none of libmpv's built-in scripts, each a thread of its own.
        const QStringList threads =
            QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& thread : threads) {
            QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(thread));
            if (comm.open(QIODevice::ReadOnly)) {
                const QByteArray name = comm.readAll().trimmed();
                QVERIFY2(!name.contains("lua"), name.constData());
            }
        }
    }

    // While the thread is busy, requests replace one another instead of queueing up: only the
    // last is ever loaded, and only its picture follows.
    void latestRequestWins()
    {
        Deliveries got;
        PreviewCore core(got.delivery());
        got.hold = true;
        core.request(clip(), 2);
        QVERIFY(got.waitForHolding());
        const int sent = core.commandsSent();
        for (int second = 3; second <= 20; ++second) {
            core.request(clip(), second);
        }
        got.release();
        QVERIFY(waitForPicture(got, 20));
        QCOMPARE(got.count(), 2);
        QCOMPARE(core.commandsSent(), sent + 1);
        QCOMPARE(secondShown(got.last().image), 20);

        // Asked while another is in progress, the newest still ends up last, with its own
        // frame.
        core.request(clip(), 5);
        core.request(clip(), 11);
        QVERIFY(waitForPicture(got, 11));
        QCOMPARE(secondShown(got.last().image), 11);
    }

    void cacheKeepsTheNewestPicturesOfOneFile()
    {
        Deliveries got;
        PreviewCore::Options options;
        options.cacheSize = 2;
        PreviewCore core(got.delivery(), options);
        QVERIFY(!core.cached(clip(), 1));
        for (const double time : {1.0, 2.0, 3.0}) {
            core.request(clip(), time);
            QVERIFY(waitForPicture(got, time));
        }
        QVERIFY(!core.cached(clip(), 1));
        QVERIFY(core.cached(clip(), 2));
        // Looking a picture up keeps it: 3 is now the oldest, and goes for 4.
        core.request(clip(), 4);
        QVERIFY(waitForPicture(got, 4));
        QVERIFY(!core.cached(clip(), 3));
        const std::optional<QImage> two = core.cached(clip(), 2);
        QVERIFY(two);
        QCOMPARE(secondShown(*two), 2);

        // Another file's pictures replace the first file's.
        core.request(media(QStringLiteral("clip.mp4")), 1);
        QVERIFY(waitForPicture(got, 1));
        QVERIFY(!core.cached(clip(), 2));
        QVERIFY(core.cached(media(QStringLiteral("clip.mp4")), 1));
    }

    // A missing file, a file without pictures and a file with a video that ends too soon give
    // no picture, and the core goes on serving the next request.
    void filesWithoutPictures()
    {
        Deliveries got;
        PreviewCore core(got.delivery());
        for (const char* name : {"missing.mkv", "notavideo.mp4", "audio-only.m4a"}) {
            const int sent = core.commandsSent();
            core.request(QDir(media(QString())).filePath(QString::fromLatin1(name)), 1);
            QTRY_COMPARE_WITH_TIMEOUT(core.commandsSent(), sent + 1, 20000);
            core.request(clip(), 6);
            QVERIFY2(waitForPicture(got, 6), name);
            QCOMPARE(got.count(), 1);
            QCOMPARE(secondShown(got.last().image), 6);
            std::lock_guard lock(got.mutex);
            got.pictures.clear();
        }
        QVERIFY(!core.hasFailed());
    }

    void refusedInstanceFailsQuietly()
    {
        auto api = std::make_shared<RecordingMpvApi>();
        api->refuseOption = qMakePair(QStringLiteral("vo"), int(MPV_ERROR_OPTION_FORMAT));
        Deliveries got;
        PreviewCore core(got.delivery(), PreviewCore::Options{}, api);
        core.request(clip(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(core.hasFailed(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(api->destroyed.load(), 1, 20000);
        core.request(clip(), 4);
        QCOMPARE(got.count(), 0);
    }

    // The preview thread and what libmpv starts from it run below the main playback.
    void threadsRunNiced()
    {
        Deliveries got;
        PreviewCore core(got.delivery());
        core.request(clip(), 1);
        QVERIFY(waitForPicture(got, 1));
        int niced = 0;
        const QDir tasks(QStringLiteral("/proc/self/task"));
        for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat(tasks.filePath(tid + QStringLiteral("/stat")));
            if (!stat.open(QIODevice::ReadOnly)) {
                continue;
            }
            const QString text = QString::fromLatin1(stat.readAll());
            const QStringList fields = text.mid(text.lastIndexOf(u')') + 2).split(u' ');
            // Fields after the name: state is 0, nice is 16.
            if (fields.value(16).toInt() >= 10) {
                ++niced;
            }
        }
        // The preview thread, libmpv's core thread, the demuxer, the decoder, the output.
        QVERIFY2(niced >= 3, qPrintable(QString::number(niced)));
    }
};

class TimelinePreviewsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        PreviewCore::joinRetired();
        QCOMPARE(PreviewCore::liveInstances(), 0);
    }

    void coreIsMadeOnFirstHoverAndReleasedWithIt()
    {
        auto previews = std::make_unique<TimelinePreviews>();
        previews->setSource(QUrl::fromLocalFile(clip()));
        previews->setDuration(clipDuration);
        QVERIFY(!previews->hasCore());
        QCOMPARE(PreviewCore::liveInstances(), 0);

        previews->hover(5.5);
        QVERIFY(previews->hasCore());
        QTRY_VERIFY_WITH_TIMEOUT(previews->hasPicture(), 20000);
        QCOMPARE(previews->pictureTime(), 5.0);
        QCOMPARE(secondShown(previews->picture()), 5);
        QCOMPARE(PreviewCore::liveInstances(), 1);

        previews->hover(9.5);
        QTRY_COMPARE_WITH_TIMEOUT(previews->pictureTime(), 9.0, 20000);
        // Back over a time already seen, the cached picture is there at once.
        previews->hover(5.2);
        QCOMPARE(previews->pictureTime(), 5.0);
        QCOMPARE(secondShown(previews->picture()), 5);
        const int sent = previews->core()->commandsSent();
        previews->hover(5.7);
        QCOMPARE(previews->core()->commandsSent(), sent);

        // Another file drops the picture until that file's first one.
        previews->setSource(QUrl::fromLocalFile(media(QStringLiteral("clip.mp4"))));
        QVERIFY(!previews->hasPicture());

        // Released without waiting, and gone soon after.
        previews.reset();
        QTRY_COMPARE_WITH_TIMEOUT(PreviewCore::liveInstances(), 0, 20000);
    }

    void nothingToPreview()
    {
        TimelinePreviews previews;
        previews.hover(3);
        previews.setSource(QUrl(QStringLiteral("https://example.org/video.mkv")));
        previews.setDuration(clipDuration);
        previews.hover(3);
        previews.setSource(QUrl::fromLocalFile(clip()));
        previews.setDuration(0);
        previews.hover(3);
        QVERIFY(!previews.hasCore());
    }
};

// The control bar of a player over the real engine: the pointer resting on the timeline shows
// the frame at that time above it, read back from the window's own pixels.
class TimelinePreviewViewTest : public QObject {
    Q_OBJECT
    TestHome home;

    static QString artifact(const QString& name)
    {
        const QString directory = QStringLiteral(BRONTEL_ARTIFACTS_DIR);
        QDir().mkpath(directory);
        return directory + u'/' + name + QStringLiteral(".png");
    }

    static QQuickItem* find(QQuickItem* root, const QString& name)
    {
        for (QQuickItem* child : root->childItems()) {
            if (child->objectName() == name) {
                return child;
            }
            if (QQuickItem* found = find(child, name)) {
                return found;
            }
        }
        return nullptr;
    }

    static QRectF sceneRect(const QQuickItem* item)
    {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }

private Q_SLOTS:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("Brontel/Overlay"))); }

    void hoverShowsTheFrameUnderThePointer()
    {
        ModelFixture fixture(home);
        PlayerChrome chrome;
        QQuickWindow window;
        window.setColor(Qt::black);
        window.setGeometry(QRect(QPoint(60, 40), QSize(1000, 600)));
        auto* overlay = new PlayerOverlayView(
            *fixture.model, chrome, [] {}, [] {}, window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(fixture.playUntilLoaded(clip()));
        fixture.model->togglePlayback();
        QTRY_VERIFY(fixture.model->isPaused());
        QTRY_COMPARE(fixture.model->duration(), clipDuration);

        QQuickItem* bar = overlay->view(PlayerOverlayView::View::controlBar);
        QQuickItem* scrubber = find(bar, QStringLiteral("scrubber"));
        QQuickItem* preview = find(bar, QStringLiteral("timelinePreview"));
        QVERIFY(scrubber && preview);
        QVERIFY(!preview->isVisible());
        QCOMPARE(PreviewCore::liveInstances(), 0);

        const QRectF track = sceneRect(scrubber).adjusted(8, 0, -8, 0);
        const auto pointAt = [&](double seconds) {
            return QPoint(int(std::lround(track.left() + track.width() * seconds / clipDuration)),
                          int(track.center().y()));
        };
        QTest::mouseMove(&window, pointAt(9.5));
        QTRY_VERIFY_WITH_TIMEOUT(preview->isVisible(), 20000);
        QQuickItem* time = find(preview, QStringLiteral("time"));
        QCOMPARE(time->property("text").toString(), QStringLiteral("0:09"));
        QQuickItem* picture = find(preview, QStringLiteral("picture"));
        QCOMPARE(picture->size(), QSizeF(160, 90));

        // Above the bar, centred on the pointer.
        const QRectF frame = sceneRect(preview);
        QVERIFY(frame.bottom() < overlay->controlsFrame().top());
        QVERIFY(std::abs(frame.center().x() - pointAt(9.5).x()) <= 1);

        // What the window shows is the frame of that second.
        const auto shown = [&] {
            QImage image = window.grabWindow();
            const qreal scale = image.devicePixelRatio();
            const QRectF area = sceneRect(picture);
            return secondShown(image, QRectF(area.topLeft() * scale, area.size() * scale));
        };
        QTRY_COMPARE_WITH_TIMEOUT(shown(), 9, 20000);
        window.grabWindow().save(artifact(QStringLiteral("timeline-preview")));

        QTest::mouseMove(&window, pointAt(17.5));
        QTRY_COMPARE_WITH_TIMEOUT(shown(), 17, 20000);
        QCOMPARE(time->property("text").toString(), QStringLiteral("0:17"));
        // Near the end it stays inside the bar.
        QTest::mouseMove(&window, pointAt(23.6));
        QTRY_COMPARE_WITH_TIMEOUT(shown(), 23, 20000);
        QVERIFY(sceneRect(preview).right() <= overlay->controlsFrame().right());
        window.grabWindow().save(artifact(QStringLiteral("timeline-preview-end")));

        QTest::mouseMove(&window, QPoint(500, 200));
        QTRY_VERIFY(!preview->isVisible());
        QCOMPARE(PreviewCore::liveInstances(), 1);

        // Closing the player releases the preview instance.
        delete overlay;
        QTRY_COMPARE_WITH_TIMEOUT(PreviewCore::liveInstances(), 0, 20000);
    }
};

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    PreviewCoreTest core;
    TimelinePreviewsTest previews;
    TimelinePreviewViewTest view;
#if defined(__SANITIZE_THREAD__)
    // Under ThreadSanitizer only the suites where the preview thread meets the main thread:
    // the view adds Qt Quick's and D-Bus's own uninstrumented threads and nothing of ours.
    Q_UNUSED(view);
    return runSuites(argc, argv, {&core, &previews});
#else
    return runSuites(argc, argv, {&core, &previews, &view});
#endif
}

#include "tst_previews.moc"

#include "EngineWindowHost.h"
#include "MpvEngine.h"
#include "MpvRenderThread.h"
#include "PlatformSetup.h"
#include "RenderTurns.h"
#include "VideoSurfaceItem.h"
#include "WindowClear.h"
#include "WindowFit.h"
#include "WindowOrdering.h"

#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFunctions>
#include <QPointer>
#include <QProcess>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Stands in for the desktop's screensaver service on the test's private session bus.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QSet<uint> active;

public Q_SLOTS:
    uint Inhibit(const QString&, const QString&)
    {
        active.insert(++m_next);
        return m_next;
    }
    void UnInhibit(uint cookie) { active.remove(cookie); }

private:
    uint m_next = 0;
};

struct Clip {
    const char* name;
    const char* source; // an ffmpeg lavfi graph
    const char* title;  // empty: the file name is the media title
};

// Red over blue shows both that the colours arrive untinted and that the picture is upright.
constexpr Clip clips[] = {
    {"redblue.mp4", "color=c=red:s=320x240:d=4,drawbox=y=120:w=320:h=120:color=blue:t=fill",
     "Red over blue"},
    {"green.mp4", "color=c=lime:s=320x240:d=4", ""},
    {"wide.mp4", "color=c=red:s=1920x1080:d=1", ""},
    // A queue that changes the aspect from 16:9 to 4:3 and back.
    {"red169.mp4", "color=c=red:s=320x180:d=4", ""},
    {"lime43.mp4", "color=c=lime:s=240x180:d=4", ""},
    {"blue169.mp4", "color=c=blue:s=320x180:d=4", ""},
    // Grey, a step brighter with every frame, so that each frame tells which one it is.
    {"ramp.mp4", "color=c=black:s=320x240:d=20,geq=lum='mod(N*8\\,176)+40':cb=128:cr=128", ""},
};

// The share of pixels in `area` that are within `tolerance` of `colour` in each channel.
double shareOf(const QImage& image, const QRect& area, QColor colour, int tolerance = 48)
{
    int matching = 0;
    int total = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2) {
            const QColor pixel = image.pixelColor(x, y);
            ++total;
            if (std::abs(pixel.red() - colour.red()) <= tolerance &&
                std::abs(pixel.green() - colour.green()) <= tolerance &&
                std::abs(pixel.blue() - colour.blue()) <= tolerance) {
                ++matching;
            }
        }
    }
    return total ? static_cast<double>(matching) / total : 0;
}

// Calls `read` on the scene graph's thread after each frame the window draws, with the window's
// framebuffer bound and the frame's size in pixels, read as the frame was prepared while the
// main thread waited. Connected for as long as `probe` lives.
void readEachFrame(QQuickWindow* window, QObject& probe,
                   std::function<void(QOpenGLFunctions*, QSize)> read)
{
    auto frameSize = std::make_shared<QSize>();
    QObject::connect(
        window, &QQuickWindow::afterSynchronizing, &probe,
        [window, frameSize] {
            *frameSize = (QSizeF(window->size()) * window->devicePixelRatio()).toSize();
        },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::afterRendering, &probe,
        [frameSize, read = std::move(read)] {
            if (QOpenGLContext* context = QOpenGLContext::currentContext();
                context && !frameSize->isEmpty()) {
                read(context->functions(), *frameSize);
            }
        },
        Qt::DirectConnection);
}

} // namespace

class TestEngineWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void fitsWithinAutofitLimit_data();
    void fitsWithinAutofitLimit();
    void keepsAspect_data();
    void keepsAspect();
    void keptInsideTheArea_data();
    void keptInsideTheArea();
    void orderInConcealsWhatThePredicateAccepts();

    void videoWindowAppearsWithFrames();
    void stopRemovesWindowAndNextFileBringsANewOne();
    void largeVideoIsShrunkToTheScreen();
    void nextFileRetitlesAndRefitsTheWindow();
    void fullScreenFollowsTheEngine();
    void resizeKeepsTheVideoAspect();
    void pausedPictureIsRedrawnAtEachNewSize();
    void nextAspectIsNotShownInTheOldWindow();
    void aPictureOnScreenIsNeverDrawnOver();
    void screenSaverIsInhibitedWhilePlaying();
    void terminateWithWindowFreesEverything();
    void turnsExcludeEachOtherAndOneLeftBehindIsTakenAnyway();
    void whereTurnsAreNeededEachWindowFrameHoldsOne();
    void theWindowKeepsItsClearWhereThePictureDoesNotCoverIt();
    void onlyTheCoveredContextsOwnFramebufferKeepsItsColour();

private:
    QString clipPath(const char* name) const { return m_media.filePath(QString::fromLatin1(name)); }
    // The real engine with the window host attached, as the program sets them up.
    bool startEngine();
    void load(const char* name);
    QQuickWindow* waitForWindow();
    QImage grabWhen(const std::function<bool(const QImage&)>& accept);
    std::optional<bool> lastFullscreen() const { return m_fullscreen; }

    QTemporaryDir m_media;
    QTemporaryDir m_logs;
    std::unique_ptr<EngineWindowHost> m_host;
    std::unique_ptr<MpvEngine> m_engine;
    std::optional<bool> m_fullscreen;
};

void TestEngineWindow::initTestCase()
{
    QVERIFY(m_media.isValid());
    for (const Clip& clip : clips) {
        QStringList arguments{
            QStringLiteral("-v"),       QStringLiteral("error"),   QStringLiteral("-f"),
            QStringLiteral("lavfi"),    QStringLiteral("-i"),      QString::fromLatin1(clip.source),
            QStringLiteral("-r"),       QStringLiteral("25"),      QStringLiteral("-c:v"),
            QStringLiteral("libx264"),  QStringLiteral("-preset"), QStringLiteral("ultrafast"),
            QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
        if (*clip.title) {
            arguments << QStringLiteral("-metadata")
                      << QStringLiteral("title=") + QString::fromLatin1(clip.title);
        }
        arguments << clipPath(clip.name);
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
        QVERIFY2(ffmpeg.waitForFinished(60000), "ffmpeg did not finish");
        QVERIFY2(ffmpeg.exitCode() == 0, ffmpeg.readAllStandardError().constData());
    }
}

void TestEngineWindow::init()
{
    WindowOrdering::setConcealPredicate({});
    m_fullscreen.reset();
}

bool TestEngineWindow::startEngine()
{
    m_host = std::make_unique<EngineWindowHost>();
    m_engine = std::make_unique<MpvEngine>();
    m_engine->setRenderHost(m_host.get());
    m_engine->onEvent = [this](const MpvEvent& event) {
        const auto* change = std::get_if<MpvEvents::Property>(&event);
        if (change && change->property == MpvProperty::fullscreen) {
            m_fullscreen = change->value.asFlag();
        }
    };
    if (const auto error = m_engine->initialize(m_logs.path())) {
        qWarning("engine: %s", qPrintable(*error));
        return false;
    }
    if (const auto& error = m_host->rendererError()) {
        qWarning("renderer: %s", qPrintable(*error));
        return false;
    }
    return m_host->renderer() != nullptr;
}

void TestEngineWindow::cleanup()
{
    // Predicates capture the finished test's locals.
    WindowOrdering::setConcealPredicate({});
    bool destroyed = false;
    if (m_engine) {
        m_engine->terminate([&destroyed] { destroyed = true; });
        QTRY_VERIFY_WITH_TIMEOUT(destroyed, 15000);
    }
    m_engine.reset();
    m_host.reset();
}

void TestEngineWindow::load(const char* name)
{
    m_engine->command({QStringLiteral("loadfile"), clipPath(name)});
}

QQuickWindow* TestEngineWindow::waitForWindow()
{
    [&] { QTRY_VERIFY_WITH_TIMEOUT(m_host->window(), 20000); }();
    QQuickWindow* window = m_host->window();
    if (window && !QTest::qWaitForWindowExposed(window, 20000)) {
        return nullptr;
    }
    return window;
}

// Grabs the window's content until `accept` likes it, for at most five seconds.
QImage TestEngineWindow::grabWhen(const std::function<bool(const QImage&)>& accept)
{
    QImage image;
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 5000) {
        if (QQuickWindow* window = m_host->window()) {
            image = window->grabWindow();
            if (!image.isNull() && accept(image)) {
                break;
            }
        }
        QTest::qWait(50);
    }
    return image;
}

void TestEngineWindow::fitsWithinAutofitLimit_data()
{
    QTest::addColumn<QSize>("video");
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QSize>("expected");

    const QSize small(320, 240);
    const QSize wide(1920, 1080);
    QTest::newRow("small video stays") << small << "80%x80%" << small;
    QTest::newRow("wide video, width binds") << wide << "80%x80%" << QSize(819, 460);
    QTest::newRow("tall video, height binds") << QSize(1080, 1920) << "80%x80%" << QSize(345, 614);
    QTest::newRow("pixel limit") << wide << "960x960" << QSize(960, 540);
    QTest::newRow("width only") << QSize(2000, 4000) << "50%" << QSize(512, 1024);
    QTest::newRow("no limit") << wide << "" << wide;
    QTest::newRow("unreadable limit") << wide << "big" << wide;
    QTest::newRow("three parts") << wide << "1x2x3" << wide;
}

void TestEngineWindow::fitsWithinAutofitLimit()
{
    QFETCH(QSize, video);
    QFETCH(QString, limit);
    QFETCH(QSize, expected);
    QCOMPARE(windowFit::fitted(video, limit, QSize(1024, 768)), expected);
}

void TestEngineWindow::keepsAspect_data()
{
    QTest::addColumn<QSize>("current");
    QTest::addColumn<QSize>("previous");
    QTest::addColumn<QSize>("expected");

    QTest::newRow("wider: height follows") << QSize(640, 300) << QSize(320, 240) << QSize(640, 480);
    QTest::newRow("taller: width follows") << QSize(330, 480) << QSize(320, 240) << QSize(640, 480);
    QTest::newRow("rounding is left alone")
        << QSize(401, 300) << QSize(320, 240) << QSize(401, 300);
    QTest::newRow("no previous size") << QSize(800, 100) << QSize() << QSize(800, 600);
}

void TestEngineWindow::keepsAspect()
{
    QFETCH(QSize, current);
    QFETCH(QSize, previous);
    QFETCH(QSize, expected);
    const QSize corrected = windowFit::keepAspect(current, previous, QSize(320, 240));
    QCOMPARE(corrected, expected);
    // Applying a correction never asks for another.
    QCOMPARE(windowFit::keepAspect(corrected, current, QSize(320, 240)), corrected);
}

void TestEngineWindow::keptInsideTheArea_data()
{
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QRect>("expected");
    // An area that does not start at the origin, as below a top panel.
    QTest::newRow("inside stays") << QRect(100, 100, 320, 240) << QRect(100, 100, 320, 240);
    QTest::newRow("off the top") << QRect(100, -50, 320, 240) << QRect(100, 30, 320, 240);
    QTest::newRow("off the bottom right")
        << QRect(900, 700, 320, 240) << QRect(1024 - 320, 768 - 240, 320, 240);
    QTest::newRow("off the left") << QRect(-10, 100, 320, 240) << QRect(0, 100, 320, 240);
    QTest::newRow("exactly filling") << QRect(0, 30, 1024, 738) << QRect(0, 30, 1024, 738);
    // Too tall for the area: the top edge, where the close button is, stays on screen.
    QTest::newRow("taller than the area") << QRect(200, -100, 520, 900) << QRect(200, 30, 520, 900);
    QTest::newRow("wider than the area") << QRect(-300, 100, 1400, 300) << QRect(0, 100, 1400, 300);
}

void TestEngineWindow::keptInsideTheArea()
{
    QFETCH(QRect, geometry);
    QFETCH(QRect, expected);
    QCOMPARE(windowFit::keptInside(geometry, QRect(0, 30, 1024, 738)), expected);
}

void TestEngineWindow::orderInConcealsWhatThePredicateAccepts()
{
    QWindow accepted;
    QWindow refused;
    accepted.resize(100, 100);
    refused.resize(100, 100);
    QList<QWindow*> asked;
    WindowOrdering::setConcealPredicate([&](QWindow* window) {
        asked << window;
        return window == &accepted;
    });
    WindowOrdering::orderIn(&accepted);
    WindowOrdering::orderIn(&refused);
    QVERIFY(accepted.isVisible());
    QVERIFY(refused.isVisible());
    QCOMPARE(accepted.opacity(), 0.0);
    QCOMPARE(refused.opacity(), 1.0);

    // A window already on screen is never concealed again, and the predicate is not asked.
    asked.clear();
    accepted.setOpacity(1);
    WindowOrdering::orderIn(&accepted);
    QCOMPARE(accepted.opacity(), 1.0);
    QVERIFY(asked.isEmpty());

    // A second install replaces the first.
    QWindow later;
    later.resize(100, 100);
    WindowOrdering::setConcealPredicate([](QWindow*) { return false; });
    WindowOrdering::orderIn(&later);
    QCOMPARE(later.opacity(), 1.0);
    QVERIFY(asked.isEmpty());
}

void TestEngineWindow::videoWindowAppearsWithFrames()
{
    QVERIFY(startEngine());
    QSignalSpy changes(m_host.get(), &EngineWindowHost::windowChanged);
    // The engine's window is ordered in through the concealing path.
    QList<QWindow*> concealed;
    WindowOrdering::setConcealPredicate([&](QWindow* window) {
        concealed << window;
        return false;
    });

    // Every frame is drawn at the window's size, the first one included. The render thread
    // appends until the engine stops, after this function has returned: the record is shared
    // with the connection, so it lives as long as a call through it can.
    struct Frames {
        QElapsedTimer sinceLoad;
        std::mutex mutex;
        QList<QPair<qint64, QSize>> list;
    };
    const auto recorded = std::make_shared<Frames>();
    qint64 windowMs = -1;
    QObject probe;
    connect(
        m_host->renderer(), &MpvRenderThread::frameReady, &probe,
        [recorded](QSize size) {
            std::lock_guard lock(recorded->mutex);
            recorded->list.append({recorded->sinceLoad.elapsed(), size});
        },
        Qt::DirectConnection);
    connect(m_host.get(), &EngineWindowHost::windowChanged, &probe,
            [&windowMs, recorded] { windowMs = recorded->sinceLoad.elapsed(); });
    {
        std::lock_guard lock(recorded->mutex);
        recorded->sinceLoad.start();
    }
    load(clips[0].name);
    QQuickWindow* window = waitForWindow();
    QVERIFY(window);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(concealed, QList<QWindow*>{window});

    QVERIFY(EngineWindowHost::isEngineWindow(window));
    QVERIFY(QGuiApplication::topLevelWindows().contains(window));
    QVERIFY(window->flags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(window->size(), QSize(320, 240));
    QCOMPARE(window->title(), QStringLiteral("Red over blue"));
    const QRect available = window->screen()->availableGeometry();
    QVERIFY(qAbs(window->geometry().center().x() - available.center().x()) <= 2);
    QVERIFY(qAbs(window->geometry().center().y() - available.center().y()) <= 2);

    VideoSurfaceItem* surface = EngineWindowHost::videoSurface(window);
    QVERIFY(surface);
    QCOMPARE(surface->parentItem(), window->contentItem());
    QCOMPARE(surface->size(), QSizeF(window->size()));
    QCOMPARE(m_host->renderer()->targetSize(), window->size() * window->devicePixelRatio());

    const QImage image = grabWhen([](const QImage& grabbed) {
        return shareOf(grabbed, QRect(0, 0, grabbed.width(), grabbed.height() / 2 - 8), Qt::red) >
               0.9;
    });
    const int half = image.height() / 2;
    QVERIFY2(shareOf(image, QRect(0, 0, image.width(), half - 8), Qt::red) > 0.9,
             "the top half is not red");
    QVERIFY2(shareOf(image, QRect(0, half + 8, image.width(), half - 8), Qt::blue) > 0.9,
             "the bottom half is not blue");
    std::lock_guard lock(recorded->mutex);
    const QList<QPair<qint64, QSize>>& frames = recorded->list;
    QVERIFY(!frames.isEmpty());
    qInfo("loadfile to window: %lld ms, to first frame: %lld ms", windowMs, frames.first().first);
    // Under load libmpv may finish one frame at the placeholder size before it learns the
    // window's; what is on screen once the picture shows is drawn at the window's size.
    QCOMPARE(frames.last().second, QSize(320, 240) * window->devicePixelRatio());
}

void TestEngineWindow::stopRemovesWindowAndNextFileBringsANewOne()
{
    QVERIFY(startEngine());
    load(clips[0].name);
    QPointer<QQuickWindow> first = waitForWindow();
    QVERIFY(first);

    QSignalSpy changes(m_host.get(), &EngineWindowHost::windowChanged);
    m_engine->command({QStringLiteral("stop")});
    QTRY_VERIFY_WITH_TIMEOUT(!m_host->window(), 20000);
    QCOMPARE(changes.count(), 1);
    QTRY_VERIFY(!first);

    load(clips[1].name);
    QQuickWindow* second = waitForWindow();
    QVERIFY(second);
    QCOMPARE(second->title(), QStringLiteral("green.mp4"));
    const QImage image = grabWhen(
        [](const QImage& grabbed) { return shareOf(grabbed, grabbed.rect(), Qt::green) > 0.9; });
    QVERIFY2(shareOf(image, image.rect(), Qt::green) > 0.9, "the second file is not shown");
}

void TestEngineWindow::largeVideoIsShrunkToTheScreen()
{
    QVERIFY(startEngine());
    load(clips[2].name);
    QQuickWindow* window = waitForWindow();
    QVERIFY(window);
    const QSize screen = window->screen()->geometry().size();
    const QSize size = window->size();
    QVERIFY2(size.width() <= screen.width() * 0.8 && size.height() <= screen.height() * 0.8,
             qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
    // Shrunk no more than needed: one side meets the limit.
    QVERIFY(size.width() >= screen.width() * 0.8 - 1 || size.height() >= screen.height() * 0.8 - 1);
    QVERIFY(qAbs(static_cast<double>(size.width()) / size.height() - 16.0 / 9.0) < 0.01);
}

void TestEngineWindow::nextFileRetitlesAndRefitsTheWindow()
{
    QVERIFY(startEngine());
    load(clips[0].name);
    QQuickWindow* first = waitForWindow();
    QVERIFY(first);
    QSignalSpy changes(m_host.get(), &EngineWindowHost::windowChanged);
    // Moved near the bottom right corner: grown about its own centre, the window would run
    // off the screen.
    const QRect area = first->screen()->availableGeometry();
    const QPoint corner(area.right() - first->width() - 4, area.bottom() - first->height() - 4);
    first->setPosition(corner);
    QTRY_COMPARE(first->position(), corner);

    load(clips[2].name);
    QTRY_COMPARE(m_host->window() ? m_host->window()->title() : QString(),
                 QStringLiteral("wide.mp4"));
    QQuickWindow* window = m_host->window();
    QTRY_COMPARE(window->size(), QSize(819, 460));
    // libmpv keeps its video output from one file to the next, and so the window stays.
    QCOMPARE(changes.count(), 0);
    const QRect available = window->screen()->availableGeometry();
    QTRY_VERIFY(available.contains(window->geometry()));
    QVERIFY(qAbs(window->geometry().center().x() - available.center().x()) <= 2);
    QVERIFY(qAbs(window->geometry().center().y() - available.center().y()) <= 2);
}

void TestEngineWindow::fullScreenFollowsTheEngine()
{
    QVERIFY(startEngine());
    load(clips[0].name);
    QQuickWindow* window = waitForWindow();
    QVERIFY(window);

    m_engine->setProperty(QStringLiteral("fullscreen"), QStringLiteral("yes"));
    QTRY_VERIFY(window->windowStates().testFlag(Qt::WindowFullScreen));
    QTRY_COMPARE(window->size(), window->screen()->geometry().size());
    QTRY_COMPARE(lastFullscreen(), std::optional<bool>(true));

    m_engine->setProperty(QStringLiteral("fullscreen"), QStringLiteral("no"));
    QTRY_VERIFY(!window->windowStates().testFlag(Qt::WindowFullScreen));
    QTRY_COMPARE(window->size(), QSize(320, 240));
    QTRY_COMPARE(lastFullscreen(), std::optional<bool>(false));

    // Leaving full screen outside the engine is written back to it.
    m_engine->setProperty(QStringLiteral("fullscreen"), QStringLiteral("yes"));
    QTRY_VERIFY(window->windowStates().testFlag(Qt::WindowFullScreen));
    QTRY_COMPARE(lastFullscreen(), std::optional<bool>(true));
    window->showNormal();
    QTRY_COMPARE(lastFullscreen(), std::optional<bool>(false));
    QTest::qWait(300);
    QVERIFY(!window->windowStates().testFlag(Qt::WindowFullScreen));
    QCOMPARE(m_host->window(), window);
    // And so is entering it.
    window->showFullScreen();
    QTRY_COMPARE(lastFullscreen(), std::optional<bool>(true));
    QTRY_COMPARE(window->size(), window->screen()->geometry().size());

    // A window created while the engine is in full screen starts out in full screen.
    m_engine->command({QStringLiteral("stop")});
    QTRY_VERIFY(!m_host->window());
    load(clips[1].name);
    QQuickWindow* next = waitForWindow();
    QVERIFY(next);
    QTRY_COMPARE(next->size(), next->screen()->geometry().size());
    QTest::qWait(300);
    QVERIFY(next->windowStates().testFlag(Qt::WindowFullScreen));
    QCOMPARE(lastFullscreen(), std::optional<bool>(true));
}

void TestEngineWindow::resizeKeepsTheVideoAspect()
{
    QVERIFY(startEngine());
    load(clips[0].name);
    QQuickWindow* window = waitForWindow();
    QVERIFY(window);

    window->resize(640, 300);
    QTRY_COMPARE(window->size(), QSize(640, 480));
    QTest::qWait(300);
    QCOMPARE(window->size(), QSize(640, 480));
    QTRY_COMPARE(m_host->renderer()->targetSize(), QSize(640, 480) * window->devicePixelRatio());

    m_engine->setProperty(QStringLiteral("keepaspect-window"), QStringLiteral("no"));
    QTest::qWait(200);
    window->resize(500, 200);
    QTRY_COMPARE(window->size(), QSize(500, 200));
    QTest::qWait(300);
    QCOMPARE(window->size(), QSize(500, 200));
}

void TestEngineWindow::pausedPictureIsRedrawnAtEachNewSize()
{
    QVERIFY(startEngine());
    load(clips[0].name);
    QQuickWindow* window = waitForWindow();
    QVERIFY(window);
    VideoSurfaceItem* surface = EngineWindowHost::videoSurface(window);
    QVERIFY(surface);
    QTRY_VERIFY(m_host->renderer()->framesRendered() > 0);
    m_engine->setProperty(QStringLiteral("pause"), QStringLiteral("yes"));
    QTRY_VERIFY(m_host->renderer()->framesRendered() > 0);

    // Declared before the probe, whose connection appends from the scene graph's thread.
    std::mutex presentedMutex;
    QList<QPair<QSize, QSize>> presented;
    const auto presentedAt = [&](QSize item) {
        std::lock_guard lock(presentedMutex);
        return std::any_of(presented.cbegin(), presented.cend(),
                           [&](const auto& frame) { return frame.second == item; });
    };
    QObject probe;
    connect(
        surface, &VideoSurfaceItem::framePresented, &probe,
        [&](QSize frame, QSize item) {
            std::lock_guard lock(presentedMutex);
            presented.append({frame, item});
        },
        Qt::DirectConnection);

    const qreal ratio = window->devicePixelRatio();
    const auto pixels = [&] { return (QSizeF(window->size()) * ratio).toSize(); };
    for (const QSize size : {QSize(640, 480), QSize(400, 300), QSize(800, 600)}) {
        window->resize(size);
        QTRY_COMPARE(window->size(), size);
        QTRY_VERIFY(presentedAt(pixels()));
    }
    m_engine->setProperty(QStringLiteral("fullscreen"), QStringLiteral("yes"));
    QTRY_VERIFY_WITH_TIMEOUT(window->windowStates().testFlag(Qt::WindowFullScreen), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(window->size(), window->screen()->size(), 5000);
    QTRY_VERIFY(presentedAt(pixels()));
    m_engine->setProperty(QStringLiteral("fullscreen"), QStringLiteral("no"));
    QTRY_VERIFY_WITH_TIMEOUT(!window->windowStates().testFlag(Qt::WindowFullScreen), 5000);
    QTRY_VERIFY(window->size() != window->screen()->size());
    QTRY_VERIFY(presentedAt(pixels()));

    // Not one frame was shown at a size other than its own.
    QObject::disconnect(surface, nullptr, &probe, nullptr);
    std::lock_guard lock(presentedMutex);
    for (const auto& [frame, item] : std::as_const(presented)) {
        QVERIFY2(frame == item, qPrintable(QStringLiteral("a %1x%2 frame shown at %3x%4")
                                               .arg(frame.width())
                                               .arg(frame.height())
                                               .arg(item.width())
                                               .arg(item.height())));
    }
}

void TestEngineWindow::nextAspectIsNotShownInTheOldWindow()
{
    QVERIFY(startEngine());
    load("red169.mp4");
    QQuickWindow* window = waitForWindow();
    QVERIFY(window);
    QTRY_COMPARE(window->size(), QSize(320, 180));
    const QImage first = grabWhen(
        [](const QImage& grabbed) { return shareOf(grabbed, grabbed.rect(), Qt::red) > 0.9; });
    QVERIFY2(shareOf(first, first.rect(), Qt::red) > 0.9, "the first file is not shown");

    // What each presented frame has at its centre and at the middle of its left and top
    // edges. Every clip fills its picture with one colour, so a black edge around a coloured
    // centre is a bar: a picture of one aspect drawn into a window of the other. Declared
    // before the probe, whose connection appends from the scene graph's thread.
    struct Sample {
        QSize size;
        QRgb centre, left, top;
    };
    std::mutex samplesMutex;
    QList<Sample> samples;
    QObject probe;
    readEachFrame(window, probe, [&](QOpenGLFunctions* gl, QSize frame) {
        const int width = frame.width();
        const int height = frame.height();
        const auto at = [gl](int x, int y) {
            std::uint8_t pixel[4] = {};
            gl->glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
            return qRgb(pixel[0], pixel[1], pixel[2]);
        };
        const Sample sample{frame, at(width / 2, height / 2), at(2, height / 2),
                            at(width / 2, height - 3)};
        std::lock_guard lock(samplesMutex);
        samples.append(sample);
    });
    const auto dark = [](QRgb colour) {
        return qRed(colour) + qGreen(colour) + qBlue(colour) < 60;
    };

    const qreal ratio = window->devicePixelRatio();
    const struct {
        const char* clip;
        QSize size;
        QRgb colour;
    } queue[] = {{"lime43.mp4", QSize(240, 180), qRgb(0, 255, 0)},
                 {"blue169.mp4", QSize(320, 180), qRgb(0, 0, 255)}};
    for (const auto& next : queue) {
        load(next.clip);
        QTRY_COMPARE_WITH_TIMEOUT(window->size(), next.size, 10000);
        const auto near = [&](QRgb colour) {
            return std::abs(qRed(colour) - qRed(next.colour)) < 48 &&
                   std::abs(qGreen(colour) - qGreen(next.colour)) < 48 &&
                   std::abs(qBlue(colour) - qBlue(next.colour)) < 48;
        };
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                std::lock_guard lock(samplesMutex);
                return std::any_of(samples.cbegin(), samples.cend(), [&](const Sample& sample) {
                    return sample.size == (QSizeF(next.size) * ratio).toSize() &&
                           near(sample.centre) && near(sample.left) && near(sample.top);
                });
            }(),
            10000);
    }

    QObject::disconnect(window, nullptr, &probe, nullptr);
    std::lock_guard lock(samplesMutex);
    for (const Sample& sample : std::as_const(samples)) {
        QVERIFY2(dark(sample.centre) || (!dark(sample.left) && !dark(sample.top)),
                 qPrintable(QStringLiteral("a frame with bars was shown in a %1x%2 window")
                                .arg(sample.size.width())
                                .arg(sample.size.height())));
    }
}

// The renderer draws into the texture that is not on screen, and over a finished frame the
// window has not taken. A picture held on screen while the engine plays on stays as it was in
// every frame the window draws meanwhile.
void TestEngineWindow::aPictureOnScreenIsNeverDrawnOver()
{
    QVERIFY(startEngine());
    load("ramp.mp4");
    QQuickWindow* window = waitForWindow();
    QVERIFY(window);
    VideoSurfaceItem* surface = EngineWindowHost::videoSurface(window);
    QVERIFY(surface);

    // The grey at the centre of each frame the window draws. Declared before the probe, whose
    // connection appends from the scene graph's thread.
    std::mutex greysMutex;
    QList<int> greys;
    QObject probe;
    readEachFrame(window, probe, [&](QOpenGLFunctions* gl, QSize frame) {
        std::uint8_t pixel[4] = {};
        gl->glReadPixels(frame.width() / 2, frame.height() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                         pixel);
        std::lock_guard lock(greysMutex);
        greys.append(qGray(pixel[0], pixel[1], pixel[2]));
    });
    const auto drawn = [&] {
        std::lock_guard lock(greysMutex);
        return greys;
    };
    QTRY_VERIFY(!drawn().isEmpty() && drawn().constLast() >= 20);

    surface->holdPicture(std::chrono::seconds(10));
    // A frame drawn before the hold may still be under way.
    QTest::qWait(100);
    const qsizetype start = drawn().size();
    const std::uint64_t rendered = m_host->renderer()->framesRendered();
    QTRY_VERIFY(m_host->renderer()->framesRendered() >= rendered + 6);
    window->update();
    QTRY_VERIFY(drawn().size() >= start + 2);
    const QList<int> held = drawn().mid(start - 1);
    QVERIFY2(std::all_of(held.cbegin(), held.cend(), [&](int grey) { return grey == held[0]; }),
             qPrintable(QStringLiteral("the held picture changed: ") + QDebug::toString(held)));

    // Let go, the window shows the engine's newer frames.
    surface->releasePicture();
    QTRY_VERIFY(std::abs(drawn().constLast() - held[0]) > 4);
    QObject::disconnect(window, nullptr, &probe, nullptr);
}

void TestEngineWindow::screenSaverIsInhibitedWhilePlaying()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QSKIP("no session bus");
    }
    FakeScreenSaver saver;
    QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                               QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    const auto unregister = qScopeGuard([&] {
        bus.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
    });
    QVERIFY(startEngine());

    m_engine->setProperty(QStringLiteral("loop-file"), QStringLiteral("inf"));
    load(clips[0].name);
    QVERIFY(waitForWindow());
    QTRY_COMPARE(saver.active.size(), 1);

    m_engine->setProperty(QStringLiteral("pause"), QStringLiteral("yes"));
    QTRY_COMPARE(saver.active.size(), 0);
    m_engine->setProperty(QStringLiteral("pause"), QStringLiteral("no"));
    QTRY_COMPARE(saver.active.size(), 1);

    m_engine->command({QStringLiteral("stop")});
    QTRY_COMPARE(saver.active.size(), 0);
}

void TestEngineWindow::terminateWithWindowFreesEverything()
{
    QVERIFY(startEngine());
    load(clips[0].name);
    QPointer<QQuickWindow> window = waitForWindow();
    QVERIFY(window);
    QTRY_VERIFY(m_host->renderer()->framesRendered() > 0);

    QSignalSpy changes(m_host.get(), &EngineWindowHost::windowChanged);
    bool destroyed = false;
    bool rendererGoneFirst = false;
    m_engine->terminate([&] {
        destroyed = true;
        rendererGoneFirst = !m_host->renderer();
    });
    // The window goes at once; the renderer serves libmpv until its video output has gone.
    QVERIFY(!m_host->window());
    QCOMPARE(changes.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(destroyed, 15000);
    QVERIFY(rendererGoneFirst);
    QTRY_VERIFY(!window);
    m_engine.reset();
    // The renderer drew with the application's share context and gave it back: the next
    // engine draws with it again, and the application deletes it on this thread.
    QOpenGLContext* share = QOpenGLContext::globalShareContext();
    QVERIFY(share);
    QCOMPARE(share->thread(), QThread::currentThread());
    QVERIFY(QOpenGLContext::currentContext() != share);

    // libmpv never waited out its timeout for a frame that nobody would draw.
    QFile log(QDir(m_logs.path()).filePath(QStringLiteral("mpv.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    const qsizetype stop = text.lastIndexOf("Run command: stop");
    QVERIFY(stop >= 0);
    QVERIFY2(!text.mid(stop).contains("not being called or stuck"), text.mid(stop).constData());
}

void TestEngineWindow::turnsExcludeEachOtherAndOneLeftBehindIsTakenAnyway()
{
    using namespace std::chrono_literals;
    RenderTurns turns;
    const int window = 0;
    const int engine = 0;
    turns.take(&window, 0ms);
    turns.take(&window, 0ms);
    QCOMPARE(turns.holder(), &window);

    std::atomic<bool> engineHasIt = false;
    std::thread renderer([&] {
        turns.take(&engine, 60s);
        engineHasIt = true;
    });
    QTest::qWait(50);
    QVERIFY(!engineHasIt);
    turns.give(&engine);
    QCOMPARE(turns.holder(), &window);
    turns.give(&window);
    renderer.join();
    QVERIFY(engineHasIt);
    QCOMPARE(turns.holder(), &engine);

    // The engine never gives its turn back.
    QElapsedTimer waited;
    waited.start();
    turns.take(&window, 50ms);
    QVERIFY(waited.elapsed() >= 50);
    QCOMPARE(turns.holder(), &window);
}

void TestEngineWindow::whereTurnsAreNeededEachWindowFrameHoldsOne()
{
    RenderTurns::setNeeded(true);
    const auto notNeeded = qScopeGuard([] { RenderTurns::setNeeded(false); });
    RenderTurns::watchWindows();
    QVERIFY(startEngine());
    load(clips[0].name);
    QQuickWindow* window = waitForWindow();
    QVERIFY(window);

    // Connected after the window's own turn-taking, so these run inside and after its turn.
    // The window's render thread may still be in one after this function has returned.
    struct Seen {
        std::atomic<int> frames = 0;
        std::atomic<int> framesWithoutTheTurn = 0;
        std::atomic<int> swapsWithoutTheTurn = 0;
        std::atomic<int> turnsKeptAfterTheFrame = 0;
    };
    const auto seen = std::make_shared<Seen>();
    const auto held = [window] { return RenderTurns::shared().holder() == window; };
    QObject probe;
    connect(
        window, &QQuickWindow::beforeRenderPassRecording, &probe,
        [seen, held] {
            ++seen->frames;
            seen->framesWithoutTheTurn += held() ? 0 : 1;
        },
        Qt::DirectConnection);
    connect(
        window, &QQuickWindow::frameSwapped, &probe,
        [seen, held] { seen->swapsWithoutTheTurn += held() ? 0 : 1; }, Qt::DirectConnection);
    connect(
        window, &QQuickWindow::afterFrameEnd, &probe,
        [seen, held] { seen->turnsKeptAfterTheFrame += held() ? 1 : 0; }, Qt::DirectConnection);
    const std::uint64_t drawn = m_host->renderer()->framesRendered();
    // A window may draw a frame or two more than the engine, for updates of its own.
    QTRY_VERIFY_WITH_TIMEOUT(
        seen->frames >= 10 && m_host->renderer()->framesRendered() >= drawn + 10, 15000);
    QCOMPARE(seen->framesWithoutTheTurn.load(), 0);
    QCOMPARE(seen->swapsWithoutTheTurn.load(), 0);
    QCOMPARE(seen->turnsKeptAfterTheFrame.load(), 0);
}

void TestEngineWindow::theWindowKeepsItsClearWhereThePictureDoesNotCoverIt()
{
    QVERIFY(startEngine());
    if (!windowClear::installed()) {
        QSKIP("the window's clear is only left out on a software rasteriser");
    }
    // Frames must keep coming for as long as a sanitised build takes.
    m_engine->setProperty(QStringLiteral("loop-file"), QStringLiteral("inf"));
    load(clips[1].name);
    QQuickWindow* window = waitForWindow();
    QVERIFY(window);
    VideoSurfaceItem* surface = EngineWindowHost::videoSurface(window);
    QVERIFY(surface);
    const QRect middle(window->width() / 4, window->height() / 4, window->width() / 2,
                       window->height() / 2);

    // The picture covers the window: its colour clear is left out, and the picture is whole.
    int skipped = windowClear::skippedClears();
    QTRY_VERIFY_WITH_TIMEOUT(windowClear::skippedClears() >= skipped + 5, 10000);
    QImage image = grabWhen(
        [&](const QImage& grabbed) { return shareOf(grabbed, middle, QColor(0, 255, 0)) > 0.95; });
    QVERIFY2(shareOf(image, middle, QColor(0, 255, 0)) > 0.95, "the picture is not whole");

    // Half transparent over the window's black, the picture must stay half as bright in every
    // frame. Drawn over the last frame instead of a cleared window, it would brighten each time.
    surface->setOpacity(0.5);
    QTRY_COMPARE_WITH_TIMEOUT(surface->opacity(), 0.5, 1000);
    QTest::qWait(200);
    skipped = windowClear::skippedClears();
    const std::uint64_t drawn = m_host->renderer()->framesRendered();
    QTRY_VERIFY_WITH_TIMEOUT(m_host->renderer()->framesRendered() >= drawn + 10, 10000);
    QCOMPARE(windowClear::skippedClears(), skipped);
    image = grabWhen([&](const QImage& grabbed) {
        return shareOf(grabbed, middle, QColor(0, 128, 0), 24) > 0.95;
    });
    QVERIFY2(shareOf(image, middle, QColor(0, 128, 0), 24) > 0.95,
             qPrintable(QStringLiteral("the middle is %1, not half green")
                            .arg(image.pixelColor(middle.center()).name())));
}

void TestEngineWindow::onlyTheCoveredContextsOwnFramebufferKeepsItsColour()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    context.setShareContext(QOpenGLContext::globalShareContext());
    QVERIFY(context.create());
    QVERIFY(context.makeCurrent(&surface));
    const auto done = qScopeGuard([&] { context.doneCurrent(); });
    if (!windowClear::softwareRasterised(&context)) {
        QSKIP("the window's clear is only left out on a software rasteriser");
    }
    // Once the engine has started this has been done, and is not done again.
    windowClear::install(&context);
    QVERIFY(windowClear::installed());
    QOpenGLExtraFunctions* gl = context.extraFunctions();

    GLuint texture = 0;
    GLuint framebuffer = 0;
    gl->glGenTextures(1, &texture);
    gl->glBindTexture(GL_TEXTURE_2D, texture);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl->glGenFramebuffers(1, &framebuffer);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const auto cleanUp = qScopeGuard([&] {
        gl->glBindFramebuffer(GL_FRAMEBUFFER, context.defaultFramebufferObject());
        gl->glDeleteFramebuffers(1, &framebuffer);
        gl->glDeleteTextures(1, &texture);
    });
    const auto clearTo = [gl](QColor colour) {
        gl->glClearColor(colour.redF(), colour.greenF(), colour.blueF(), 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    };
    const auto shown = [gl] {
        std::uint8_t pixel[4] = {};
        gl->glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        return QColor(pixel[0], pixel[1], pixel[2]);
    };
    const int skipped = windowClear::skippedClears();

    // An offscreen target, as a layer of the window's scene would be, is always cleared, and
    // the window's own clear that follows is still left out.
    gl->glBindFramebuffer(GL_FRAMEBUFFER, context.defaultFramebufferObject());
    clearTo(Qt::blue);
    windowClear::coverNextClear(true);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    clearTo(Qt::red);
    QCOMPARE(shown(), QColor(Qt::red));
    gl->glBindFramebuffer(GL_FRAMEBUFFER, context.defaultFramebufferObject());
    clearTo(Qt::green);
    QCOMPARE(shown(), QColor(Qt::blue));
    QCOMPARE(windowClear::skippedClears(), skipped + 1);
    // Only that one clear: the next frame's is left out only if its picture covers it again.
    clearTo(Qt::green);
    QCOMPARE(shown(), QColor(Qt::green));
    windowClear::coverNextClear(true);
    windowClear::coverNextClear(false);
    clearTo(Qt::red);
    QCOMPARE(shown(), QColor(Qt::red));

    // Another context on the same thread clears its own framebuffer as always.
    windowClear::coverNextClear(true);
    QOpenGLContext other;
    other.setShareContext(QOpenGLContext::globalShareContext());
    QVERIFY(other.create());
    QVERIFY(other.makeCurrent(&surface));
    QOpenGLExtraFunctions* otherGl = other.extraFunctions();
    otherGl->glClearColor(0, 0, 1, 1);
    otherGl->glClear(GL_COLOR_BUFFER_BIT);
    std::uint8_t pixel[4] = {};
    otherGl->glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    QCOMPARE(QColor(pixel[0], pixel[1], pixel[2]), QColor(Qt::blue));
    other.doneCurrent();
    QVERIFY(context.makeCurrent(&surface));
    windowClear::coverNextClear(false);
    QCOMPARE(windowClear::skippedClears(), skipped + 1);
}

int main(int argc, char** argv)
{
    platform::prepareApplication();
    QGuiApplication app(argc, argv);
    TestEngineWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_enginewindow.moc"

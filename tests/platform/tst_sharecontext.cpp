// The program's way to its OpenGL share context: the engine's renderer makes it on its own
// thread while the launch goes on, a file opened meanwhile waits for the renderer, and a window
// waits for the context as its surface is made. One process holds one share context, so the
// tests run in order on the same one.

#include "EngineWindowHost.h"
#include "MpvEngine.h"
#include "MpvRenderThread.h"
#include "PlatformSetup.h"
#include "WindowClear.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QProcess>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <optional>

namespace {

bool mostlyGreen(const QImage& image)
{
    if (image.isNull()) {
        return false;
    }
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    return centre.green() > 200 && centre.red() < 60 && centre.blue() < 60;
}

// Set before main, by whoever ran the test.
const QByteArray userRasteriserThreads = qgetenv("LP_NUM_THREADS");

int rasteriserThreadsRunning()
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        if (name.open(QIODevice::ReadOnly) && name.readAll().startsWith("llvmpipe-")) {
            ++count;
        }
    }
    return count;
}

QOpenGLContext* contextOf(QQuickWindow& window)
{
    return static_cast<QOpenGLContext*>(window.rendererInterface()->getResource(
        &window, QSGRendererInterface::OpenGLContextResource));
}

} // namespace

class TestShareContext : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void aFileOpenedWhileTheRendererIsMadeShowsItsPicture();
    void aSecondEngineDrawsWithTheContextGivenBack();
    // Also run on its own, with a count set in the environment.
    void theRasteriserRunsTheThreadsItIsGiven();
    // Run on its own, in a process whose OpenGL is too old for the engine.
    void aFileIsStoppedAndTheFailureToldWhenTheRendererCannotBeMade();

private:
    void startEngine();
    void waitForGreen();

    QTemporaryDir m_media;
    QTemporaryDir m_logs;
    QString m_clip;
    std::unique_ptr<EngineWindowHost> m_host;
    std::unique_ptr<MpvEngine> m_engine;
    std::optional<QString> m_rendererFailure;
    bool m_fileEnded = false;
};

// Set for the run where the driver offers an OpenGL older than the engine's renderer needs.
bool openGLTooOld()
{
    return qEnvironmentVariableIsSet("MESA_GL_VERSION_OVERRIDE");
}

void TestShareContext::initTestCase()
{
    QVERIFY(m_media.isValid());
    m_clip = m_media.filePath(QStringLiteral("green.mp4"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("color=c=lime:s=320x240:d=4"), QStringLiteral("-r"),
                  QStringLiteral("25"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                  QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                  QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), m_clip});
    QVERIFY2(ffmpeg.waitForFinished(60000), "ffmpeg did not finish");
    QVERIFY2(ffmpeg.exitCode() == 0, ffmpeg.readAllStandardError().constData());
}

void TestShareContext::cleanup()
{
    if (m_engine) {
        bool destroyed = false;
        m_engine->terminate([&destroyed] { destroyed = true; });
        QTRY_VERIFY_WITH_TIMEOUT(destroyed, 15000);
    }
    m_engine.reset();
    m_host.reset();
}

void TestShareContext::startEngine()
{
    m_host = std::make_unique<EngineWindowHost>();
    m_engine = std::make_unique<MpvEngine>();
    m_engine->setRenderHost(m_host.get());
    m_engine->onEvent = [this](const MpvEvent& event) {
        if (const auto* failure = std::get_if<MpvEvents::RendererFailed>(&event)) {
            m_rendererFailure = failure->error;
        }
        m_fileEnded |= std::holds_alternative<MpvEvents::EndFile>(event);
    };
    const std::optional<QString> error = m_engine->initialize(m_logs.path());
    QVERIFY2(!error, qPrintable(error.value_or(QString())));
    QVERIFY(m_host->renderer());
}

void TestShareContext::waitForGreen()
{
    QTRY_VERIFY_WITH_TIMEOUT(m_host->window(), 20000);
    QVERIFY(QTest::qWaitForWindowExposed(m_host->window(), 20000));
    QTRY_VERIFY_WITH_TIMEOUT(m_host->window() && mostlyGreen(m_host->window()->grabWindow()),
                             10000);
}

void TestShareContext::aFileOpenedWhileTheRendererIsMadeShowsItsPicture()
{
    if (openGLTooOld()) {
        QSKIP("The engine cannot draw in this run");
    }
    QVERIFY(m_logs.isValid());
    QVERIFY(!QOpenGLContext::globalShareContext());
    startEngine();
    // The engine started without waiting for OpenGL: nothing has taken the context yet.
    QVERIFY(!QOpenGLContext::globalShareContext());

    // Opened at once, the file reaches its video output only once the renderer exists;
    // before it, libmpv would have played the sound without a picture.
    m_engine->command({QStringLiteral("loadfile"), m_clip});
    // A window made now waits for the context as its surface is made, and shares with it.
    QQuickWindow early;
    early.resize(64, 64);
    QSignalSpy swapped(&early, &QQuickWindow::frameSwapped);
    early.show();
    QOpenGLContext* share = QOpenGLContext::globalShareContext();
    QVERIFY(share);
    QVERIFY(share->thread() != QThread::currentThread());
    QVERIFY(swapped.wait(20000));
    QVERIFY(QOpenGLContext::areSharing(contextOf(early), share));

    waitForGreen();
    if (QTest::currentTestFailed()) {
        return;
    }
    // The windows' clear under the picture is left out as with a context made at start-up.
    const int skipped = windowClear::skippedClears();
    QTRY_VERIFY_WITH_TIMEOUT(windowClear::skippedClears() > skipped, 5000);
    QVERIFY(!m_rendererFailure);
    QFile log(m_logs.filePath(QStringLiteral("mpv.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(!log.readAll().contains("No render context set"));
}

void TestShareContext::aSecondEngineDrawsWithTheContextGivenBack()
{
    if (openGLTooOld()) {
        QSKIP("The engine cannot draw in this run");
    }
    QOpenGLContext* share = QOpenGLContext::globalShareContext();
    QVERIFY(share);
    // The first engine's renderer gave it to the main thread as it stopped.
    QCOMPARE(share->thread(), QThread::currentThread());
    startEngine();
    m_engine->command({QStringLiteral("loadfile"), m_clip});
    waitForGreen();
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(QOpenGLContext::globalShareContext(), share);
    QVERIFY(!m_rendererFailure);
}

void TestShareContext::aFileIsStoppedAndTheFailureToldWhenTheRendererCannotBeMade()
{
    if (!openGLTooOld()) {
        QSKIP("Runs on its own, with an OpenGL too old for the engine");
    }
    startEngine();
    m_engine->command({QStringLiteral("loadfile"), m_clip});
    QTRY_VERIFY_WITH_TIMEOUT(m_rendererFailure, 20000);
    QVERIFY2(m_rendererFailure->startsWith(QStringLiteral("Could not create the video renderer")),
             qPrintable(*m_rendererFailure));
    // Stopped rather than played on as sound without a picture.
    QTRY_VERIFY_WITH_TIMEOUT(m_fileEnded, 10000);
    QVERIFY(!m_host->window());
    QCOMPARE(m_host->rendererError(), m_rendererFailure);
}

void TestShareContext::theRasteriserRunsTheThreadsItIsGiven()
{
    // Eight at most on a larger machine, as many as there are cores on a smaller one.
    QCOMPARE(platform::rasteriserThreads(64), 8);
    QCOMPARE(platform::rasteriserThreads(4), 4);
    QVERIFY(platform::shareContext());
    if (rasteriserThreadsRunning() == 0 && userRasteriserThreads != "0") {
        QSKIP("The OpenGL driver is not Mesa's software rasteriser");
    }
    // The driver has read the count by the time the share context exists.
    const int expected = userRasteriserThreads.isEmpty()
                             ? platform::rasteriserThreads(QThread::idealThreadCount())
                             : userRasteriserThreads.toInt();
    QCOMPARE(rasteriserThreadsRunning(), expected);
}

int main(int argc, char** argv)
{
    platform::prepareApplication(platform::ShareContext::whenFirstNeeded);
    QGuiApplication app(argc, argv);
    int status = 0;
    {
        platform::ShareContextBuilder builder;
        TestShareContext test;
        status = QTest::qExec(&test, argc, argv);
    }
    return status;
}

#include "tst_sharecontext.moc"

#include "AppDelegate.h"

#include "DefaultsStore.h"
#include "EngineWindowHost.h"
#include "FileViewer.h"
#include "LaunchTrace.h"
#include "MpvEngine.h"
#include "OverlayModule.h"
#include "PlatformSetup.h"
#include "PlayerSettings.h"
#include "SettingsModule.h"
#include "SingleInstance.h"
#include "VideoSurfaceItem.h"
#include "WindowOrdering.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

const QString AppDelegate::migratedKey = QStringLiteral("migratedFromOrvi");
const QString AppDelegate::libraryFrameKey = QStringLiteral("BrontelLibrary");

namespace {

constexpr int frameSaveDelayMs = 500;
// A launch file that takes this long to show its video gets the library in the meantime.
constexpr int libraryFallbackDelayMs = 5000;
// The player window appears soon after the engine starts playing, when there is video.
constexpr int libraryWithoutVideoDelayMs = 1000;

// Makes an object of a compiled QML file, owned by the caller, or says why it could not.
template <typename T>
std::unique_ptr<T> create(QQmlEngine& engine, const char* url, const QVariantMap& properties,
                          const char* what)
{
    QQmlComponent component(&engine, QUrl(QString::fromLatin1(url)));
    // Qt 6.4 crashes when asked to create a component that did not load.
    std::unique_ptr<QObject> object(
        component.isReady() ? component.createWithInitialProperties(properties) : nullptr);
    auto* made = qobject_cast<T*>(object.get());
    if (!made) {
        qWarning().noquote() << what << "could not be built:" << component.errorString();
        return nullptr;
    }
    object.release();
    QQmlEngine::setObjectOwnership(made, QQmlEngine::CppOwnership);
    return std::unique_ptr<T>(made);
}

// Windows a person can see and close; menus and tooltips do not keep the application open.
bool isOpenWindow(const QWindow* window)
{
    const Qt::WindowType type = window->type();
    return window->isVisible() && (type == Qt::Window || type == Qt::Dialog);
}

std::optional<QRect> storedFrame(const QVariant& value)
{
    const QVariantMap map = value.toMap();
    const QStringList fields{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("width"),
                             QStringLiteral("height")};
    std::array<int, 4> numbers{};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        bool ok = false;
        const double number = map.value(fields[static_cast<qsizetype>(i)]).toDouble(&ok);
        if (!ok || !std::isfinite(number) || std::abs(number) > 1e6) {
            return std::nullopt;
        }
        numbers[i] = static_cast<int>(std::lround(number));
    }
    return QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

} // namespace

AppDelegate::AppDelegate(const QStringList& arguments, PlaybackModel::Environment environment,
                         QObject* parent)
    : QObject(parent), m_defaults(*environment.defaults)
{
    // Relative paths against where the program was started.
    const SingleInstance::LaunchRequest launch =
        SingleInstance::launchRequest(arguments.mid(1), QDir::currentPath());
    m_launchPath = launch.path;
    m_launchStart = launch.start;

    // Before the model exists, so that it reads what was copied.
    migrateDefaultsFromOrvi(m_defaults);
    registerSettingsQmlTypes();
    m_playback = std::make_unique<PlaybackModel>(std::move(environment));

    m_frameSaveTimer.setSingleShot(true);
    m_frameSaveTimer.setInterval(frameSaveDelayMs);
    connect(&m_frameSaveTimer, &QTimer::timeout, this, &AppDelegate::saveLibraryFrame);
    m_libraryFallbackTimer.setSingleShot(true);
    m_libraryFallbackTimer.setInterval(libraryFallbackDelayMs);
    connect(&m_libraryFallbackTimer, &QTimer::timeout, this, &AppDelegate::finishAwaitingVideo);
    QCoreApplication::instance()->installEventFilter(this);
}

AppDelegate::~AppDelegate()
{
    QCoreApplication::instance()->removeEventFilter(this);
    if (m_frameSaveTimer.isActive()) {
        saveLibraryFrame();
    }
}

QStringList AppDelegate::predecessorSettingsPaths()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QStringList paths;
    for (const char* name : {BRONTEL_PREDECESSOR_APP_ID, BRONTEL_PREDECESSOR_NAME}) {
        const QString text = QString::fromUtf8(name);
        if (text.isEmpty()) {
            continue;
        }
        const QString path = base + u'/' + text + u'/' + text + QStringLiteral(".json");
        if (!paths.contains(path)) {
            paths << path;
        }
    }
    return paths;
}

void AppDelegate::migrateDefaultsFromOrvi(DefaultsStore& defaults)
{
    if (defaults.value(migratedKey).toBool()) {
        return;
    }
    // Set before anything is copied: the copy is tried once, whatever it finds.
    defaults.setValue(migratedKey, true);

    std::vector<std::unique_ptr<DefaultsStore>> domains;
    for (const QString& path : predecessorSettingsPaths()) {
        if (QFileInfo(path).isFile()) {
            domains.push_back(std::make_unique<DefaultsStore>(path));
        }
    }
    for (const QString& key : {QStringLiteral("recentFiles"), QStringLiteral("playerSettings"),
                               QStringLiteral("softwareDecodeFiles")}) {
        if (defaults.contains(key)) {
            continue;
        }
        for (const auto& domain : domains) {
            if (domain->contains(key)) {
                defaults.setValue(key, domain->value(key));
                break;
            }
        }
    }
}

std::optional<QString> AppDelegate::launchFileProblem(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        return QStringLiteral("the file does not exist");
    }
    // A directory is the engine's to refuse; a file is tried as the engine would open it.
    if (!info.isDir() && !QFile(path).open(QIODevice::ReadOnly)) {
        return QStringLiteral("the file cannot be read");
    }
    return std::nullopt;
}

void AppDelegate::applicationDidFinishLaunching()
{
    m_didFinishLaunching = true;
    LaunchTrace::mark("did finish launching");
    if (m_launchPath) {
        if (const auto problem = launchFileProblem(*m_launchPath)) {
            // Said where it was asked for, and where the library shows errors.
            const QByteArray line = QStringLiteral("brontel: %1: %2\n")
                                        .arg(QDir::toNativeSeparators(*m_launchPath), *problem)
                                        .toLocal8Bit();
            std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
            m_playback->reportPlaybackError(
                QStringLiteral("Could not open %1: %2")
                    .arg(QFileInfo(*m_launchPath).fileName(), *problem));
        } else {
            m_playback->open(QUrl::fromLocalFile(*m_launchPath), m_launchStart);
            LaunchTrace::mark("launch file opened");
            if (m_playback->engine().isRunning()) {
                // Built while the engine opens the file on its own threads.
                buildCommandShortcuts();
                m_playback->player().prepareForVideo();
                platform::askAheadForWindows();
                awaitVideoBeforeLibrary();
                return;
            }
        }
    }
    showLibraryWindow();
    LaunchTrace::mark("library window shown");
}

// The library window would only be faded out again under the launch file's video, and
// building and drawing it first would hold that video back. It is built once the video is on
// screen, for the player window to bring back when it closes, and shown at once when the file
// fails, with the error.
void AppDelegate::awaitVideoBeforeLibrary()
{
    m_libraryAwaitsVideo = true;
    connect(m_playback.get(), &PlaybackModel::playbackRestarted, this, [this] {
        if (!m_libraryAwaitsVideo || m_launchVideoStarted) {
            return;
        }
        m_launchVideoStarted = true;
        // A file without video gets no player window; the library is what is left to show.
        m_libraryFallbackTimer.start(libraryWithoutVideoDelayMs);
    });
    connect(m_playback.get(), &PlaybackModel::errorMessageChanged, this, [this] {
        if (m_libraryAwaitsVideo && !m_playback->errorMessage().isEmpty()) {
            showLibraryWindow();
        }
    });
    m_libraryFallbackTimer.start(libraryFallbackDelayMs);
}

// Runs for each window shown while the library waits: the delegate's own are not the player's.
void AppDelegate::buildLibraryOnceDrawn(QQuickWindow* player)
{
    // Emitted on the render thread once a frame is drawn; queued before any input that the
    // frame's appearance can provoke, so a player closed at once finds the library built.
    auto drawn = std::make_shared<QMetaObject::Connection>();
    auto built = [this, drawn] {
        if (!m_libraryAwaitsVideo) {
            QObject::disconnect(*drawn);
        } else if (m_launchVideoStarted) {
            QObject::disconnect(*drawn);
            finishAwaitingVideo();
        }
    };
    // The engine's window is often first drawn before its first picture, which building the
    // library on the main thread would then hold back: it waits for the picture itself.
    if (VideoSurfaceItem* surface = EngineWindowHost::videoSurface(player)) {
        *drawn = connect(surface, &VideoSurfaceItem::framePresented, this, std::move(built),
                         Qt::QueuedConnection);
    } else {
        *drawn = connect(player, &QQuickWindow::frameSwapped, this, std::move(built),
                         Qt::QueuedConnection);
    }
}

void AppDelegate::finishAwaitingVideo()
{
    if (!m_libraryAwaitsVideo) {
        return;
    }
    m_libraryAwaitsVideo = false;
    m_libraryFallbackTimer.stop();
    if (!m_libraryWindow) {
        buildLibraryWindow();
        LaunchTrace::mark("library window built behind the video");
    }
    // Without a player window to close, nothing else would bring the library up.
    if (!m_playback->player().hasWindow()) {
        showLibraryWindow();
    }
}

void AppDelegate::openURLs(const QList<QUrl>& urls)
{
    if (urls.isEmpty()) {
        return;
    }
    const QUrl& first = urls.first();
    // The launch argument itself, handed over again: launching opens it, with its start.
    if (!m_didFinishLaunching && m_launchPath && first.toLocalFile() == *m_launchPath) {
        return;
    }
    m_playback->open(first);
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (!hasVisibleWindows) {
        showLibraryWindow();
    }
    return true;
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate()
{
    // Asked before whether the engine runs: terminate() lets go of the engine at once, so a
    // second request during the shutdown would otherwise quit before libmpv is destroyed.
    if (m_playback->isShuttingDown) {
        return TerminateReply::later;
    }
    if (!m_playback->engine().isRunning()) {
        return TerminateReply::now;
    }
    m_playback->isShuttingDown = true;
    if (m_frameSaveTimer.isActive()) {
        m_frameSaveTimer.stop();
        saveLibraryFrame();
    }
    // The engine reports no end of the file once it is shutting down.
    m_playback->saveResumePosition();
    m_playback->player().prepareForTermination();
    QPointer<AppDelegate> weakSelf(this);
    m_playback->engine().terminate([weakSelf] {
        if (weakSelf) {
            Q_EMIT weakSelf->terminationApproved();
        }
    });
    return TerminateReply::later;
}

void AppDelegate::requestTermination()
{
    if (applicationShouldTerminate() == TerminateReply::now) {
        Q_EMIT terminationApproved();
    }
}

bool AppDelegate::hasVisibleWindows()
{
    const QList<QWindow*> windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.cbegin(), windows.cend(), [](const QWindow* window) {
        return isOpenWindow(window) && !(window->windowStates() & Qt::WindowMinimized);
    });
}

void AppDelegate::showLibraryWindow()
{
    m_libraryAwaitsVideo = false;
    m_libraryFallbackTimer.stop();
    if (!m_libraryWindow) {
        buildLibraryWindow();
        LaunchTrace::mark("library window built");
        if (!m_libraryWindow) {
            return;
        }
    }
    QQuickWindow* window = m_libraryWindow.get();
    if (window->windowStates() & Qt::WindowMinimized) {
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    }
    if (window->isVisible()) {
        window->setOpacity(1);
    } else {
        orderInOnceDrawn(window);
    }
    window->raise();
    window->requestActivate();
}

// A window is mapped before anything is drawn into it, and until its first frame the desktop
// would show an empty frame around whatever lay beneath. Kept fully transparent until then.
void AppDelegate::orderInOnceDrawn(QQuickWindow* window)
{
    window->setOpacity(0);
    auto revealed = std::make_shared<QMetaObject::Connection>();
    // Emitted on the render thread; the reveal runs on the main thread.
    *revealed = connect(
        window, &QQuickWindow::frameSwapped, this,
        [window = QPointer<QQuickWindow>(window), revealed] {
            QObject::disconnect(*revealed);
            if (window) {
                window->setOpacity(1);
            }
        },
        Qt::QueuedConnection);
    WindowOrdering::orderIn(window);
}

void AppDelegate::showInFileManager(const QUrl& file)
{
    if (m_fileViewer && file.isLocalFile()) {
        m_fileViewer->reveal(file);
    }
}

QQmlEngine& AppDelegate::qmlEngine()
{
    // The players' overlays share it; the settings window's shortcut list comes from the
    // panels' module, which it already imports.
    QQmlEngine& engine = sharedQmlEngine();
    prepareSettingsQml(engine);
    return engine;
}

void AppDelegate::showSettingsWindow()
{
    if (!m_settingsWindow) {
        buildSettingsWindow();
        if (!m_settingsWindow) {
            return;
        }
    }
    QQuickWindow* window = m_settingsWindow.get();
    if (window->windowStates() & Qt::WindowMinimized) {
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    }
    WindowOrdering::orderIn(window);
    window->raise();
    window->requestActivate();
}

void AppDelegate::buildSettingsWindow()
{
    m_settingsWindow = create<QQuickWindow>(
        qmlEngine(), "qrc:/qt/qml/Brontel/Settings/SettingsWindow.qml",
        {{QStringLiteral("settings"), QVariant::fromValue(&m_playback->settings())}},
        "The settings window");
}

void AppDelegate::buildCommandShortcuts()
{
    if (m_commandShortcuts) {
        return;
    }
    m_commandShortcuts = create<QObject>(
        qmlEngine(), "qrc:/qt/qml/Brontel/App/qml/CommandShortcuts.qml",
        {{QStringLiteral("delegate"), QVariant::fromValue(this)}}, "The command keys");
}

void AppDelegate::buildLibraryWindow()
{
    buildCommandShortcuts();
    m_libraryWindow = create<QQuickWindow>(
        qmlEngine(), "qrc:/qt/qml/Brontel/App/qml/LibraryWindow.qml",
        {{QStringLiteral("delegate"), QVariant::fromValue(this)}}, "The library window");
    QQuickWindow* window = m_libraryWindow.get();
    if (!window) {
        return;
    }

    restoreLibraryFrame();
    for (auto changed : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged,
                         &QWindow::heightChanged}) {
        connect(window, changed, &m_frameSaveTimer, qOverload<>(&QTimer::start));
    }
    m_playback->player().setLibraryWindow(window);
}

void AppDelegate::restoreLibraryFrame()
{
    QQuickWindow& window = *m_libraryWindow;
    if (const auto frame = storedFrame(m_defaults.value(libraryFrameKey))) {
        const QSize minimum = window.minimumSize();
        const bool fits = frame->width() >= minimum.width() && frame->height() >= minimum.height();
        const QList<QScreen*> screens = QGuiApplication::screens();
        const bool onScreen = std::any_of(screens.cbegin(), screens.cend(), [&](QScreen* screen) {
            return screen->availableGeometry().intersects(*frame);
        });
        if (fits && onScreen) {
            window.setGeometry(*frame);
            return;
        }
    }
    if (QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // A screen smaller than the window's default gets a window that fits on it.
        QRect frame(QPoint(),
                    window.size().boundedTo(available.size()).expandedTo(window.minimumSize()));
        frame.moveCenter(available.center());
        window.setGeometry(frame);
    }
}

void AppDelegate::saveLibraryFrame()
{
    // A window that was never shown has no frame of the user's to remember.
    if (!m_libraryWindow || !m_libraryWindow->isVisible()) {
        return;
    }
    const QRect frame = m_libraryWindow->geometry();
    m_defaults.setValue(libraryFrameKey, QVariantMap{
                                             {QStringLiteral("x"), double(frame.x())},
                                             {QStringLiteral("y"), double(frame.y())},
                                             {QStringLiteral("width"), double(frame.width())},
                                             {QStringLiteral("height"), double(frame.height())},
                                         });
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWindowType() &&
        launchTrace().isDebugEnabled()) {
        auto* window = static_cast<QWindow*>(watched);
        if (watched == m_libraryWindow.get()) {
            LaunchTrace::markFirstFrame(window, "library window's first frame");
        } else {
            LaunchTrace::mark("a window shown");
            LaunchTrace::markFirstFrame(window, "that window's first frame");
            if (VideoSurfaceItem* surface = EngineWindowHost::videoSurface(window)) {
                LaunchTrace::markFirstVideoFrame(surface, "that window's first video frame");
            }
        }
    }
    if (event->type() == QEvent::Close && watched->isWindowType()) {
        if (watched == m_libraryWindow.get()) {
            m_frameSaveTimer.stop();
            saveLibraryFrame();
        }
        // Looked at once the window has handled the close, which it may refuse.
        QTimer::singleShot(0, this, &AppDelegate::quitIfNoWindowIsLeft);
    }
    if (event->type() == QEvent::Show && m_libraryAwaitsVideo && watched->isWindowType() &&
        watched != m_settingsWindow.get()) {
        if (auto* quick = qobject_cast<QQuickWindow*>(watched)) {
            buildLibraryOnceDrawn(quick);
        }
    }
    // A player window that goes before its video was drawn leaves nothing on screen.
    if (event->type() == QEvent::Hide && m_libraryAwaitsVideo && watched->isWindowType()) {
        QTimer::singleShot(0, this, [this] {
            if (m_libraryAwaitsVideo && !hasVisibleWindows()) {
                showLibraryWindow();
            }
        });
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::quitIfNoWindowIsLeft()
{
    const QList<QWindow*> windows = QGuiApplication::topLevelWindows();
    if (std::any_of(windows.cbegin(), windows.cend(), isOpenWindow)) {
        return;
    }
    // While a player window is open the library is only out of the way, not closed.
    if (m_playback->player().hasWindow()) {
        return;
    }
    requestTermination();
}

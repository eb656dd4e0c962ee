#include "BrontelApp.h"

#include "AppDelegate.h"
#include "DefaultsStore.h"
#include "EngineWindowHost.h"
#include "LaunchTrace.h"
#include "MprisService.h"
#include "MpvEngine.h"
#include "PlatformSetup.h"
#include "PlayerWindowController.h"
#include "QtFilePanel.h"
#include "QtFileViewer.h"
#include "QtWindowSystem.h"
#include "RenderTurns.h"
#include "SingleInstance.h"
#include "SubtitleFonts.h"
#include "TerminationSignals.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QIcon>
#include <QPalette>
#include <QQuickStyle>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

QPalette darkPalette()
{
    QPalette palette;
    const QColor window(0x1c, 0x1c, 0x1e);
    const QColor base(0x2c, 0x2c, 0x2e);
    const QColor text(0xf2, 0xf2, 0xf7);
    const QColor accent(0x0a, 0x84, 0xff);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0x8e, 0x8e, 0x93));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, base);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, accent);
    palette.setColor(QPalette::Light, QColor(0x48, 0x48, 0x4a));
    palette.setColor(QPalette::Midlight, QColor(0x3a, 0x3a, 0x3c));
    palette.setColor(QPalette::Mid, QColor(0x2c, 0x2c, 0x2e));
    palette.setColor(QPalette::Dark, QColor(0x12, 0x12, 0x14));
    palette.setColor(QPalette::Shadow, Qt::black);
    const QColor disabled(0x63, 0x63, 0x66);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, disabled);
    }
    return palette;
}

} // namespace

BrontelApp::BrontelApp(int& argc, char** argv)
{
    platform::prepareApplication(platform::ShareContext::whenFirstNeeded);
    // Before Qt can ask for the session bus.
    SingleInstance::preventBusAutolaunch();
    // Before Qt or the engine load a font.
    SubtitleFonts::use(SubtitleFonts::configFile());
    QCoreApplication::setOrganizationName(QStringLiteral("Brontel"));
    QCoreApplication::setApplicationName(QStringLiteral("Brontel"));
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    m_application = std::make_unique<QApplication>(argc, argv);
    // Before the OpenGL driver starts on its thread: it reads the environment, which must not
    // change under it, and the engine would otherwise set its part while the driver starts.
    MpvEngine::prepareEnvironment();
    // Readies the OpenGL driver while the launch goes on; the engine's renderer makes the context.
    m_shareContext = std::make_unique<platform::ShareContextBuilder>();
    LaunchTrace::mark("application");
    RenderTurns::watchWindows();
    // Quitting follows the delegate's own rule, through the engine's shutdown.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(darkPalette());
    // Wayland compositors and task bars find the desktop entry, and through it the icon, by
    // this name.
    QGuiApplication::setDesktopFileName(MprisService::desktopEntry);
    QGuiApplication::setWindowIcon(QIcon::fromTheme(MprisService::desktopEntry));

    // Before anything else: a signal from now on quits in order.
    m_signals = std::make_unique<TerminationSignals>();

    const QStringList arguments = QCoreApplication::arguments();
    m_instance = std::make_unique<SingleInstance>();
    const QList<QUrl> files =
        SingleInstance::filesFromArguments(arguments.mid(1), QDir::currentPath());
    if (m_instance->claim(files) == SingleInstance::Role::handedOver) {
        m_handedOver = true;
        return;
    }

    m_defaults = std::make_unique<DefaultsStore>(DefaultsStore::standardPath());
    m_filePanel = std::make_unique<QtFilePanel>();
    PlaybackModel::Environment environment;
    environment.defaults = m_defaults.get();
    environment.filePanel = m_filePanel.get();
    wirePlatform(environment);
    LaunchTrace::mark("single instance claimed");
    m_delegate = std::make_unique<AppDelegate>(arguments, std::move(environment));
    LaunchTrace::mark("model and engine");
    m_fileViewer = std::make_unique<QtFileViewer>();
    m_delegate->setFileViewer(m_fileViewer.get());

    AppDelegate* delegate = m_delegate.get();
    QObject::connect(m_instance.get(), &SingleInstance::openRequested, delegate,
                     &AppDelegate::openURLs);
    QObject::connect(m_instance.get(), &SingleInstance::reopenRequested, delegate, [delegate] {
        delegate->applicationShouldHandleReopen(AppDelegate::hasVisibleWindows());
    });
    QObject::connect(m_signals.get(), &TerminationSignals::received, delegate,
                     &AppDelegate::requestTermination);
    QObject::connect(delegate, &AppDelegate::terminationApproved, delegate, [this] {
        m_terminationApproved = true;
        QCoreApplication::exit(0);
    });

    // Without a session bus the desktop's media controls simply do not reach Brontel.
    m_mpris = std::make_unique<MprisService>(*delegate);
    m_mpris->registerOnBus();
    LaunchTrace::mark("media controls");
}

BrontelApp::~BrontelApp() = default;

// The platform's parts of the model: the engine's window, and the player window controller
// with the window-system services it runs on.
void BrontelApp::wirePlatform(PlaybackModel::Environment& environment)
{
    m_renderHost = std::make_unique<EngineWindowHost>();
    environment.renderHost = m_renderHost.get();
    m_windowSystem = std::make_unique<QtWindowSystem>();
    environment.playerFactory = [windows = m_windowSystem.get()](PlaybackModel& playback) {
        return std::make_unique<PlayerWindowController>(playback, *windows);
    };
}

int BrontelApp::exec()
{
    if (m_handedOver) {
        // The files are with the other launch. Nothing here needs taking apart, and the
        // OpenGL driver may still be starting on its thread.
        return leave(0);
    }
    QTimer::singleShot(0, m_delegate.get(), &AppDelegate::applicationDidFinishLaunching);
    const int status = QCoreApplication::exec();
    finishShutdown();
    // libmpv is gone and every setting was written when it changed.
    return leave(status);
}

int BrontelApp::leave(int status)
{
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // What is left is taking apart windows, the QML engine and the libraries' own state,
    // which the user would wait for as a window that has already vanished; only the other
    // launches' way in is closed. The sanitizers' builds go the whole way, so that their
    // checks at exit still run.
    m_instance.reset();
    std::fflush(nullptr);
    std::_Exit(status);
#endif
    return status;
}

// Something other than the delegate may have ended the event loop; the engine still goes
// down in order before the objects it draws into.
void BrontelApp::finishShutdown()
{
    if (m_terminationApproved) {
        return;
    }
    QEventLoop loop;
    QObject::connect(m_delegate.get(), &AppDelegate::terminationApproved, &loop, &QEventLoop::quit);
    m_delegate->requestTermination();
    if (!m_terminationApproved) {
        loop.exec();
    }
}

#pragma once

#include "PlaybackModel.h"

#include <memory>

class AppDelegate;
class DefaultsStore;
class EngineWindowHost;
class MprisService;
class QApplication;
class QtFilePanel;
class QtFileViewer;
class QtWindowSystem;
class SingleInstance;
class TerminationSignals;

namespace platform {
class ShareContextBuilder;
}

// The application: sets the process up, then either hands this launch's files to the Brontel
// that already runs, or creates the one delegate of the process and runs until it lets go.
class BrontelApp {
public:
    BrontelApp(int& argc, char** argv);
    ~BrontelApp();
    BrontelApp(const BrontelApp&) = delete;
    BrontelApp& operator=(const BrontelApp&) = delete;

    // The process's exit status.
    int exec();

private:
    void wirePlatform(PlaybackModel::Environment& environment);
    void finishShutdown();
    // Ends the process at once, except in the sanitizers' builds.
    int leave(int status);

    // Declared in the order of creation; the application object goes last.
    std::unique_ptr<QApplication> m_application;
    std::unique_ptr<platform::ShareContextBuilder> m_shareContext;
    std::unique_ptr<TerminationSignals> m_signals;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<DefaultsStore> m_defaults;
    std::unique_ptr<QtFilePanel> m_filePanel;
    std::unique_ptr<QtFileViewer> m_fileViewer;
    std::unique_ptr<EngineWindowHost> m_renderHost;
    std::unique_ptr<QtWindowSystem> m_windowSystem;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<MprisService> m_mpris;
    bool m_handedOver = false;
    bool m_terminationApproved = false;
};

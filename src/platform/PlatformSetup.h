#pragma once

#include <QObject>

#include <future>
#include <memory>
#include <optional>
#include <thread>

class QOpenGLContext;

namespace platform {

enum class ShareContext {
    // The QGuiApplication creates it as it starts.
    withApplication,
    // A ShareContextBuilder sees to it: the engine's renderer makes it on its own thread, or
    // shareContext() when something else needs it first.
    whenFirstNeeded,
};

// Must run before the QGuiApplication exists: the engine's textures are shared with every
// Qt Quick window, which only works on OpenGL with application-wide context sharing. It also
// sets the process's memory allocator and the software rasteriser's thread count up before
// any other thread starts.
void prepareApplication(ShareContext shareContext = ShareContext::withApplication);

// The threads the software rasteriser is given on a machine of `cores` cores.
int rasteriserThreads(int cores);

// What the maker of the share context is handed. No OpenGL call may come before
// `driverReady`: two threads setting the display's OpenGL up at once would each do all the
// work. `delivery` takes the context once made and current on the maker's thread (which
// gives it to the main thread when done with it), or null when it could not be made.
struct ShareContextOrder {
    std::shared_future<void> driverReady;
    std::promise<std::unique_ptr<QOpenGLContext>> delivery;
};

// On a software rasteriser the process's first OpenGL context loads the driver and readies
// its code generator: some 60 ms, which the application object would spend before anything
// else starts, and the engine's renderer some 20 ms more. This readies the driver on a
// thread of its own, on the application's X11 display, and lets the engine's renderer make
// the share context on its thread while the launch goes on. Each window's surface waits for
// the context as it is made. Made on the main thread once the QGuiApplication exists and the
// environment is set: the driver reads it on its thread, and a change meanwhile can pull it
// away under it. Destroyed after every window and the engine's renderer are gone, with the
// share context.
class ShareContextBuilder : public QObject {
public:
    ShareContextBuilder();
    ~ShareContextBuilder() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend QOpenGLContext* shareContext();
    friend std::optional<ShareContextOrder> orderShareContext();
    friend void askAheadForWindows();
    void install();

    std::thread m_driver;
    std::shared_future<void> m_driverReady;
    bool m_madeElsewhere = false; // whether another thread may make the context
    bool m_installed = false;
    std::optional<std::future<std::unique_ptr<QOpenGLContext>>> m_ordered;
    std::unique_ptr<QOpenGLContext> m_context;
};

// The context the windows and the engine's renderer share, waiting for the one ordered or
// making it now. Main thread only.
QOpenGLContext* shareContext();

// Hands the making of the share context to the caller, when a ShareContextBuilder still
// waits for it and its platform lets another thread make it. Main thread only.
std::optional<ShareContextOrder> orderShareContext();

// Qt asks the OpenGL driver once, with a throwaway context of its own, whether windows may
// draw on a render thread: the first Qt Quick window waits for that (4-6 ms on a software
// rasteriser). This asks now, where the driver is up already, so that the window made for
// the first picture does not. Does nothing while the driver is still starting, which this
// thread would otherwise wait for. Main thread only.
void askAheadForWindows();

} // namespace platform

#pragma once

#include "MpvRenderHost.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class MpvRenderThread;
class QQuickWindow;
class QScreen;
class QWindow;
class ScreenSaverInhibitor;
class VideoSurfaceItem;

// Plays the part of libmpv's own video window, which the render API does not provide: it owns
// the renderer, and through a client handle of its own follows the properties libmpv's window
// would act on. When the video output is configured it puts up a frameless window showing the
// frames, sized to the video, and removes it when the output goes away.
class EngineWindowHost : public QObject, public MpvRenderHost {
    Q_OBJECT
public:
    explicit EngineWindowHost(QObject* parent = nullptr);
    ~EngineWindowHost() override;

    std::optional<QString> engineStarted(mpv_handle* handle,
                                         std::function<void(const QString&)> failed) override;
    void engineStopping(std::function<void()> released) override;

    // The engine's window while one exists.
    QQuickWindow* window() const;
    MpvRenderThread* renderer() const { return m_renderer.get(); }
    // Why the renderer could not start, if it could not; no video can be shown then.
    const std::optional<QString>& rendererError() const { return m_rendererError; }

    // True for a window whose content item has the video surface as a direct child.
    static bool isEngineWindow(const QWindow* window);
    static VideoSurfaceItem* videoSurface(const QWindow* window);

Q_SIGNALS:
    // A window was created or destroyed.
    void windowChanged();

private:
    struct WindowDeleter {
        void operator()(QQuickWindow* window) const;
    };
    struct ClientDeleter {
        void operator()(mpv_handle* client) const;
    };
    struct EngineState {
        bool voConfigured = false;
        std::int64_t videoWidth = 0;
        std::int64_t videoHeight = 0;
        bool fullscreen = false;
        QString title;
        bool keepAspect = true;
        QString autofitLarger;
        bool paused = false;
        bool idle = true;
    };

    // Runs on a libmpv thread: only schedules a drain on the main thread.
    static void wakeup(void* context);
    void drainEvents();
    void applyChange(std::uint64_t id, int format, void* data);
    void reconcile(bool videoSizeChanged);
    void videoReconfigured();
    void releaseIfSettled();
    void createWindow();
    void destroyWindow();
    bool willRefit() const;
    void refitWindow();
    void enforceAspect();
    void requestFullScreen(bool fullScreen);
    void onWindowStatesChanged();
    QSize videoSize() const;
    QSize fittedSize(const QScreen* screen) const;
    void finishStopping();
    void shutDown();

    std::unique_ptr<MpvRenderThread> m_renderer;
    std::unique_ptr<mpv_handle, ClientDeleter> m_client;
    std::unique_ptr<QQuickWindow, WindowDeleter> m_window;
    std::unique_ptr<ScreenSaverInhibitor> m_screenSaver;
    std::optional<QString> m_rendererError;
    EngineState m_state;
    bool m_engineShutDown = false;
    QSize m_lastWindowSize;
    std::optional<QSize> m_aspectRequest;
    QTimer m_aspectTimer;
    std::optional<bool> m_requestedFullScreen;
    bool m_changingState = false;
    QTimer m_stateSettleTimer;
    QTimer m_refitTimer;
    // Replies still to come to the size asked for after the output was reconfigured.
    int m_sizeReplies = 0;
    // While the engine goes down: what runs once the renderer is released.
    std::function<void()> m_released;
    bool m_stopAcknowledged = false;
    QTimer m_stopFallback;
};

#include "PlayerWindowController.h"

#include "MpvEngine.h"
#include "PlaybackModel.h"
#include "PlayerOverlayView.h"

#include <QQuickItem>
#include <QQuickWindow>

PlayerWindowController::PlayerWindowController(PlaybackModel& playback, WindowSystem& windows,
                                               QObject* parent)
    : QObject(parent), m_playback(playback), m_windows(windows)
{
    installOrderingHook();
    installWindowObserver();
    subscribe();
}

PlayerWindowController::~PlayerWindowController()
{
    // The overlay's views read the chrome, which goes with this.
    delete m_overlay.data();
    delete m_spareOverlay.data();
}

PlayerOverlayView* PlayerWindowController::overlay() const
{
    return m_overlay;
}

void PlayerWindowController::installOrderingHook()
{
    // The predicate is process-wide and may outlive this controller.
    m_windows.setConcealPredicate([self = QPointer(this)](QWindow* window) {
        if (!self || window == self->m_window || self->wasAdopted(window)) {
            return false;
        }
        return self->isVideoWindow(window);
    });
}

void PlayerWindowController::installWindowObserver()
{
    m_windowObserver = m_windows.observeRunLoop(this, [this] { scanWindows(); });
}

bool PlayerWindowController::isVideoWindow(QWindow* window) const
{
    return m_windows.isVideoWindow(window);
}

bool PlayerWindowController::wasAdopted(QWindow* window) const
{
    const auto found = m_adoptedWindows.constFind(window);
    return found != m_adoptedWindows.constEnd() && *found;
}

void PlayerWindowController::scanWindows()
{
    // The engine takes its window away at the end of playback; it may already be destroyed.
    // One kept off screen for the next file is lost only once the engine destroys it.
    if (m_hasAdopted && !m_isClosing &&
        (!m_window || (!m_isHiddenForNextFile && !m_windows.isVisible(m_window) &&
                       !m_windows.isMinimised(m_window)))) {
        teardownWindowState();
        if (!m_awaitingVideo) {
            showLibrary();
        }
    }
    const QList<QWindow*> windows = m_windows.windows();
    for (QWindow* window : windows) {
        const bool reused = window == m_closedWindow && m_awaitingVideo && !m_window;
        if ((wasAdopted(window) && !reused) || window == m_libraryWindow ||
            !m_windows.isVisible(window)) {
            continue;
        }
        if (isVideoWindow(window)) {
            adopt(window);
            if (reused && !m_isRevealed) {
                // Off screen until the first frame, as for a close called off (below).
                m_isHiddenForNextFile = true;
                m_windows.orderOut(window);
            }
        }
    }
}

void PlayerWindowController::adopt(QWindow* window)
{
    for (auto it = m_adoptedWindows.begin(); it != m_adoptedWindows.end();) {
        it = it.value() ? std::next(it) : m_adoptedWindows.erase(it);
    }
    m_adoptedWindows.insert(window, window);
    m_closedWindow = nullptr;
    if (m_hasAdopted) {
        teardownWindowState();
    }

    m_windows.setAlpha(window, 0);
    m_windows.setDarkBackground(window);
    m_windows.setMinimumSize(window, minimumWindowSize);
    hideTitleBar(window);

    m_window = window;
    m_hasAdopted = true;
    ++m_adoption;
    m_isRevealed = false;
    m_isClosing = false;

    installOverlay(window);
    installKeyMonitor();
    observe(window);
    updateDisplay(window);

    if (m_videoReady) {
        reveal();
    } else {
        m_revealFallback = m_windows.startTimer(revealFallbackSeconds, WindowSystem::Repeat::once,
                                                this, [this] { reveal(); });
    }
}

void PlayerWindowController::hideTitleBar(QWindow* window)
{
    if (window) {
        m_windows.setFrameless(window);
    }
}

void PlayerWindowController::prepareForVideo()
{
    if (!m_spareOverlay) {
        m_spareOverlay = makeOverlay();
    }
}

PlayerOverlayView* PlayerWindowController::makeOverlay()
{
    const QPointer<PlayerWindowController> self(this);
    auto* overlay = new PlayerOverlayView(
        m_playback, m_chrome,
        [self] {
            if (self) {
                self->close();
            }
        },
        [self] {
            if (self) {
                self->toggleFullscreen();
            }
        });
    overlay->onActivity = [self] {
        if (self) {
            self->showChrome();
            self->scheduleChromeHide();
        }
    };
    overlay->onClick = [self] {
        if (self) {
            self->toggleChrome();
        }
    };
    overlay->onDoubleClick = [self] {
        if (self) {
            self->toggleFullscreen();
        }
    };
    overlay->onLayout = [self] {
        if (self) {
            self->updateSubtitleLift();
        }
    };
    overlay->onScroll = [self](double steps) {
        if (self) {
            self->adjustVolume(steps);
        }
    };
    overlay->onDropFiles = [self](const QList<QUrl>& files) {
        if (self) {
            self->handleDroppedFiles(files);
        }
    };
    return overlay;
}

void PlayerWindowController::installOverlay(QWindow* window)
{
    QQuickItem* content = nullptr;
    if (m_overlayParent) {
        content = m_overlayParent(window);
    } else if (auto* quick = qobject_cast<QQuickWindow*>(window)) {
        content = quick->contentItem();
    }
    if (!content) {
        return;
    }
    PlayerOverlayView* overlay = m_spareOverlay ? m_spareOverlay.data() : makeOverlay();
    m_spareOverlay.clear();
    // The last child of the content item draws above the video surface.
    overlay->setParent(content);
    overlay->setParentItem(content);
    overlay->setFocus(true);
    m_overlay = overlay;
    m_chromeVisible = true;
    // The controls are shown from the frame after the first picture. Drawn with it, their
    // first drawing (the software rasteriser compiles a program for each kind of item) held
    // the picture back by 0.15 s, and by 0.3 s on a first launch with no shader cache.
    // A window that shows no picture has them after as long as it waits to be revealed.
    overlay->setChromeVisible(false, false);
    m_chromeRelease.clear();
    m_chromeRelease.push_back(m_windows.observe(
        window, WindowSystem::WindowEvent::presentedVideoFrame, this, [this] { releaseChrome(); }));
    m_chromeRelease.push_back(m_windows.startTimer(
        revealFallbackSeconds, WindowSystem::Repeat::once, this, [this] { releaseChrome(); }));
    updateSubtitleLift();
}

void PlayerWindowController::releaseChrome()
{
    if (m_chromeRelease.empty()) {
        return;
    }
    m_chromeRelease.clear();
    if (m_overlay) {
        m_overlay->setChromeVisible(m_chromeVisible, false);
    }
}

void PlayerWindowController::observe(QWindow* window)
{
    using Event = WindowSystem::WindowEvent;
    const QPointer<QWindow> weak(window);
    const auto titleBar = [this, weak] { hideTitleBar(weak); };
    const auto display = [this, weak] { updateDisplay(weak); };
    m_windowNotifications.clear();
    m_windowNotifications.push_back(m_windows.observe(window, Event::becameKey, this, titleBar));
    m_windowNotifications.push_back(m_windows.observe(window, Event::resignedKey, this, titleBar));
    m_windowNotifications.push_back(
        m_windows.observe(window, Event::exitedFullScreen, this, titleBar));
    m_windowNotifications.push_back(m_windows.observe(window, Event::changedScreen, this, display));
    m_windowNotifications.push_back(
        m_windows.observe(window, Event::changedDevicePixelRatio, this, display));
    m_windowNotifications.push_back(m_windows.observeScreenParameters(this, display));
    // Closing through the window manager is the player's own close: the fade, "stop" and the
    // library, never a window gone while the sound plays on.
    m_windowNotifications.push_back(
        m_windows.observe(window, Event::closeRequested, this, [this] { close(); }));
}

void PlayerWindowController::updateDisplay(QWindow* window)
{
    QScreen* screen = window ? m_windows.screen(window) : nullptr;
    if (!screen) {
        m_playback.updateDisplay(std::nullopt);
        return;
    }
    const WindowSystem::Headroom headroom = m_windows.headroom(screen);
    m_playback.updateDisplay(PlaybackModel::ScreenHeadroom{headroom.potential, headroom.current});
}

void PlayerWindowController::reveal()
{
    if (!m_window || m_isRevealed || m_isClosing) {
        return;
    }
    m_isRevealed = true;
    m_isHiddenForNextFile = false;
    m_awaitingVideo = false;
    m_revealFallback.reset();

    QWindow* window = m_window;
    m_windows.bringToFront(window);
    updateDisplay(window);

    QList<WindowSystem::Tween> tweens{WindowSystem::alpha(window, 1)};
    if (m_libraryWindow && m_windows.isVisible(m_libraryWindow)) {
        tweens << WindowSystem::alpha(m_libraryWindow, 0);
    }
    m_windows.animate(tweens, fadeInSeconds, WindowSystem::Easing::easeOut, this, [this] {
        if (!m_isRevealed || m_isClosing || !m_window) {
            return;
        }
        if (m_libraryWindow) {
            m_windows.orderOut(m_libraryWindow);
        }
        scheduleChromeHide();
    });
}

void PlayerWindowController::close()
{
    if (!m_window || m_isClosing) {
        return;
    }
    m_isClosing = true;
    m_awaitingVideo = false;
    MpvEngine& engine = m_playback.engine();
    engine.setProperty(QStringLiteral("pause"), QStringLiteral("yes"));
    m_hideTimer.reset();

    if (m_windows.isFullScreen(m_window)) {
        // The fade waits for the window to leave full screen, or for the fallback when the
        // exit is never reported; either finishes the close and ends the other.
        m_fullscreenExitToken = m_windows.observe(
            m_window, WindowSystem::WindowEvent::exitedFullScreen, this, [this] { finishClose(); });
        engine.setProperty(QStringLiteral("fullscreen"), QStringLiteral("no"));
        m_fullscreenExitFallback =
            m_windows.startTimer(fullscreenExitFallbackSeconds, WindowSystem::Repeat::once, this,
                                 [this] { finishClose(); });
        return;
    }
    finishClose();
}

void PlayerWindowController::finishClose()
{
    if (!m_isClosing || m_isFadingOut || !m_window) {
        return;
    }
    m_isFadingOut = true;
    m_fullscreenExitToken.reset();
    m_fullscreenExitFallback.reset();
    showLibrary();

    const quint64 adoption = m_adoption;
    const quint64 fade = ++m_closingFade;
    const QPointer<QWindow> window = m_window;
    m_windows.animate({WindowSystem::alpha(m_window, 0)}, fadeOutSeconds,
                      WindowSystem::Easing::easeIn, this, [this, adoption, fade, window] {
                          // A window adopted meanwhile is not the one that faded, and a close
                          // called off by a new file stops nothing.
                          if (!m_hasAdopted || m_adoption != adoption || m_closingFade != fade) {
                              return;
                          }
                          m_playback.engine().command({QStringLiteral("stop")});
                          teardownWindowState();
                          m_closedWindow = window;
                      });
}

void PlayerWindowController::setAwaitingVideo(bool awaiting)
{
    m_awaitingVideo = awaiting;
    if (awaiting && m_isClosing && m_window) {
        cancelClose();
    }
}

void PlayerWindowController::cancelClose()
{
    // The "loadfile" is on its way: a "stop" after it would end the new file. The window goes
    // off screen until the new file's first frame: put on screen again then, it is a new window
    // to the window manager, which gives it the focus that the library took meanwhile (a
    // Wayland compositor would not hand it back on request).
    ++m_closingFade;
    m_fullscreenExitToken.reset();
    m_fullscreenExitFallback.reset();
    m_isClosing = false;
    m_isFadingOut = false;
    m_isRevealed = false;
    m_isHiddenForNextFile = true;
    m_windows.orderOut(m_window);
    m_windows.setAlpha(m_window, 0);
    m_revealFallback = m_windows.startTimer(revealFallbackSeconds, WindowSystem::Repeat::once, this,
                                            [this] { reveal(); });
}

void PlayerWindowController::showLibrary()
{
    if (!m_libraryWindow) {
        return;
    }
    if (!m_windows.isVisible(m_libraryWindow)) {
        m_windows.setAlpha(m_libraryWindow, 0);
        m_windows.bringToFront(m_libraryWindow);
    }
    m_windows.animate({WindowSystem::alpha(m_libraryWindow, 1)}, fadeInSeconds,
                      WindowSystem::Easing::easeOut, this, {});
}

void PlayerWindowController::toggleFullscreen()
{
    if (!m_window) {
        return;
    }
    m_playback.engine().setProperty(QStringLiteral("fullscreen"), m_windows.isFullScreen(m_window)
                                                                      ? QStringLiteral("no")
                                                                      : QStringLiteral("yes"));
}

void PlayerWindowController::teardownWindowState()
{
    m_hideTimer.reset();
    m_revealFallback.reset();
    m_chromeRelease.clear();
    m_keyMonitor.reset();
    m_windowNotifications.clear();
    m_fullscreenExitToken.reset();
    m_fullscreenExitFallback.reset();
    // Torn down from the main loop, never from within the overlay's own event handling.
    delete m_overlay.data();

    m_window = nullptr;
    m_hasAdopted = false;
    m_isRevealed = false;
    m_isClosing = false;
    m_isFadingOut = false;
    m_isHiddenForNextFile = false;

    // With the window gone these start no timers.
    m_chrome.setShowsInfo(false);
    m_chrome.setPanel(PlayerPanel::None);
    m_chrome.setToast(QString());
    // The toast is gone already; its timer has nothing left to clear.
    m_toastTimer.reset();
    setSubtitleLift(0);
    m_windows.showCursor();
}

void PlayerWindowController::prepareForTermination()
{
    m_isClosing = true;
    teardownWindowState();
    m_windowObserver.reset();
}

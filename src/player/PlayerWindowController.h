#pragma once

#include "PlayerChrome.h"
#include "PlayerControl.h"
#include "WindowSystem.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QWindow>

#include <functional>
#include <vector>

class PlaybackModel;
class PlayerOverlayView;
class QQuickItem;

// The engine's video window from its first appearance to its close. The engine creates and
// removes that window; this finds it as it is ordered in, keeps it transparent until the first
// frame, dresses it, fades it in over the library window and fades it out again on close.
// Main thread only.
class PlayerWindowController : public QObject, public PlayerControl {
    Q_OBJECT
public:
    PlayerWindowController(PlaybackModel& playback, WindowSystem& windows,
                           QObject* parent = nullptr);
    ~PlayerWindowController() override;

    bool awaitingVideo() const override { return m_awaitingVideo; }
    // A file handed over while the player closes plays in the closing window: the close is
    // called off.
    void setAwaitingVideo(bool awaiting) override;
    bool videoReady() const override { return m_videoReady; }
    void setVideoReady(bool ready) override { m_videoReady = ready; }
    bool hasWindow() const override { return m_window != nullptr; }

    // Fades the adopted window in on the first frame, and the library window out.
    void reveal() override;
    void close() override;
    void showLibrary() override;
    void showToast(const QString& text) override;
    void setLibraryWindow(QWindow* window) override { m_libraryWindow = window; }
    void prepareForTermination() override;
    // Builds the next window's overlay ahead of it, so that its first frame does not wait.
    void prepareForVideo() override;

    // "sub-pos" as the engine in use reads it: a percentage of the video's height.
    static QString subtitlePositionText(double position);

    // Full screen is always asked of the engine, which puts the window in or out of it.
    void toggleFullscreen();

    // The controls over the video show on activity and hide after the settings' delay, except
    // while paused, scrubbing, showing a panel or under the pointer.
    void showChrome();
    void scheduleChromeHide();
    // Only a key or full-screen window hides them; one in the background keeps its controls.
    void hideChrome();
    void toggleChrome();
    // Display information is refreshed every second while the information panel is open.
    void setInfoRefresh(bool refresh);
    // Keeps subtitles clear of the control bar while it shows.
    void updateSubtitleLift();
    // Subtitle files are added to the playing file, every other file is queued.
    void handleDroppedFiles(const QList<QUrl>& files);

    // Where the overlay goes on an adopted window: a Qt Quick window's content item, else
    // nowhere. Replaceable, so that the overlay can be laid on windows of other kinds.
    using OverlayParent = std::function<QQuickItem*(QWindow*)>;
    void setOverlayParent(OverlayParent parent) { m_overlayParent = std::move(parent); }

    // Finds and adopts the engine's window; runs each time the main loop is about to wait.
    void scanWindows();
    bool isVideoWindow(QWindow* window) const;

    QWindow* window() const { return m_window; }
    QWindow* libraryWindow() const { return m_libraryWindow; }
    bool isRevealed() const { return m_isRevealed; }
    bool isClosing() const { return m_isClosing; }
    bool isFadingOut() const { return m_isFadingOut; }
    bool chromeVisible() const { return m_chromeVisible; }
    PlayerChrome& chrome() { return m_chrome; }
    PlayerOverlayView* overlay() const;

    static constexpr QSize minimumWindowSize{520, 300};
    static constexpr double revealFallbackSeconds = 1.5;
    static constexpr double fullscreenExitFallbackSeconds = 2.0;
    static constexpr double fadeInSeconds = 0.32;
    static constexpr double fadeOutSeconds = 0.24;
    static constexpr double toastSeconds = 1.4;
    static constexpr double infoRefreshSeconds = 1.0;

private:
    void installOrderingHook();
    void installWindowObserver();
    void adopt(QWindow* window);
    void hideTitleBar(QWindow* window);
    PlayerOverlayView* makeOverlay();
    void installOverlay(QWindow* window);
    void releaseChrome();
    void installKeyMonitor();
    bool handleKey(const WindowSystem::KeyPress& press);
    bool handleCharacter(const QString& characters);
    void adjustVolume(double step);
    void subscribe();
    void observe(QWindow* window);
    void finishClose();
    void cancelClose();
    void teardownWindowState();
    void updateDisplay(QWindow* window);
    void setSubtitleLift(double lift);
    bool wasAdopted(QWindow* window) const;

    QPointer<QWindow> m_libraryWindow;
    PlayerChrome m_chrome;
    PlaybackModel& m_playback;
    WindowSystem& m_windows;
    QPointer<QWindow> m_window;
    // The overlay belongs to the window's content item and goes with it.
    QPointer<PlayerOverlayView> m_overlay;
    // Built ahead for the next window; it has no parent until then.
    QPointer<PlayerOverlayView> m_spareOverlay;
    OverlayParent m_overlayParent;
    // Set from adoption to teardown, so a window the engine has already destroyed still
    // counts as lost.
    bool m_hasAdopted = false;
    // Counts adoptions, so a fade that outlives its window never touches the next one.
    quint64 m_adoption = 0;
    // Counts closing fades, so one whose close was called off stops nothing.
    quint64 m_closingFade = 0;
    // The window of the last completed close until the engine removes it. The engine keeps it
    // for a file opened before it got to the "stop", so it is adopted again then.
    QPointer<QWindow> m_closedWindow;
    // Keyed by address; an entry whose window is gone no longer counts.
    QHash<const QWindow*, QPointer<QWindow>> m_adoptedWindows;
    WindowSystem::Handle m_windowObserver;
    WindowSystem::Handle m_keyMonitor;
    std::vector<WindowSystem::Handle> m_windowNotifications;
    WindowSystem::Handle m_fullscreenExitToken;
    WindowSystem::Handle m_fullscreenExitFallback;
    WindowSystem::Handle m_hideTimer;
    WindowSystem::Handle m_infoTimer;
    WindowSystem::Handle m_revealFallback;
    WindowSystem::Handle m_toastTimer;
    // While the controls of a new window wait for its first picture to be on screen: the
    // picture's observer and the fallback timer.
    std::vector<WindowSystem::Handle> m_chromeRelease;
    bool m_awaitingVideo = false;
    bool m_videoReady = false;
    bool m_isRevealed = false;
    bool m_isClosing = false;
    bool m_isFadingOut = false;
    // A close called off by a new file took the window off screen until that file's first frame.
    bool m_isHiddenForNextFile = false;
    bool m_chromeVisible = true;
};

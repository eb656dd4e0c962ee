#pragma once

#include <QString>

class QWindow;

// What the playback model needs from the player window: whether a video is awaited or shown,
// and the few things it asks the window to do.
class PlayerControl {
public:
    virtual ~PlayerControl() = default;

    virtual bool awaitingVideo() const = 0;
    virtual void setAwaitingVideo(bool awaiting) = 0;
    virtual bool videoReady() const = 0;
    virtual void setVideoReady(bool ready) = 0;
    virtual bool hasWindow() const = 0;

    virtual void reveal() = 0;
    virtual void close() = 0;
    virtual void showLibrary() = 0;
    virtual void showToast(const QString& text) = 0;

    // The library window to bring back when the player closes; held weakly.
    virtual void setLibraryWindow(QWindow* window) = 0;
    // A video window is on its way: what it will need can be built now, while the engine
    // opens the file on its own threads.
    virtual void prepareForVideo() {}
    // Tears the window state down before the engine shuts down at quit.
    virtual void prepareForTermination() = 0;
};

// The player as it is before any window exists: it tracks the two flags and has nothing to
// show, close or reveal.
class WindowlessPlayer final : public PlayerControl {
public:
    bool awaitingVideo() const override { return m_awaitingVideo; }
    void setAwaitingVideo(bool awaiting) override { m_awaitingVideo = awaiting; }
    bool videoReady() const override { return m_videoReady; }
    void setVideoReady(bool ready) override { m_videoReady = ready; }
    bool hasWindow() const override { return false; }
    void reveal() override {}
    void close() override {}
    void showLibrary() override {}
    void showToast(const QString&) override {}
    void setLibraryWindow(QWindow*) override {}
    void prepareForTermination() override {}

private:
    bool m_awaitingVideo = false;
    bool m_videoReady = false;
};

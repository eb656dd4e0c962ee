#pragma once

#include "FakeWindowSystem.h"
#include "ModelFixture.h"
#include "PlayerWindowController.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

namespace testing {

// "sub-pos" as the engine in use takes it: libmpv before 0.38 reads whole percentages only.
inline QString enginePosition(const char* twoDecimals)
{
    return PlayerWindowController::subtitlePositionText(
        QString::fromLatin1(twoDecimals).toDouble());
}

// A model on the real engine whose player is the window controller on the fake window
// system, with the library window on screen and key. The fake's windows are plain; with
// `withOverlay` the controller lays the real overlay on the content of a Qt Quick window of
// the fixture's instead, which stands in for the engine window's content and is never shown.
struct PlayerFixture {
    FakeWindowSystem windows;
    PlayerWindowController* player = nullptr;
    std::unique_ptr<QQuickWindow> overlayWindow;
    ModelFixture f;
    QWindow* library = nullptr;

    explicit PlayerFixture(const TestHome& home, bool withLibrary = true, bool withOverlay = false)
        : overlayWindow(withOverlay ? std::make_unique<QQuickWindow>() : nullptr),
          f(home, false, [this](PlaybackModel& model) {
              auto controller = std::make_unique<PlayerWindowController>(model, windows);
              player = controller.get();
              if (overlayWindow) {
                  controller->setOverlayParent(
                      [this](QWindow*) { return overlayWindow->contentItem(); });
              }
              return controller;
          })
    {
        if (overlayWindow) {
            overlayWindow->contentItem()->setSize(QSizeF(1000, 600));
        }
        if (withLibrary) {
            library = windows.createWindow();
            windows.bringToFront(library);
            player->setLibraryWindow(library);
        }
    }

    // The engine puts its window on screen and the main loop goes to sleep once.
    QWindow* showVideo()
    {
        QWindow* window = windows.showVideoWindow();
        windows.runLoopPass();
        return window;
    }

    void firstFrame() { f.model->handle(MpvEvents::PlaybackRestart{}); }

    // Adopted, revealed with its first picture on screen and faded in, the library ordered out.
    QWindow* playing()
    {
        QWindow* window = showVideo();
        firstFrame();
        windows.presentVideoFrame(window);
        windows.advance(PlayerWindowController::fadeInSeconds);
        return window;
    }

    // As the engine reports playback going on or pausing.
    void setPaused(bool paused) { f.feed(MpvProperty::pause, MpvValue::flag(paused)); }

    // A key press as the platform reports it: `text` is what the key gives with Shift applied.
    bool press(int key, Qt::KeyboardModifiers modifiers = {}, const QString& text = {},
               QWindow* window = nullptr)
    {
        WindowSystem::KeyPress keyPress;
        keyPress.key = key;
        keyPress.modifiers = modifiers;
        keyPress.text = text;
        keyPress.window = window ? window : player->window();
        return windows.pressKey(keyPress);
    }

    // A key that gives one character; letters are their key whatever the case.
    bool type(const QString& text, Qt::KeyboardModifiers modifiers = {})
    {
        const QChar c = text.isEmpty() ? QChar() : text.front();
        return press(c.isLetter() ? Qt::Key_A + (c.toLower().unicode() - u'a') : c.unicode(),
                     modifiers, text);
    }

    int stops() const { return static_cast<int>(f.api->commands.count({"stop"})); }
};

} // namespace testing

QObject* makeChromeTest();
QObject* makeKeysTest();

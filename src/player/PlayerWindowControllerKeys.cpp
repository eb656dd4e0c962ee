/*
 * Turns key presses in the player window into playback, window and panel actions. The installed
 * monitor hands presses for the adopted window to handleKey, which settles modifiers and named
 * keys first and leaves the rest to handleCharacter, where the typed character decides and letter
 * case can matter. Both answer whether the key was used; a used key brings up the controls and
 * restarts their hide delay, an unused one is left to the rest of the application. Volume, speed,
 * delay and track changes also report their result in a toast.
 */
#include "PlayerWindowController.h"

#include "Formatters.h"
#include "MpvEngine.h"
#include "PlaybackModel.h"
#include "PlayerOverlayView.h"

#include <cmath>

namespace {

// In the model's volume units: from 50, one press up asks for 55.
constexpr double volumeStep = 5;
// Seconds: one press moves a delay by 50 milliseconds.
constexpr double delayStep = 0.05;

// Rounds to a whole number, so 54.6 reads "Volume 55%"; the last percent sign in the pattern is
// literal.
QString volumeText(double volume)
{
    return QStringLiteral("Volume %1%").arg(std::lround(volume));
}

} // namespace

void PlayerWindowController::installKeyMonitor()
{
    // Released first, because a plain assignment would register the new monitor while the old one
    // was still held.
    m_keyMonitor.reset();
    m_keyMonitor = m_windows.monitorKeyPresses(this, [this](const WindowSystem::KeyPress& press) {
        // Keys of every other window (library, settings, dialogs) pass untouched.
        return m_window && press.window.data() == m_window.data() && handleKey(press);
    });
}

bool PlayerWindowController::handleKey(const WindowSystem::KeyPress& press)
{
    // An open menu gets every key before the map does; Qt delivers it there when it passes.
    if (m_overlay && m_overlay->hasOpenMenu()) {
        return false;
    }
    const Qt::KeyboardModifiers modifiers = press.modifiers;
    const bool option = modifiers.testFlag(Qt::AltModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    MpvEngine& engine = m_playback.engine();

    // Gathers the many early returns into one result, so that the controls are woken in a single
    // place below.
    const auto act = [&]() -> bool {
        // An exact match: Ctrl+Shift+Right is not "next file" but falls to the test below and
        // passes through.
        if (modifiers == Qt::ControlModifier) {
            switch (press.key) {
            case Qt::Key_Left:
                engine.command({QStringLiteral("playlist-prev")});
                return true;
            case Qt::Key_Right:
                engine.command({QStringLiteral("playlist-next")});
                return true;
            case Qt::Key_Down:
                adjustVolume(-volumeStep);
                return true;
            case Qt::Key_Up:
                adjustVolume(volumeStep);
                return true;
            default:
                if (press.text == u"w") {
                    close();
                    return true;
                }
                // The application's own shortcuts, Ctrl+O and Ctrl+Q among them.
                return false;
            }
        }
        if (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) {
            return false;
        }
        switch (press.key) {
        case Qt::Key_Space:
            m_playback.togglePlayback();
            return true;
        case Qt::Key_Escape:
            // Each press undoes one layer: with a panel open in full screen, the first closes the
            // panel, the second leaves full screen and the third closes the player.
            if (m_chrome.panel() != PlayerPanel::None) {
                m_chrome.setPanel(PlayerPanel::None);
            } else if (m_window && m_windows.isFullScreen(m_window)) {
                engine.setProperty(QStringLiteral("fullscreen"), QStringLiteral("no"));
            } else {
                close();
            }
            return true;
        case Qt::Key_Left:
            // Alt is tested before Shift, so with both held the jump is 60, not 3.
            m_playback.seekBy(option ? -60 : shift ? -3 : -10);
            return true;
        case Qt::Key_Right:
            m_playback.seekBy(option ? 60 : shift ? 3 : 10);
            return true;
        case Qt::Key_Down:
            adjustVolume(-volumeStep);
            return true;
        case Qt::Key_Up:
            adjustVolume(volumeStep);
            return true;
        default:
            // Shift is let through, since it tells "N" from "n" and may be needed to type "?".
            return !option && handleCharacter(press.text);
        }
    };
    if (!act()) {
        return false;
    }
    // showChrome() returns early when the controls are already visible, so the delay is restarted
    // separately; repeated keys thus keep them up.
    showChrome();
    scheduleChromeHide();
    return true;
}

bool PlayerWindowController::handleCharacter(const QString& characters)
{
    // Keys that type nothing give an empty text, for which front() would be invalid.
    if (characters.size() != 1) {
        return false;
    }
    MpvEngine& engine = m_playback.engine();
    switch (characters.front().unicode()) {
    case u'f':
    case u'F':
        toggleFullscreen();
        return true;
    case u'i':
    case u'I':
        // The refresh timer follows by itself: subscribe() watches this flag and calls
        // setInfoRefresh().
        m_chrome.setShowsInfo(!m_chrome.showsInfo());
        return true;
    case u'?':
    case u'/':
        m_chrome.toggle(PlayerPanel::Shortcuts);
        return true;
    case u'c':
    case u'C':
        if (m_playback.chapters().isEmpty()) {
            showToast(QStringLiteral("No chapters"));
        } else {
            m_chrome.toggle(PlayerPanel::Chapters);
        }
        return true;
    case u'q':
    case u'Q':
        m_chrome.toggle(PlayerPanel::Queue);
        return true;
    case u'o':
    case u'O':
        m_playback.presentOpenPanel();
        return true;
    case u'u':
    case u'U':
        m_chrome.toggle(PlayerPanel::Tracks);
        return true;
    case u's':
    case u'S':
        close();
        return true;
    case u'm':
    case u'M':
        m_playback.setMuted(!m_playback.isMuted());
        // Read after the change, so unmuting shows the volume that is back in force.
        showToast(m_playback.isMuted() ? QStringLiteral("Muted") : volumeText(m_playback.volume()));
        return true;
    // Lower case moves through the playlist, upper case through the chapters of the playing file.
    case u'n':
        engine.command({QStringLiteral("playlist-next")});
        return true;
    case u'p':
        engine.command({QStringLiteral("playlist-prev")});
        return true;
    case u'N':
    case u'P': {
        const bool next = characters == u"N";
        const std::optional<Chapter> chapter = m_playback.stepChapter(next ? 1 : -1);
        showToast(chapter ? QStringLiteral("Chapter: ") + chapter->title
                  : next  ? QStringLiteral("No next chapter")
                          : QStringLiteral("No previous chapter"));
        return true;
    }
    case u']':
        showToast(QStringLiteral("Speed ") + formatSpeed(m_playback.stepSpeed(1)));
        return true;
    case u'[':
        showToast(QStringLiteral("Speed ") + formatSpeed(m_playback.stepSpeed(-1)));
        return true;
    case u'=':
        m_playback.resetSpeed();
        showToast(QStringLiteral("Speed ") + formatSpeed(1.0));
        return true;
    case u'e':
        engine.command({QStringLiteral("frame-step")});
        return true;
    case u'E':
        engine.command({QStringLiteral("frame-back-step")});
        return true;
    case u'l':
    case u'L':
        m_playback.toggleLoop();
        showToast(m_playback.isLooping() ? QStringLiteral("Loop on") : QStringLiteral("Loop off"));
        return true;
    case u't':
    case u'T':
        showToast(formatClock(m_playback.elapsed()) + QStringLiteral(" / ") +
                  formatClock(m_playback.duration()));
        return true;
    case u'v':
    case u'V':
        showToast(m_playback.cycleSubtitle());
        return true;
    case u'b':
    case u'B':
        showToast(m_playback.cycleAudio());
        return true;
    case u'g':
    case u'G':
    case u'h':
    case u'H': {
        // From a delay of 0.10, "h" gives 0.15 and "g" gives 0.05.
        const bool later = characters.compare(u"h", Qt::CaseInsensitive) == 0;
        m_playback.setSubtitleDelay(m_playback.subtitleDelay() + (later ? delayStep : -delayStep));
        showToast(QStringLiteral("Subtitle delay ") + formatDelay(m_playback.subtitleDelay()));
        return true;
    }
    case u'j':
    case u'J':
    case u'k':
    case u'K': {
        // Same scheme for audio: "k" adds a step, "j" takes one away.
        const bool later = characters.compare(u"k", Qt::CaseInsensitive) == 0;
        m_playback.setAudioDelay(m_playback.audioDelay() + (later ? delayStep : -delayStep));
        showToast(QStringLiteral("Audio delay ") + formatDelay(m_playback.audioDelay()));
        return true;
    }
    default:
        return false;
    }
}

void PlayerWindowController::adjustVolume(double step)
{
    // No range check here; the toast reads the volume back from the model rather than showing the
    // requested sum.
    m_playback.setVolume(m_playback.volume() + step);
    showToast(volumeText(m_playback.volume()));
}

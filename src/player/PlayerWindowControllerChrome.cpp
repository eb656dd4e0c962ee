#include "PlayerWindowController.h"

#include "Formatters.h"
#include "MpvEngine.h"
#include "PlaybackModel.h"
#include "PlayerOverlayView.h"
#include "PlayerSettings.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>

namespace {

// Smaller changes of the subtitle lift are left alone, so layout passes during an animation
// do not flood the engine.
constexpr double subtitleLiftThreshold = 0.25;
// Percent of the picture's height; above this subtitles would climb into its middle.
constexpr double maximumSubtitleLift = 45;
// Points between the top of the control bar and the subtitles.
constexpr double subtitleLiftMargin = 10;

// Hands `act` the current value at once, and every later value that differs from the last
// one handed on.
template <typename Source, typename Signal, typename Read, typename Act>
void follow(QObject* context, Source* source, Signal changed, Read read, Act act)
{
    using Value = std::decay_t<decltype(read())>;
    auto last = std::make_shared<Value>(read());
    act(*last);
    QObject::connect(source, changed, context, [last, read, act] {
        Value value = read();
        if (value == *last) {
            return;
        }
        *last = value;
        act(value);
    });
}

} // namespace

void PlayerWindowController::subscribe()
{
    follow(
        this, &m_playback, &PlaybackModel::isPausedChanged,
        [this] { return m_playback.isPaused(); },
        [this](bool paused) {
            if (!m_window) {
                return;
            }
            if (paused) {
                showChrome();
            } else {
                scheduleChromeHide();
            }
        });
    follow(
        this, &m_chrome, &PlayerChrome::showsInfoChanged, [this] { return m_chrome.showsInfo(); },
        [this](bool shows) { setInfoRefresh(shows); });
    follow(
        this, &m_chrome, &PlayerChrome::panelChanged, [this] { return m_chrome.panel(); },
        [this](PlayerPanel::Kind panel) {
            if (!m_window) {
                return;
            }
            if (panel == PlayerPanel::None) {
                scheduleChromeHide();
            } else {
                showChrome();
            }
        });
    PlayerSettings& settings = m_playback.settings();
    follow(
        this, &settings, &PlayerSettings::autoHideDelayChanged,
        [&settings] { return settings.autoHideDelay(); },
        [this](double) {
            if (!m_window) {
                return;
            }
            // Re-armed after whatever else reacts to the change has run.
            m_windows.callLater(0, this, [this] {
                if (m_window) {
                    scheduleChromeHide();
                }
            });
        });
    connect(&m_playback, &PlaybackModel::resumed, this, [this](double position) {
        showToast(QStringLiteral("Resumed at ") + formatClock(position));
    });
}

void PlayerWindowController::showChrome()
{
    if (m_chromeVisible) {
        return;
    }
    m_chromeVisible = true;
    // Shown or hidden on purpose, the controls wait for no picture.
    m_chromeRelease.clear();
    if (m_overlay) {
        m_overlay->setChromeVisible(true, true);
    }
    updateSubtitleLift();
}

void PlayerWindowController::scheduleChromeHide()
{
    m_hideTimer.reset();
    const double delay = m_playback.settings().autoHideDelay();
    // Not greater than 0 is the "Never" choice: the controls stay until hidden by a click.
    if (!(delay > 0)) {
        return;
    }
    m_hideTimer = m_windows.startTimer(delay, WindowSystem::Repeat::once, this, [this] {
        // Controls hidden meanwhile, by a click, have nothing left to wait for: a paused
        // picture would otherwise wake the program at each delay. The pointer is asked for
        // last, as asking costs a round trip to the display server.
        if (!m_chromeVisible) {
            return;
        }
        if (m_playback.isPaused() || m_playback.isScrubbing() ||
            m_chrome.panel() != PlayerPanel::None ||
            (m_overlay && m_overlay->isMouseInsideChrome())) {
            scheduleChromeHide();
        } else {
            hideChrome();
        }
    });
}

void PlayerWindowController::hideChrome()
{
    if (!m_chromeVisible || !m_window ||
        !(m_windows.isKey(m_window) || m_windows.isFullScreen(m_window))) {
        return;
    }
    m_chromeVisible = false;
    m_chromeRelease.clear();
    if (m_overlay) {
        m_overlay->setChromeVisible(false, true);
    }
    updateSubtitleLift();
    m_windows.hideCursorUntilMoved();
}

void PlayerWindowController::toggleChrome()
{
    if (!m_chromeVisible) {
        showChrome();
        scheduleChromeHide();
    } else {
        hideChrome();
    }
}

void PlayerWindowController::showToast(const QString& text)
{
    m_chrome.setToast(text);
    m_toastTimer = m_windows.startTimer(toastSeconds, WindowSystem::Repeat::once, this,
                                        [this] { m_chrome.setToast(QString()); });
}

void PlayerWindowController::setInfoRefresh(bool refresh)
{
    m_infoTimer.reset();
    if (!refresh) {
        return;
    }
    updateDisplay(m_window);
    m_infoTimer = m_windows.startTimer(infoRefreshSeconds, WindowSystem::Repeat::repeating, this,
                                       [this] { updateDisplay(m_window); });
}

void PlayerWindowController::updateSubtitleLift()
{
    double lift = 0;
    if (m_overlay && m_chromeVisible && m_overlay->height() > 0) {
        lift =
            (m_overlay->controlsTopFromBottom() + subtitleLiftMargin) / m_overlay->height() * 100;
        lift = std::min(lift, maximumSubtitleLift);
    }
    setSubtitleLift(lift);
}

void PlayerWindowController::setSubtitleLift(double lift)
{
    if (std::abs(lift - m_playback.subtitleLift) <= subtitleLiftThreshold) {
        return;
    }
    m_playback.subtitleLift = lift;
    m_playback.engine().setProperty(QStringLiteral("sub-pos"), subtitlePositionText(100 - lift));
}

QString PlayerWindowController::subtitlePositionText(double position)
{
    // libmpv before 0.38 takes only whole percentages and refuses anything else.
    static const bool takesFractions = MpvEngine::clientApiAtLeast(2, 3);
    return takesFractions ? QString::asprintf("%.2f", position)
                          : QString::number(std::lround(position));
}

void PlayerWindowController::handleDroppedFiles(const QList<QUrl>& files)
{
    QList<QUrl> subtitles;
    QList<QUrl> videos;
    for (const QUrl& file : files) {
        const QString extension = QFileInfo(file.path()).suffix().toLower();
        (PlaybackModel::subtitleExtensions.contains(extension) ? subtitles : videos) << file;
    }
    if (subtitles.isEmpty()) {
        m_playback.enqueue(videos);
        if (videos.size() == 1) {
            showToast(QStringLiteral("Added to queue"));
        } else if (videos.size() > 1) {
            showToast(QStringLiteral("Added %1 videos to queue").arg(videos.size()));
        }
        return;
    }
    for (const QUrl& subtitle : std::as_const(subtitles)) {
        m_playback.engine().command(
            {QStringLiteral("sub-add"), subtitle.toLocalFile(), QStringLiteral("select")});
    }
    m_playback.enqueue(videos);
    showToast(QStringLiteral("Subtitles: ") +
              QFileInfo(subtitles.first().path()).completeBaseName());
}

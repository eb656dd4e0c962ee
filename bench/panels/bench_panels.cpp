// The panels over a paused video: how long a panel takes from the key that opens it to its
// first frame on screen, and what the process spends while it stays open and nothing changes.
// The engine plays a generated clip with its video and audio output off; the overlay is laid
// over a plain window, as in the player. Run under a display (tests/support/with-xvfb.sh).
//
// Usage: bench_panels CLIP [--seconds N] [--opens N]
#include "DefaultsStore.h"
#include "MpvEngine.h"
#include "PlaybackModel.h"
#include "PlayerChrome.h"
#include "PlayerOverlayView.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the event loop until the condition holds or the time is up.
bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < timeoutMs) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return condition();
}

void idle(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Panel {
    const char* name;
    PlayerPanel::Kind kind;
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: bench_panels CLIP [--seconds N] [--opens N]\n");
        return 2;
    }
    const auto option = [&](const char* name, int fallback) {
        const qsizetype at = arguments.indexOf(QString::fromLatin1(name));
        return at > 0 && at + 1 < arguments.size() ? arguments[at + 1].toInt() : fallback;
    };
    const int seconds = option("--seconds", 5);
    const int opens = option("--opens", 10);

    QTemporaryDir home;
    DefaultsStore defaults(home.filePath(QStringLiteral("Brontel.json")));
    PlaybackModel model({.defaults = &defaults, .diagnosticsDirectory = home.path()});
    model.engine().setProperty(QStringLiteral("vo"), QStringLiteral("null"));
    model.engine().setProperty(QStringLiteral("ao"), QStringLiteral("null"));

    PlayerChrome chrome;
    QQuickWindow window;
    window.setColor(Qt::black);
    window.setGeometry(300, 200, 1200, 760);
    // The pointer rests outside, so that nothing under it is hovered.
    QCursor::setPos(5, 5);
    auto* overlay = new PlayerOverlayView(
        model, chrome, [] {}, [] {}, window.contentItem());
    Q_UNUSED(overlay);
    int frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&frames] { ++frames; });
    window.show();

    model.open(QUrl::fromLocalFile(arguments[1]));
    if (!waitFor([&] { return model.isLoaded() && model.status() == u"Playing"; }, 20000)) {
        std::fprintf(stderr, "the clip did not play\n");
        return 1;
    }
    model.togglePlayback();
    waitFor([&] { return model.isPaused(); }, 10000);
    // The engine's reports after the pause, and the chrome's fades, settle first.
    idle(3000);

    int status = 0;
    std::printf("%-9s %10s %10s %10s %12s %8s\n", "panel", "first ms", "open ms", "max ms",
                "CPU-s/5 s", "frames");
    // No panel first and last: what the paused player costs without one, for comparison.
    for (const Panel& panel :
         {Panel{"none", PlayerPanel::None}, Panel{"tracks", PlayerPanel::Tracks},
          Panel{"chapters", PlayerPanel::Chapters}, Panel{"queue", PlayerPanel::Queue},
          Panel{"shortcuts", PlayerPanel::Shortcuts}, Panel{"none", PlayerPanel::None}}) {
        std::vector<double> times;
        for (int i = 0; i < (panel.kind == PlayerPanel::None ? 1 : opens); ++i) {
            chrome.setPanel(PlayerPanel::None);
            idle(150);
            const int before = frames;
            QElapsedTimer clock;
            clock.start();
            chrome.setPanel(panel.kind);
            // Shown once a frame with the panel in it is on screen.
            waitFor([&] { return frames > before || panel.kind == PlayerPanel::None; }, 5000);
            times.push_back(clock.nsecsElapsed() / 1e6);
        }
        // The first open builds the panel.
        const double first = times.front();
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2];

        idle(600);
        const int before = frames;
        const double cpu = cpuSeconds();
        idle(seconds * 1000);
        const double spent = (cpuSeconds() - cpu) * 5.0 / seconds;
        const int drawn = frames - before;
        std::printf("%-9s %10.1f %10.1f %10.1f %12.4f %8d\n", panel.name, first, median,
                    times.back(), spent, drawn);
        if (panel.kind != PlayerPanel::None && (first >= 100 || median >= 100 || spent >= 0.02)) {
            status = 1;
        }
    }
    chrome.setPanel(PlayerPanel::None);

    bool done = false;
    model.engine().terminate([&done] { done = true; });
    waitFor([&] { return done; }, 10000);
    std::printf(status ? "over the goals (open < 100 ms, < 0.02 CPU-s per 5 s)\n"
                       : "within the goals (open < 100 ms, < 0.02 CPU-s per 5 s)\n");
    return status;
}

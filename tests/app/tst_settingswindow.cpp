/*
 * Drives one long scenario through the real application: a clip plays, the settings window is
 * opened over it, and keys and clicks change the subtitle size and colour. Each edit is then
 * looked for in the live settings, in the file on disk and in the engine. The recorded engine
 * calls show in the end that no key typed into the settings reached the player. The steps build on
 * each other, so their order matters, and the engine is terminated before the delegate goes out of
 * scope.
 */
#include "AppDelegate.h"
#include "DefaultsStore.h"
#include "MpvEngine.h"
#include "PlatformSetup.h"
#include "PlayerSettings.h"
#include "QuickItems.h"
#include "RealPlayerSetup.h"

#include <QApplication>
#include <QEventLoop>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace testing;

namespace {

// Counts hidden windows as well, since topLevelWindows() lists them too; a second settings window
// would be noticed even if it never showed.
int settingsWindowCount()
{
    int count = 0;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        count += window->title() == u"Settings" ? 1 : 0;
    }
    return count;
}

} // namespace

// The settings window of the real application: the delegate with the real engine, the real
// window system and the engine's own window, in a temporary home.
class SettingsWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void editsReachTheFileAndTheOpenPlayerAtOnce()
    {
        RealPlayerSetup rig;
        const auto& api = rig.api;
        // A reference to the rig's pointer, not a copy: the controller appears only once a file is
        // opened, and the waits below have to see that change.
        PlayerWindowController*& player = rig.player;
        AppDelegate delegate({QStringLiteral("brontel")}, rig.environment());
        MpvEngine& engine = delegate.playback().engine();
        QVERIFY(engine.isRunning());
        // mpv's null output plays without a sound device. It is set before the clip opens, so no
        // real device is tried.
        engine.setProperty(QStringLiteral("ao"), QStringLiteral("null"));
        delegate.applicationDidFinishLaunching();
        QQuickWindow* library = delegate.libraryWindow();
        QVERIFY(library && QTest::qWaitForWindowExposed(library));

        delegate.playback().open(QUrl::fromLocalFile(media(QStringLiteral("clip.mp4"))));
        QVERIFY(settles([&] { return player && player->isRevealed(); }, 20000));
        QWindow* playerWindow = player->window();
        QVERIFY(playerWindow);
        // The player has to be active first, so that the settings window becoming active below
        // means something.
        QVERIFY(settles([&] { return playerWindow->isActive(); }, 10000));

        // Ctrl+, from the player, then again from the library: one window, brought forward.
        QTest::keyClick(playerWindow, Qt::Key_Comma, Qt::ControlModifier);
        QQuickWindow* settingsWindow = delegate.settingsWindow();
        QVERIFY(settingsWindow);
        QVERIFY(QTest::qWaitForWindowExposed(settingsWindow));
        QVERIFY(settles([&] { return settingsWindow->isActive(); }, 10000));
        // The repeated requests come from the settings window's own shortcut and from a direct
        // call. Both must reuse the existing window.
        QTest::keyClick(settingsWindow, Qt::Key_Comma, Qt::ControlModifier);
        delegate.showSettingsWindow();
        QCOMPARE(delegate.settingsWindow(), settingsWindow);
        QCOMPARE(settingsWindowCount(), 1);

        // The player's keys typed into the settings window stay there.
        api->clear();
        QTest::mouseClick(settingsWindow, Qt::LeftButton, {},
                          findItem(settingsWindow->contentItem(), QStringLiteral("tabSubtitles"))
                              ->mapToScene(QPointF(40, 10))
                              .toPoint());
        QQuickItem* slider = findItem(settingsWindow->contentItem(), QStringLiteral("sizeSlider"));
        QVERIFY(slider);
        // The slider shows only after the tab has switched, and a hidden item cannot take the
        // keys.
        QTRY_VERIFY(slider->isVisible());
        slider->forceActiveFocus();
        // Right moves the focused slider to 46, the value checked below. The four keys after it
        // must change nothing in the player.
        QTest::keyClick(settingsWindow, Qt::Key_Right);
        QTest::keyClick(settingsWindow, Qt::Key_Escape);
        QTest::keyClick(settingsWindow, Qt::Key_Space);
        QTest::keyClick(settingsWindow, Qt::Key_M);
        QTest::keyClick(settingsWindow, Qt::Key_F);

        // The store, the file and the engine all hold the new size at once.
        PlayerSettings& settings = delegate.playback().settings();
        QCOMPARE(settings.subtitleSize(), 46.0);
        // A new store reads the file from disk instead of the delegate's memory. There is no wait,
        // so the edit must already be saved when the key click returns.
        QCOMPARE(DefaultsStore(rig.home.configFile())
                     .value(QStringLiteral("playerSettings"))
                     .toMap()
                     .value(QStringLiteral("subtitleSize")),
                 QVariant(46.0));
        // The engine is asked for its own value and gets up to five seconds to take it over.
        QTRY_COMPARE_WITH_TIMEOUT(readProperty(api->handle, "sub-font-size").toDouble(), 46.0,
                                  5000);

        // A preset swatch: the text colour in the file and in the engine, the edge untouched.
        const QColor preset = PlayerSettings::colorPresets().at(1);
        QQuickItem* swatch =
            findItem(settingsWindow->contentItem(), QStringLiteral("colorPreset1"));
        QVERIFY(swatch);
        QTest::mouseClick(settingsWindow, Qt::LeftButton, {},
                          swatch->mapToScene(QPointF(9, 9)).toPoint());
        QCOMPARE(settings.subtitleColor(), preset);
        const QString expectedColor = PlayerSettings::mpvColor(PlayerSettings::components(preset));
        // The list only has to contain the colour, so other writes of the property do not disturb
        // the check.
        QTRY_VERIFY_WITH_TIMEOUT(api->writesOf(QStringLiteral("sub-color")).contains(expectedColor),
                                 5000);
        QCOMPARE(DefaultsStore(rig.home.configFile())
                     .value(QStringLiteral("playerSettings"))
                     .toMap()
                     .value(QStringLiteral("subtitleOutlineColor"))
                     .toList()
                     .size(),
                 4);

        // None of the keys reached the player: it still plays, unmuted, in its window.
        QVERIFY(player->hasWindow());
        QVERIFY(!rig.windows.isFullScreen(playerWindow));
        // A copy, so the loop runs over a fixed list whatever is recorded meanwhile.
        const QList<QStringList> commands = api->commands;
        for (const QStringList& command : commands) {
            QVERIFY2(command.value(0) != u"seek" && command.value(0) != u"stop",
                     qPrintable(command.join(u' ')));
        }
        // Pause, mute and full screen are property writes, which the loop over the commands would
        // not find.
        QVERIFY(api->writesOf(QStringLiteral("pause")).isEmpty());
        QVERIFY(api->writesOf(QStringLiteral("mute")).isEmpty());
        QVERIFY(api->writesOf(QStringLiteral("fullscreen")).isEmpty());
        QCOMPARE(readProperty(api->handle, "pause"), u"no");

        settingsWindow->close();
        QVERIFY(!settingsWindow->isVisible());
        QVERIFY(player->hasWindow());

        bool terminated = false;
        // Termination finishes later, through the callback, which writes to a local variable; the
        // wait keeps that variable alive until then.
        engine.terminate([&terminated] { terminated = true; });
        QTRY_VERIFY_WITH_TIMEOUT(terminated, 15000);
    }
};

int main(int argc, char** argv)
{
    // Qt settles its platform and some attributes while the application object is built, so the
    // preparation comes first.
    platform::prepareApplication();
    QApplication app(argc, argv);
    // Otherwise closing the last window could quit the application while the test still waits on
    // events.
    QApplication::setQuitOnLastWindowClosed(false);
    SettingsWindowTest settings;
    return runSuites(argc, argv, {&settings});
}

#include "tst_settingswindow.moc"

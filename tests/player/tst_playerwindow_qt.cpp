#include "MpvEngine.h"
#include "PlatformSetup.h"
#include "PlayerOverlayView.h"
#include "RealPlayerSetup.h"
#include "VideoSurfaceItem.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>

using namespace testing;

namespace {

} // namespace

// The controller on the real window system: the engine's own window, created by the platform
// layer for the real libmpv, from its first ordering to its removal after "stop".
class PlayerWindowQtTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void adoptsRevealsAndClosesTheEnginesWindow_data()
    {
        QTest::addColumn<bool>("overlayBuiltAhead");
        QTest::newRow("overlay built with the window") << false;
        QTest::newRow("overlay built while the file opens") << true;
    }

    void adoptsRevealsAndClosesTheEnginesWindow()
    {
        QFETCH(bool, overlayBuiltAhead);
        RealPlayerSetup rig;
        const auto& api = rig.api;
        PlayerWindowController*& player = rig.player;
        auto model = std::make_unique<PlaybackModel>(rig.environment());
        QVERIFY(model->engine().isRunning());
        QVERIFY2(!rig.host.rendererError(),
                 qPrintable(rig.host.rendererError().value_or(QString())));
        model->engine().setProperty(QStringLiteral("ao"), QStringLiteral("null"));

        QWindow library;
        library.setGeometry(40, 40, 400, 300);
        library.show();
        QVERIFY(QTest::qWaitForWindowExposed(&library));
        model->player().setLibraryWindow(&library);
        QVERIFY(player);

        // What the engine's window looks like when it first goes on screen, and whether any
        // of it showed before the reveal.
        std::optional<double> firstOpacity;
        bool shownEarly = false;
        // How many of the controls were drawn with the first picture: none, they follow it.
        std::atomic<int> chromeWithFirstPicture{-1};
        // And how it left: the host lets go of it right after libmpv tore its output down.
        std::optional<double> lastOpacity;
        bool stoppedFirst = false;
        QPointer<QQuickWindow> engineWindow;
        // Declared after what the observers write to, so they end before it does, even when
        // a failed check leaves the window to be destroyed on the way out.
        QObject probe;
        connect(&rig.host, &EngineWindowHost::windowChanged, &probe, [&] {
            if (!rig.host.window() && engineWindow) {
                lastOpacity = engineWindow->opacity();
                stoppedFirst = api->commands.contains(QStringList{QStringLiteral("stop")});
            }
            if (!rig.host.window() || engineWindow) {
                return;
            }
            engineWindow = rig.host.window();
            if (engineWindow->isVisible()) {
                firstOpacity = engineWindow->opacity();
            }
            connect(engineWindow, &QWindow::opacityChanged, &probe, [&](qreal opacity) {
                shownEarly = shownEarly || (opacity > 0 && !player->isRevealed());
            });
            // Read on the scene graph's thread while the window's items are synchronised.
            connect(
                EngineWindowHost::videoSurface(engineWindow), &VideoSurfaceItem::framePresented,
                &probe,
                [&] {
                    if (chromeWithFirstPicture >= 0 || !player->overlay()) {
                        return;
                    }
                    const QList<QQuickItem*> views = player->overlay()->chromeViews();
                    chromeWithFirstPicture = static_cast<int>(
                        std::count_if(views.begin(), views.end(),
                                      [](QQuickItem* view) { return view->isVisible(); }));
                },
                Qt::DirectConnection);
        });

        model->open(QUrl::fromLocalFile(media(QStringLiteral("clip.mp4"))));
        if (overlayBuiltAhead) {
            model->player().prepareForVideo();
        }
        QVERIFY(settles([&] { return engineWindow != nullptr; }, 15000));
        QVERIFY(firstOpacity);
        QCOMPARE(*firstOpacity, 0.0);
        QVERIFY(settles([&] { return player->window() == engineWindow; }, 5000));
        QCOMPARE(engineWindow->minimumSize(), QSize(520, 300));
        QVERIFY(engineWindow->flags().testFlag(Qt::FramelessWindowHint));

        QVERIFY(settles([&] { return player->isRevealed(); }, 10000));
        QVERIFY(settles([&] { return engineWindow->opacity() == 1.0; }, 5000));
        QVERIFY(!shownEarly);
        QVERIFY(settles([&] { return !library.isVisible(); }, 5000));
        QVERIFY(settles([&] { return chromeWithFirstPicture >= 0; }, 5000));
        QCOMPARE(chromeWithFirstPicture.load(), 0);
        const QList<QQuickItem*> chromeViews = player->overlay()->chromeViews();
        QVERIFY(settles(
            [&] {
                return std::all_of(chromeViews.begin(), chromeViews.end(), [](QQuickItem* view) {
                    return view->isVisible() && view->opacity() == 1.0;
                });
            },
            5000));

        // The controls lie over the video surface, and the window's keys reach the map: Shift
        // gives the upper case, Alt passes the key on.
        QVERIFY(player->overlay());
        const QList<QQuickItem*> layers = engineWindow->contentItem()->childItems();
        QVERIFY(layers.indexOf(player->overlay()) > 0);
        QCOMPARE(player->overlay()->size(), engineWindow->contentItem()->size());
        QCOMPARE(player->overlay()->controlsFrame().bottom(), player->overlay()->height() - 22);
        QTest::keyClick(engineWindow.data(), Qt::Key_I);
        QVERIFY(player->chrome().showsInfo());
        QTest::keyClick(engineWindow.data(), Qt::Key_N, Qt::ShiftModifier);
        QCOMPARE(player->chrome().toast(), QStringLiteral("No next chapter"));
        QTest::keyClick(engineWindow.data(), Qt::Key_I, Qt::AltModifier);
        QVERIFY(player->chrome().showsInfo());

        api->clear();
        player->close();
        QCOMPARE(api->writesOf(QStringLiteral("pause")), QStringList{QStringLiteral("yes")});
        QVERIFY(library.isVisible());
        QVERIFY(settles([&] { return !engineWindow; }, 10000));
        QVERIFY(stoppedFirst);
        QVERIFY(lastOpacity);
        QCOMPARE(*lastOpacity, 0.0);
        QVERIFY(!player->hasWindow());
        QVERIFY(settles([&] { return library.opacity() == 1.0; }, 5000));

        bool terminated = false;
        model->engine().terminate([&terminated] { terminated = true; });
        QTRY_VERIFY_WITH_TIMEOUT(terminated, 15000);
        model.reset();
    }

    // With the speed menu open the keys are the menu's: arrows move in it, Return chooses and
    // Escape closes only the menu, where they would otherwise change the volume or close the
    // player.
    void theSpeedMenuTakesTheKeys()
    {
        RealPlayerSetup rig;
        const auto& api = rig.api;
        PlayerWindowController*& player = rig.player;
        auto model = std::make_unique<PlaybackModel>(rig.environment());
        model->engine().setProperty(QStringLiteral("ao"), QStringLiteral("null"));
        QWindow library;
        library.setGeometry(40, 40, 400, 300);
        library.show();
        QVERIFY(QTest::qWaitForWindowExposed(&library));
        model->player().setLibraryWindow(&library);

        model->open(QUrl::fromLocalFile(media(QStringLiteral("clip.mp4"))));
        QVERIFY(settles([&] { return player->window() && player->isRevealed(); }, 20000));
        QPointer<QQuickWindow> engineWindow = rig.host.window();
        QVERIFY(engineWindow);
        QVERIFY(settles([&] { return engineWindow->isActive(); }, 10000));
        model->togglePlayback();
        QVERIFY(settles([&] { return model->isPaused(); }, 10000));

        QQuickItem* bar = player->overlay()->view(PlayerOverlayView::View::controlBar);
        auto* speed = bar->findChild<QQuickItem*>(QStringLiteral("speed"));
        QVERIFY(speed);
        // Clicked once it is on screen, as a user would: the controls follow the first picture.
        QVERIFY(settles([&] { return speed->isVisible(); }, 10000));
        // The menu is made as it first opens.
        QObject* menu = nullptr;
        const auto openMenu = [&] {
            const QPointF at = speed->mapToScene(QPointF(speed->width() / 2, speed->height() / 2));
            QTest::mouseClick(engineWindow.data(), Qt::LeftButton, {}, at.toPoint());
            return settles(
                [&] {
                    menu = speed->property("menu").value<QObject*>();
                    return menu && menu->property("opened").toBool();
                },
                5000);
        };
        QVERIFY(openMenu());
        QVERIFY(player->overlay()->hasOpenMenu());

        api->clear();
        QTest::keyClick(engineWindow.data(), Qt::Key_Down);
        QTest::keyClick(engineWindow.data(), Qt::Key_Down);
        QCOMPARE(model->volume(), 100.0);
        QVERIFY(api->commands.isEmpty());
        QCOMPARE(menu->property("currentIndex").toInt(), 1);
        QTest::keyClick(engineWindow.data(), Qt::Key_Return);
        QVERIFY(settles([&] { return !menu->property("visible").toBool(); }, 5000));
        QCOMPARE(api->writesOf(QStringLiteral("speed")), QStringList{"0.5"});
        QVERIFY(settles([&] { return model->speed() == 0.5; }, 5000));

        QVERIFY(openMenu());
        QTest::keyClick(engineWindow.data(), Qt::Key_Space);
        QTest::keyClick(engineWindow.data(), Qt::Key_Escape);
        QVERIFY(settles([&] { return !menu->property("visible").toBool(); }, 5000));
        QVERIFY(!api->commands.contains(QStringList{QStringLiteral("stop")}));
        QVERIFY(model->isPaused());
        QVERIFY(player->hasWindow());

        // Once the menu is closed, the keys are the player's again.
        QTest::keyClick(engineWindow.data(), Qt::Key_Down);
        QCOMPARE(model->volume(), 95.0);
        QTest::keyClick(engineWindow.data(), Qt::Key_Escape);
        QCOMPARE(api->writesOf(QStringLiteral("pause")), QStringList{"yes"});
        QVERIFY(settles([&] { return !engineWindow; }, 10000));

        bool terminated = false;
        model->engine().terminate([&terminated] { terminated = true; });
        QTRY_VERIFY_WITH_TIMEOUT(terminated, 15000);
        model.reset();
    }
};

QObject* makeQtWindowSystemTest();

int main(int argc, char** argv)
{
    platform::prepareApplication();
    QGuiApplication app(argc, argv);
    std::unique_ptr<QObject> windowSystem(makeQtWindowSystemTest());
    PlayerWindowQtTest player;
    return runSuites(argc, argv, {windowSystem.get(), &player});
}

#include "tst_playerwindow_qt.moc"

/*
 * Drives the settings window and its subtitle controls with simulated clicks and key presses, then
 * compares the live settings object, the file kept in a temporary home, and the properties of the
 * items on screen. Each view test builds its own ViewFixture, so no values carry over from one to
 * the next. Effects of a click or key are awaited with the QTRY macros, while changes made
 * directly on the settings object are checked at once, which needs bindings that update
 * synchronously. A separate suite checks which installed face stands behind each offered font
 * family. The font configuration has to be chosen before the application object exists, so main
 * does that first and then runs the three suites in one process.
 */
#include "DefaultsStore.h"
#include "PanelsModule.h"
#include "PlayerSettings.h"
#include "QuickItems.h"
#include "SettingsModule.h"
#include "SubtitleFonts.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace testing;

namespace {

// A view of the settings module on a store in a temporary home: the settings window itself, or
// a part of it in a plain window.
struct ViewFixture {
    // Members are built from top to bottom and destroyed in reverse, and each relies on those
    // above it: the store on the home's file, the settings on the store, the QML objects on the
    // engine and the settings. Reordering them would leave a later member using one already gone.
    TestHome home;
    DefaultsStore defaults{home.configFile()};
    PlayerSettings settings{defaults};
    QQmlEngine qml;
    // Filled only when the QML type is an item and not a window, since an item needs some window
    // to be drawn and clicked in.
    std::unique_ptr<QQuickWindow> ownWindow;
    // Owns the created QML object of either kind; window and view only point at it, at its content
    // item or at ownWindow.
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;
    QQuickItem* view = nullptr;

    // Takes the name of a QML type and compiles a two-line document around it, so "SettingsWindow"
    // becomes an import line followed by "SettingsWindow {}". Failures end the run through qFatal,
    // because a QVERIFY in a constructor would merely return and hand the test a half-built
    // fixture.
    explicit ViewFixture(const char* type)
    {
        prepareSettingsQml(qml);
        preparePanelsQml(qml);
        QQmlComponent component(&qml);
        component.setData("import Brontel.Settings\n" + QByteArray(type) + " {}\n", QUrl());
        if (!component.isReady()) {
            qFatal("%s", qPrintable(component.errorString()));
        }
        // The settings are handed over as an initial property, set before creation completes, so
        // bindings find them on their first evaluation.
        root.reset(component.createWithInitialProperties(
            {{QStringLiteral("settings"), QVariant::fromValue(&settings)}}));
        if (!root) {
            qFatal("%s", qPrintable(component.errorString()));
        }
        window = qobject_cast<QQuickWindow*>(root.get());
        if (window) {
            view = window->contentItem();
        } else {
            ownWindow = std::make_unique<QQuickWindow>();
            window = ownWindow.get();
            view = qobject_cast<QQuickItem*>(root.get());
            window->setColor(QColor(0x1c, 0x1c, 0x1e));
            // This sets the visual parent only, which puts the item in the window's scene; root
            // still owns the item.
            view->setParentItem(window->contentItem());
            view->setPosition(QPointF(20, 20));
            // The extra 40 is the margin of 20 on both sides. An implicit width of 600 gives a
            // window 640 wide, while 500 gives 540 and so falls back to the minimum of 560.
            window->resize(std::max(560, int(view->implicitWidth()) + 40),
                           std::max(480, int(view->implicitHeight()) + 40));
        }
        window->show();
        // Simulated clicks and grabbed pictures depend on a window that is really on screen, so no
        // test starts before that.
        if (!QTest::qWaitForWindowExposed(window)) {
            qFatal("the window was not shown");
        }
    }

    // The QML object goes first, while its window, the engine and the settings its bindings read
    // still exist.
    ~ViewFixture()
    {
        root.reset();
        ownWindow.reset();
    }

    // Searches from the content item of whichever window is in use, so the same names work for a
    // whole settings window and for a single part. Returns null after a warning when nothing has
    // that name.
    QQuickItem* item(const QString& name) const
    {
        QQuickItem* found = findItem(window->contentItem(), name);
        if (!found) {
            qWarning() << "no item" << name;
        }
        return found;
    }

    // A click in the item at a fraction of its width, vertically centred.
    void click(const QString& name, double across = 0.5)
    {
        QQuickItem* target = item(name);
        QVERIFY(target);
        // An item on a tab that was just opened may not be laid out yet, and a width of 0 would
        // put every fraction at the left edge.
        QTRY_VERIFY(target->isVisible() && target->width() > 0);
        const QPointF local(target->width() * across, target->height() / 2);
        // The point is converted from the item's coordinates to the scene's and rounded to whole
        // pixels: in an item 200 wide, 0.51 means 102 from its left side.
        QTest::mouseClick(window, Qt::LeftButton, {}, target->mapToScene(local).toPoint());
    }

    QStringList storedKeys() const
    {
        return DefaultsStore(home.configFile())
            .value(QStringLiteral("playerSettings"))
            .toMap()
            .keys();
    }

    // Opens a second store on the same file, so the answer comes from what was written there and
    // not from the fixture's own store. A missing key reads as 0.
    double storedDouble(const char* key) const
    {
        return DefaultsStore(home.configFile())
            .value(QStringLiteral("playerSettings"))
            .toMap()
            .value(QString::fromLatin1(key))
            .toDouble();
    }

    // Saves a picture of the whole window for a person to look at; nothing here compares it.
    void grab(const QString& name) { window->grabWindow().save(artifact(name)); }
};

} // namespace

// Most of these tests show the subtitle controls alone in a plain window; the one for the colour
// dialog opens the whole settings window.
class SubtitleStyleControlsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sizeSliderStoresEvenSizesInItsRange_data()
    {
        QTest::addColumn<double>("across");
        QTest::addColumn<double>("stored");
        QTest::newRow("left end") << 0.0 << 24.0;
        // A click at the full width would land just outside the item, hence 0.995. Taken linearly
        // over 24 to 80 it means 79.72, which the even steps turn into 80.
        QTest::newRow("right end") << 0.995 << 80.0;
        // Linearly this is 24 + 0.51 * 56 = 52.56, and the nearest even size is 52.
        QTest::newRow("near the middle") << 0.51 << 52.0;
    }
    void sizeSliderStoresEvenSizesInItsRange()
    {
        QFETCH(double, across);
        QFETCH(double, stored);
        ViewFixture f("SubtitleStyleControls");
        f.click(QStringLiteral("sizeSlider"), across);
        QTRY_COMPARE(f.settings.subtitleSize(), stored);
        // Read without waiting: the value has to be in the file by the time the settings object
        // reports it.
        QCOMPARE(f.storedDouble("subtitleSize"), stored);
        QCOMPARE(f.item(QStringLiteral("sizeLabel"))->property("text").toString(),
                 QString::number(int(stored)));
    }

    void sizeLabelDropsTheFraction()
    {
        ViewFixture f("SubtitleStyleControls");
        // The slider yields even sizes, so a fraction has to be set directly. Rounding would show
        // 46 here, cutting off shows 45.
        f.settings.setSubtitleSize(45.9);
        QCOMPARE(f.item(QStringLiteral("sizeLabel"))->property("text").toString(), u"45");
    }

    void boxHidesTheEdgeColorAndOthersShowItAgain()
    {
        ViewFixture f("SubtitleStyleControls");
        // Differs from the default black, so the last check can tell a kept colour from a restored
        // default.
        const QColor edge(255, 0, 128);
        f.settings.setSubtitleOutlineColor(edge);
        // The pointer is used through both style changes, so the well must be hidden and shown
        // again, not destroyed and recreated.
        QQuickItem* well = f.item(QStringLiteral("edgeColor"));
        QVERIFY(well->isVisible());

        f.click(QStringLiteral("edgeStyleBox"));
        QTRY_COMPARE(f.settings.subtitleBorderStyle(), SubtitleBorderStyle::box);
        QVERIFY(!well->isVisible());
        QVERIFY(f.item(QStringLiteral("edgeStyleBox"))->property("checked").toBool());

        f.click(QStringLiteral("edgeStyleShadow"));
        QTRY_COMPARE(f.settings.subtitleBorderStyle(), SubtitleBorderStyle::shadow);
        QVERIFY(well->isVisible());
        QCOMPARE(well->property("color").value<QColor>(), edge);
        QVERIFY(!f.item(QStringLiteral("edgeStyleBox"))->property("checked").toBool());
    }

    void swatchesSetOnlyTheTextColor()
    {
        ViewFixture f("SubtitleStyleControls");
        const QList<QColor> presets = PlayerSettings::colorPresets();
        for (int i = presets.size() - 1; i >= 0; --i) {
            // The number in an item's name is its index in colorPresets(), so a swatch out of
            // order fails here.
            f.click(QStringLiteral("colorPreset%1").arg(i));
            QTRY_COMPARE(f.settings.subtitleColor(), presets[i]);
            // The edge colour has to stay at its default through every click.
            QCOMPARE(f.settings.subtitleOutlineColor(), QColor(Qt::black));
            QCOMPARE(f.item(QStringLiteral("customColor"))->property("color").value<QColor>(),
                     presets[i]);
        }
    }

    void colorWellsPickThroughADialogWithoutOpacity()
    {
        ViewFixture f("SettingsWindow");
        f.click(QStringLiteral("tabSubtitles"));
        f.click(QStringLiteral("edgeColor"));
        // With no name or narrower type given, findChild returns the first child object it meets,
        // so the dialog must come before any other child of the well.
        QObject* dialog = f.item(QStringLiteral("edgeColor"))->findChild<QObject*>();
        QTRY_VERIFY(dialog && dialog->property("visible").toBool());
        QCOMPARE(dialog->property("title").toString(), u"Edge color");
        // A window of its own, not a popup squeezed into the settings window.
        const auto dialogWindow = [] {
            // A popup drawn inside the settings window would not appear among the top-level
            // windows, so the title is looked for there.
            const QList<QWindow*> windows = QGuiApplication::topLevelWindows();
            return std::any_of(windows.cbegin(), windows.cend(), [](const QWindow* window) {
                return window->isVisible() && window->title() == u"Edge color";
            });
        };
        QTRY_VERIFY(dialogWindow());
        QCOMPARE(dialog->property("options").toInt() & 0x1, 0); // no ShowAlphaChannel
        QCOMPARE(dialog->property("currentColor").value<QColor>(), QColor(Qt::black));
        // The choice is made through the dialog's properties, which works without knowing how the
        // dialog lays out its own controls.
        dialog->setProperty("currentColor", QColor(200, 30, 40));
        QMetaObject::invokeMethod(dialog, "accept");
        QTRY_COMPARE(f.settings.subtitleOutlineColor(), QColor(200, 30, 40));
        // The edge well must leave the text colour alone.
        QCOMPARE(f.settings.subtitleColor(), QColor(Qt::white));
        QTRY_VERIFY(!dialogWindow());
    }

    void fontPickerSelectsOnlyOfferedFamilies()
    {
        ViewFixture f("SubtitleStyleControls");
        QQuickItem* picker = f.item(QStringLiteral("fontPicker"));
        QCOMPARE(picker->property("currentIndex").toInt(), 0);
        QCOMPARE(picker->property("count").toInt(), 8);
        f.settings.setSubtitleFont(QStringLiteral("Comic Sans"));
        // A family outside the list selects nothing, and the next check makes sure the picker does
        // not write that empty selection back over the stored name.
        QCOMPARE(picker->property("currentIndex").toInt(), -1);
        QCOMPARE(f.settings.subtitleFont(), u"Comic Sans");

        // Chosen from the keyboard, entry by entry down the list.
        picker->forceActiveFocus();
        // The index starts at -1, so the first press selects entry 0 and the seventh selects entry
        // 6, Georgia.
        for (int i = 0; i < 7; ++i) {
            QTest::keyClick(f.window, Qt::Key_Down);
        }
        QTRY_COMPARE(f.settings.subtitleFont(), u"Georgia");
        QCOMPARE(picker->property("currentIndex").toInt(), 6);
    }

    // The toggles keep following the store after the user has used them, so a reset shows.
    void togglesFollowTheStoreAfterUse()
    {
        ViewFixture f("SubtitleStyleControls");
        f.click(QStringLiteral("boldToggle"));
        f.click(QStringLiteral("restyleStyled"));
        QTRY_VERIFY(f.settings.subtitleBold());
        QTRY_VERIFY(f.settings.subtitleOverridesStyled());
        // In QML, assigning to a bound property drops its binding. Toggles that did so when
        // clicked would stay checked after this reset.
        f.settings.resetSubtitleStyle();
        QVERIFY(!f.item(QStringLiteral("boldToggle"))->property("checked").toBool());
        QVERIFY(!f.item(QStringLiteral("restyleStyled"))->property("checked").toBool());
        f.grab(QStringLiteral("subtitle-style-controls"));
    }
};

// These tests use the complete settings window, which opens on its general tab; a test of another
// tab has to click that tab first.
class SettingsViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void hidePickerOffersTheSixChoices()
    {
        ViewFixture f("SettingsWindow");
        QQuickItem* picker = f.item(QStringLiteral("hidePicker"));
        QStringList labels;
        for (int i = 0; i < picker->property("count").toInt(); ++i) {
            QString text;
            // The picker is known here only as a QQuickItem, so its QML method is called by name.
            QMetaObject::invokeMethod(picker, "textAt", Q_RETURN_ARG(QString, text), Q_ARG(int, i));
            labels << text;
        }
        QCOMPARE(labels, (QStringList{"1 second", "2 seconds", "3 seconds", "5 seconds",
                                      "10 seconds", "Never"}));
        QCOMPARE(picker->property("currentIndex").toInt(), 1);

        // Down to "Never", from the keyboard.
        picker->forceActiveFocus();
        // Four presses lead from entry 1, the default of 2 seconds, to entry 5, "Never", which is
        // held as a delay of 0.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(f.window, Qt::Key_Down);
        }
        QTRY_COMPARE(f.settings.autoHideDelay(), 0.0);
        QCOMPARE(f.storedDouble("autoHideDelay"), 0.0);
        QVERIFY(f.item(QStringLiteral("hideNote"))->isVisible());

        f.click(QStringLiteral("resumeToggle"));
        QTRY_VERIFY(!f.settings.resumePlayback());
        // Compared as a QVariant because toBool would also give false for a key that was never
        // written.
        QCOMPARE(DefaultsStore(f.home.configFile())
                     .value(QStringLiteral("playerSettings"))
                     .toMap()
                     .value(QStringLiteral("resumePlayback")),
                 QVariant(false));
        // Set from the settings side after a click, to show that the toggle still follows.
        f.settings.setResumePlayback(true);
        QVERIFY(f.item(QStringLiteral("resumeToggle"))->property("checked").toBool());

        // A delay the picker does not offer selects nothing.
        f.settings.setAutoHideDelay(4);
        // 4 lies between the offered 3 and 5, so this also shows that the picker does not move to
        // a neighbour.
        QCOMPARE(picker->property("currentIndex").toInt(), -1);
    }

    void resetRestoresTheStyleAndKeepsTheHideDelay()
    {
        ViewFixture f("SettingsWindow");
        // Not the default of 2 seconds, so a reset that also touched the delay would be noticed.
        // The style values below differ from their defaults for the same reason.
        f.settings.setAutoHideDelay(10);
        f.settings.setSubtitleFont(QStringLiteral("Menlo"));
        f.settings.setSubtitleSize(70);
        f.settings.setSubtitleColor(Qt::red);
        f.settings.setSubtitleOutlineColor(Qt::blue);
        f.settings.setSubtitleBorderStyle(SubtitleBorderStyle::box);
        f.settings.setSubtitleBold(true);
        f.settings.setSubtitleOverridesStyled(true);

        f.click(QStringLiteral("tabSubtitles"));
        f.click(QStringLiteral("resetButton"));
        // Only this check waits. The ones after it expect the whole style to be back once the font
        // is, so the reset has to happen in one go.
        QTRY_COMPARE(f.settings.subtitleFont(), u"Helvetica Neue");
        QCOMPARE(f.settings.subtitleSize(), 44.0);
        QCOMPARE(f.settings.subtitleColor(), QColor(Qt::white));
        QCOMPARE(f.settings.subtitleOutlineColor(), QColor(Qt::black));
        QCOMPARE(f.settings.subtitleBorderStyle(), SubtitleBorderStyle::outline);
        QVERIFY(!f.settings.subtitleBold());
        QVERIFY(!f.settings.subtitleOverridesStyled());
        QCOMPARE(f.settings.autoHideDelay(), 10.0);
        QCOMPARE(f.storedDouble("subtitleSize"), 44.0);
        QCOMPARE(f.storedDouble("autoHideDelay"), 10.0);
        // The box style set above hides this well; it is visible again only if the view followed
        // the reset.
        QVERIFY(f.item(QStringLiteral("edgeColor"))->isVisible());
    }

    void previewDrawsTheEdgeOfTheStyle_data()
    {
        QTest::addColumn<SubtitleBorderStyle>("style");
        QTest::addColumn<bool>("outlined");
        QTest::addColumn<bool>("shadowed");
        QTest::addColumn<bool>("boxed");
        // Each style turns on exactly one of the three ways to draw the edge.
        QTest::newRow("outline") << SubtitleBorderStyle::outline << true << false << false;
        QTest::newRow("shadow") << SubtitleBorderStyle::shadow << false << true << false;
        QTest::newRow("box") << SubtitleBorderStyle::box << false << false << true;
    }
    void previewDrawsTheEdgeOfTheStyle()
    {
        QFETCH(SubtitleBorderStyle, style);
        QFETCH(bool, outlined);
        QFETCH(bool, shadowed);
        QFETCH(bool, boxed);
        ViewFixture f("SettingsWindow");
        f.click(QStringLiteral("tabSubtitles"));
        // The style changes after the tab is open, so the preview has to follow live and not just
        // read the settings when created.
        f.settings.setSubtitleBorderStyle(style);
        f.settings.setSubtitleFont(QStringLiteral("Georgia"));
        f.settings.setSubtitleSize(50);
        f.settings.setSubtitleBold(true);
        f.settings.setSubtitleOutlineColor(QColor(0, 128, 255));

        QQuickItem* text = f.item(QStringLiteral("sampleText"));
        QCOMPARE(text->property("text").toString(), u"The quick brown fox jumps over the lazy dog");
        const QFont font = text->property("font").value<QFont>();
        QCOMPARE(font.family(), u"Georgia");
        // The preview draws on a smaller scale than the setting: size 50 comes out as 21 pixels.
        QCOMPARE(font.pixelSize(), 21);
        QVERIFY(font.bold());
        QCOMPARE(text->property("style").toInt() == 1, outlined); // Text.Outline
        // Expected in every row, so the edge colour reaches the text item even when the style
        // draws no outline.
        QCOMPARE(text->property("styleColor").value<QColor>(), QColor(0, 128, 255));
        QCOMPARE(f.item(QStringLiteral("dropShadow"))->isVisible(), shadowed);
        QCOMPARE(f.item(QStringLiteral("box"))->isVisible(), boxed);

        // Centred at the bottom, 14 points above the preview's edge.
        QQuickItem* preview = f.item(QStringLiteral("preview"));
        QQuickItem* sample = f.item(QStringLiteral("sample"));
        QCOMPARE(preview->height(), 110.0);
        // With a height of 110 the sample must end at 96. Its position is relative to its parent,
        // so the sum holds only while that parent shares the preview's origin.
        QCOMPARE(sample->y() + sample->height(), preview->height() - 14);
        QCOMPARE(sample->x() + sample->width() / 2, preview->width() / 2);
        // The row's name goes into the file name, so the three pictures do not overwrite each
        // other.
        f.grab(QStringLiteral("settings-preview-") + QTest::currentDataTag());
    }

    void eachTab()
    {
        ViewFixture f("SettingsWindow");
        // The settings window keeps its own width; the fixture's minimum of 560 applies only to
        // parts shown in a plain window.
        QCOMPARE(f.window->width(), 520);
        f.grab(QStringLiteral("settings-general"));
        f.click(QStringLiteral("tabSubtitles"));
        // The picture is taken after the tab's content shows, or it could still catch the previous
        // tab.
        QTRY_VERIFY(f.item(QStringLiteral("preview"))->isVisible());
        f.grab(QStringLiteral("settings-subtitles"));
        f.click(QStringLiteral("tabShortcuts"));
        QTRY_VERIFY(f.item(QStringLiteral("shortcutsNote"))->isVisible());
        QQuickItem* list = f.item(QStringLiteral("shortcutsList"));
        // The groups looked up next exist only once the loader has created the list.
        QCOMPARE(list->property("status").toInt(), 1); // Loader.Ready
        QVERIFY(f.item(QStringLiteral("group Playback")));
        QVERIFY(f.item(QStringLiteral("group Window")));
        QCOMPARE(f.item(QStringLiteral("shortcutsNote"))->property("text").toString(),
                 u"Press ? in the player to show this list over the video.");
        f.grab(QStringLiteral("settings-shortcuts"));
    }
};

// The program's own font configuration gives each offered family an installed face.
class SubtitleFontsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Pairs each family the picker offers with the face expected to stand in for it. The rows pass
    // only where those faces are installed.
    void eachOfferedFamilyHasAFaceOfItsKind_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("face");
        QTest::newRow("Helvetica Neue") << "Helvetica Neue"
                                        << "Nimbus Sans";
        QTest::newRow("Avenir Next") << "Avenir Next"
                                     << "URW Gothic";
        QTest::newRow("Arial") << "Arial"
                               << "Liberation Sans";
        QTest::newRow("Verdana") << "Verdana"
                                 << "DejaVu Sans";
        QTest::newRow("Futura") << "Futura"
                                << "BetecknaGS";
        QTest::newRow("Gill Sans") << "Gill Sans"
                                   << "Gillius ADF";
        QTest::newRow("Georgia") << "Georgia"
                                 << "DejaVu Serif";
        QTest::newRow("Menlo") << "Menlo"
                               << "DejaVu Sans Mono";
    }
    void eachOfferedFamilyHasAFaceOfItsKind()
    {
        QFETCH(QString, family);
        QFETCH(QString, face);
        // Qt names the foundry too where two foundries offer a family ("Nimbus Sans [urw]").
        const QString used = QFontInfo(QFont(family)).family();
        // The bracket matters: a plain prefix test would accept "DejaVu Sans Mono" for "DejaVu
        // Sans", while "Nimbus Sans [urw]" still has to pass for "Nimbus Sans".
        QVERIFY2(used == face || used.startsWith(face + QStringLiteral(" [")), qPrintable(used));
    }
};

int main(int argc, char** argv)
{
    // As the program does, before the application object loads any font.
    SubtitleFonts::use(QStringLiteral(BRONTEL_FONT_CONFIG));
    // The colour wells' dialog is the widget one where the desktop has none.
    QApplication app(argc, argv);
    // The suites are created after the application object and outlive runSuites, which receives
    // their addresses.
    SubtitleFontsTest fonts;
    SubtitleStyleControlsTest controls;
    SettingsViewTest view;
    return runSuites(argc, argv, {&fonts, &controls, &view});
}

#include "tst_settingsviews.moc"

#include "DefaultsStore.h"
#include "PlayerSettings.h"
#include "SettingsModule.h"
#include "TestSupport.h"

#include <QDir>
#include <QGuiApplication>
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

QString artifact(const QString& name)
{
    const QString directory = QStringLiteral(BRONTEL_ARTIFACTS_DIR);
    QDir().mkpath(directory);
    return directory + u'/' + name + QStringLiteral(".png");
}

QList<QQuickItem*> findItems(QQuickItem* root, const std::function<bool(QQuickItem*)>& test)
{
    QList<QQuickItem*> found;
    const QList<QQuickItem*> children = root ? root->childItems() : QList<QQuickItem*>();
    for (QQuickItem* child : children) {
        if (test(child)) {
            found << child;
        }
        found << findItems(child, test);
    }
    return found;
}

QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    const auto found =
        findItems(root, [&name](QQuickItem* item) { return item->objectName() == name; });
    return found.value(0);
}

// A view of the settings module in a window of its own, on a store in a temporary home.
struct ViewFixture {
    TestHome home;
    DefaultsStore defaults{home.configFile()};
    PlayerSettings settings{defaults};
    QQmlEngine qml;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> view;

    explicit ViewFixture(const char* type)
    {
        prepareSettingsQml(qml);
        QQmlComponent component(&qml);
        component.setData("import Brontel.Settings\n" + QByteArray(type) + " {}\n", QUrl());
        if (!component.isReady()) {
            qFatal("%s", qPrintable(component.errorString()));
        }
        view.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("settings"), QVariant::fromValue(&settings)}})));
        if (!view) {
            qFatal("%s", qPrintable(component.errorString()));
        }
        window.setColor(QColor(0x1c, 0x1c, 0x1e));
        view->setParentItem(window.contentItem());
        view->setPosition(QPointF(20, 20));
        window.resize(std::max(560, int(view->implicitWidth()) + 40),
                      std::max(480, int(view->implicitHeight()) + 40));
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) {
            qFatal("the window was not shown");
        }
    }

    ~ViewFixture() { view.reset(); }

    QQuickItem* item(const QString& name) const
    {
        QQuickItem* found = findItem(view.get(), name);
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
        QTRY_VERIFY(target->isVisible() && target->width() > 0);
        const QPointF local(target->width() * across, target->height() / 2);
        QTest::mouseClick(&window, Qt::LeftButton, {}, target->mapToScene(local).toPoint());
    }

    QStringList storedKeys() const
    {
        return DefaultsStore(home.configFile())
            .value(QStringLiteral("playerSettings"))
            .toMap()
            .keys();
    }

    double storedDouble(const char* key) const
    {
        return DefaultsStore(home.configFile())
            .value(QStringLiteral("playerSettings"))
            .toMap()
            .value(QString::fromLatin1(key))
            .toDouble();
    }

    void grab(const QString& name) { window.grabWindow().save(artifact(name)); }
};

} // namespace

class SubtitleStyleControlsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sizeSliderStoresEvenSizesInItsRange_data()
    {
        QTest::addColumn<double>("across");
        QTest::addColumn<double>("stored");
        QTest::newRow("left end") << 0.0 << 24.0;
        QTest::newRow("right end") << 0.995 << 80.0;
        QTest::newRow("near the middle") << 0.51 << 52.0;
    }
    void sizeSliderStoresEvenSizesInItsRange()
    {
        QFETCH(double, across);
        QFETCH(double, stored);
        ViewFixture f("SubtitleStyleControls");
        f.click(QStringLiteral("sizeSlider"), across);
        QTRY_COMPARE(f.settings.subtitleSize(), stored);
        QCOMPARE(f.storedDouble("subtitleSize"), stored);
        QCOMPARE(f.item(QStringLiteral("sizeLabel"))->property("text").toString(),
                 QString::number(int(stored)));
    }

    void sizeLabelDropsTheFraction()
    {
        ViewFixture f("SubtitleStyleControls");
        f.settings.setSubtitleSize(45.9);
        QCOMPARE(f.item(QStringLiteral("sizeLabel"))->property("text").toString(), u"45");
    }

    void boxHidesTheEdgeColorAndOthersShowItAgain()
    {
        ViewFixture f("SubtitleStyleControls");
        const QColor edge(255, 0, 128);
        f.settings.setSubtitleOutlineColor(edge);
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
            f.click(QStringLiteral("colorPreset%1").arg(i));
            QTRY_COMPARE(f.settings.subtitleColor(), presets[i]);
            QCOMPARE(f.settings.subtitleOutlineColor(), QColor(Qt::black));
            QCOMPARE(f.item(QStringLiteral("customColor"))->property("color").value<QColor>(),
                     presets[i]);
        }
    }

    void fontPickerSelectsOnlyOfferedFamilies()
    {
        ViewFixture f("SubtitleStyleControls");
        QQuickItem* picker = f.item(QStringLiteral("fontPicker"));
        QCOMPARE(picker->property("currentIndex").toInt(), 0);
        QCOMPARE(picker->property("count").toInt(), 8);
        f.settings.setSubtitleFont(QStringLiteral("Comic Sans"));
        QCOMPARE(picker->property("currentIndex").toInt(), -1);
        QCOMPARE(f.settings.subtitleFont(), u"Comic Sans");

        // Chosen from the keyboard, entry by entry down the list.
        picker->forceActiveFocus();
        for (int i = 0; i < 7; ++i) {
            QTest::keyClick(&f.window, Qt::Key_Down);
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
        f.settings.resetSubtitleStyle();
        QVERIFY(!f.item(QStringLiteral("boldToggle"))->property("checked").toBool());
        QVERIFY(!f.item(QStringLiteral("restyleStyled"))->property("checked").toBool());
        f.grab(QStringLiteral("subtitle-style-controls"));
    }
};

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    SubtitleStyleControlsTest controls;
    return runSuites(argc, argv, {&controls});
}

#include "tst_settingsviews.moc"

/*
 * Drives the player overlay with real windows and pointer events and checks its layout, its
 * callbacks, its drawn pixels and the texts it formats. The formatter suite calls plain functions;
 * the pointer suite sends clicks, drags, wheel turns and drops to an overlay whose model has no
 * file open; the views suite plays clips and follows changes from the engine through the model to
 * the QML items, and back from a click to the recorded engine commands. Both window suites use
 * OverlayWindow, which records each callback, and make a new model and window for every test and
 * data row. The window must go before the model it shows. Since windows, QML and the engine work
 * asynchronously, checks that depend on them poll with the QTRY macros.
 */
#include "Formatters.h"
#include "ModelFixture.h"
#include "MpvEngine.h"
#include "OverlayModule.h"
#include "PlayerChrome.h"
#include "PlayerOverlayView.h"
#include "QuickItems.h"
#include "RangeTag.h"
#include "Symbols.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QRawFont>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace testing;
using View = PlayerOverlayView::View;

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// The symbol a button shows.
QString symbolOf(const QQuickItem* button)
{
    // Qt Quick Controls keep a button's visible part in contentItem, and the symbol's name is a
    // property of that item. A button without one gives an empty string.
    const auto* icon = button->property("contentItem").value<QQuickItem*>();
    return icon ? icon->property("symbol").toString() : QString();
}

// Scene coordinates are the window's own coordinates, so the result can go straight to the QTest
// mouse functions.
QPoint centreOf(const QQuickItem* item)
{
    return sceneRect(item).center().toPoint();
}

// Takes a point in window units, while a grabbed image is in device pixels. On a display with a
// ratio of 2 the point (10, 5) reads the pixel (20, 10). The point has to lie inside the image.
QRgb pixelAt(const QImage& image, QPointF at)
{
    return image.pixel((at * image.devicePixelRatio()).toPoint());
}

// The small allowance lets a pixel that blending or rounding left a shade above zero still count
// as black.
bool isBlack(QRgb pixel)
{
    return qRed(pixel) < 6 && qGreen(pixel) < 6 && qBlue(pixel) < 6;
}

// The share of the area's pixels that are not black.
double drawnShare(const QImage& image, const QRectF& area)
{
    // The area comes in window units: it is scaled to device pixels and then cut to the image, so
    // an area reaching past the window reads no pixel outside it.
    const QRect pixels =
        QRectF(area.topLeft() * image.devicePixelRatio(), area.size() * image.devicePixelRatio())
            .toRect()
            .intersected(image.rect());
    int drawn = 0;
    int total = 0;
    // Every second pixel in both directions is enough for a share and costs a quarter of the
    // reads: an area of 4 by 4 pixels is judged by 4 of them.
    for (int y = pixels.top(); y <= pixels.bottom(); y += 2) {
        for (int x = pixels.left(); x <= pixels.right(); x += 2) {
            ++total;
            drawn += isBlack(image.pixel(x, y)) ? 0 : 1;
        }
    }
    // An area with no pixels gives 0 instead of dividing by zero.
    return total ? double(drawn) / total : 0;
}

// Sends a left-button event built by hand, for what the QTest functions do not offer: positions
// between whole points and a timestamp chosen by the caller. buttons is the state after the event,
// so a release passes NoButton. sendEvent returns only after the window has handled the event, so
// its effects on the callbacks can be checked straight away.
void sendMouse(QWindow* window, QEvent::Type type, QPointF at, Qt::MouseButtons buttons,
               ulong timestamp)
{
    // A move is caused by no button; the one held down during a drag is told by buttons alone.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, at, window->mapToGlobal(at), button, buttons, Qt::NoModifier);
    event.setTimestamp(timestamp);
    QCoreApplication::sendEvent(window, &event);
}

// Stands in for the engine's window: black, the overlay a direct child of its content, and
// every callback recorded.
struct OverlayWindow {
    // Members are destroyed in reverse order, so the window goes before the chrome that the
    // overlay inside it was built with.
    PlayerChrome chrome;
    QQuickWindow window;
    PlayerOverlayView* overlay = nullptr;
    // The names of the callbacks in the order they came, so one comparison checks which were
    // called, how often and in what order.
    QStringList calls;
    // One entry for each call of onScroll, not for each wheel event: events that do not yet make a
    // whole step add nothing.
    QList<double> scrolls;
    // One inner list for each drop, holding the files as they were handed over.
    QList<QList<QUrl>> drops;
    int activity = 0;
    int layouts = 0;

    // The model is kept by reference and must outlive this object. The window is placed away from
    // the screen's origin, which lets a test tell a placed window from one still at (0, 0).
    explicit OverlayWindow(PlaybackModel& model, QSize size = QSize(1200, 700))
    {
        window.setColor(Qt::black);
        window.setGeometry(QRect(QPoint(60, 40), size));
        overlay = new PlayerOverlayView(
            model, chrome, [this] { calls << QStringLiteral("close"); },
            [this] { calls << QStringLiteral("fullscreen"); }, window.contentItem());
        // The callbacks capture this, so the object has to stay at one address; the suites hold it
        // in a unique_ptr.
        overlay->onActivity = [this] { ++activity; };
        overlay->onClick = [this] { calls << QStringLiteral("click"); };
        overlay->onDoubleClick = [this] { calls << QStringLiteral("doubleClick"); };
        overlay->onLayout = [this] { ++layouts; };
        overlay->onScroll = [this](double steps) { scrolls << steps; };
        overlay->onDropFiles = [this](const QList<QUrl>& files) { drops << files; };
        // Every reading is a second after the last: no press comes close enough to the
        // window's activation to be taken for the click that activated it.
        overlay->clock = [this] { return now += 1.0; };
    }

    // Seconds as the overlay's clock tells them. The first reading is 1001, as the clock adds
    // before it returns. A test that needs exact times replaces the clock with one that does not
    // advance and changes this value itself.
    double now = 1000;

    // False if the window is not exposed or does not become active in time. Both matter: an
    // unexposed window draws nothing to grab, and the overlay ignores the clicks of an inactive
    // one.
    bool show()
    {
        window.show();
        // Clicks go to an active window, as a user's do once the window has the focus.
        window.requestActivate();
        return QTest::qWaitForWindowExposed(&window) && QTest::qWaitForWindowActive(&window);
    }

    // The host is the item the overlay places and fades, and the layout and fade tests measure it.
    // Named parts such as buttons and labels are looked up in the view instead.
    QQuickItem* host(View which) const { return overlay->host(which); }
    QQuickItem* bar() const { return overlay->view(View::controlBar); }
    QQuickItem* barItem(const char* name) const
    {
        return findItem(bar(), QString::fromLatin1(name));
    }
    // A point on the video that no control covers.
    QPoint bareVideo() const { return QPoint(int(window.width() / 2), int(window.height() / 2)); }

    // Saves the window's picture as a test artifact and returns it, so that a caller can check its
    // pixels as well. The image is in device pixels, which pixelAt and drawnShare allow for.
    QImage grab(const QString& name)
    {
        // Let bindings and the scene graph settle on what the test just changed.
        QTest::qWait(120);
        QImage image = window.grabWindow();
        image.save(artifact(name));
        return image;
    }
};

// The two deltas of a QWheelEvent: pixels from devices that scroll finely, and angle in eighths of
// a degree.
struct WheelEvent {
    QPoint pixels;
    QPoint angle;
};
using WheelEvents = QList<WheelEvent>;

// A fine scroll, as a touchpad sends it, with a pixel delta present. The vertical amount comes
// first because few rows need a horizontal one.
WheelEvent precise(int y, int x = 0)
{
    return {QPoint(x, y), QPoint(x, y)};
}
// A wheel with notches has no pixel delta, only an angle of 120 for each notch. Half a line
// therefore becomes 60.
WheelEvent lines(double y, double x = 0)
{
    return {QPoint(), QPoint(int(x * 120), int(y * 120))};
}

} // namespace

// Lets QTest carry the list as a data column. The macro has to stand at global scope, outside the
// unnamed namespace that holds the type.
Q_DECLARE_METATYPE(WheelEvents)

class FormatterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void clock_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0:00";
        // The fraction is cut, not rounded: 59.9 must not show a second that has not been reached.
        QTest::newRow("fraction truncated") << 59.9 << "0:59";
        QTest::newRow("minute and a second") << 61.0 << "1:01";
        QTest::newRow("seconds zero-filled") << 245.0 << "4:05";
        QTest::newRow("second short of an hour") << 3599.0 << "59:59";
        // The hours field appears from 3600 seconds on, and from there the minutes are zero-filled
        // as well.
        QTest::newRow("hour") << 3600.0 << "1:00:00";
        // 43387 is 12 x 3600 + 3 x 60 + 7.
        QTest::newRow("hours not zero-filled") << 43387.0 << "12:03:07";
        QTest::newRow("second short of a day") << 86399.0 << "23:59:59";
        // Negative and non-finite times, which have no reading on a clock, all show as the start.
        QTest::newRow("negative") << -1.0 << "0:00";
        QTest::newRow("infinity") << infinity << "0:00";
        QTest::newRow("minus infinity") << -infinity << "0:00";
        QTest::newRow("nan") << std::nan("") << "0:00";
    }
    void clock()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(formatClock(seconds), text);
    }

    // 1e30 seconds does not fit a 64-bit integer. The wording is left open; the call only has to
    // return some text.
    void clockBeyondSixtyFourBits() { QVERIFY(!formatClock(1e30).isEmpty()); }

    void speed_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("text");
        QTest::newRow("normal") << 1.0 << QStringLiteral("1\u00d7");
        QTest::newRow("quarter") << 0.25 << QStringLiteral("0.25\u00d7");
        QTest::newRow("half") << 0.5 << QStringLiteral("0.5\u00d7");
        QTest::newRow("three quarters") << 0.75 << QStringLiteral("0.75\u00d7");
        QTest::newRow("one and a quarter") << 1.25 << QStringLiteral("1.25\u00d7");
        QTest::newRow("one and a half") << 1.5 << QStringLiteral("1.5\u00d7");
        QTest::newRow("two") << 2.0 << QStringLiteral("2\u00d7");
        QTest::newRow("three") << 3.0 << QStringLiteral("3\u00d7");
        // Zeros are dropped after the decimal point only; otherwise 10 would turn into 1.
        QTest::newRow("ten keeps its zero") << 10.0 << QStringLiteral("10\u00d7");
        // 1.0005 becomes 1.00 at two decimals and then loses its zeros, so it reads the same as
        // normal speed.
        QTest::newRow("rounded to two decimals") << 1.0005 << QStringLiteral("1\u00d7");
    }
    void speed()
    {
        QFETCH(double, speed);
        QFETCH(QString, text);
        QCOMPARE(formatSpeed(speed), text);
    }

    void delay_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0 ms";
        // 0.4 ms rounds to zero, and a rounded zero carries no sign.
        QTest::newRow("below half a millisecond") << 0.0004 << "0 ms";
        // Together with the next row this fixes the rounding of halves: 0.5 ms goes to +1 and -0.5
        // ms to -1, so a delay and its opposite always show the same number.
        QTest::newRow("half rounds up") << 0.0005 << "+1 ms";
        QTest::newRow("half rounds away from zero") << -0.0005 << "-1 ms";
        QTest::newRow("positive step") << 0.05 << "+50 ms";
        QTest::newRow("negative step") << -0.05 << "-50 ms";
        QTest::newRow("tenth back") << -0.1 << "-100 ms";
        // Delays stay in milliseconds however long they are; there is no change to seconds.
        QTest::newRow("over a second") << 1.25 << "+1250 ms";
    }
    void delay()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(formatDelay(seconds), text);
    }

    // No wording is fixed for values that are not finite, only that the text is not empty.
    void delayNotFinite()
    {
        QVERIFY(!formatDelay(std::nan("")).isEmpty());
        QVERIFY(!formatDelay(infinity).isEmpty());
    }

    // Standard range has no tag at all, and gold goes with Dolby Vision alone. The profile is left
    // out of the tag: profile 8 and an unknown profile read the same.
    void rangeTag_data()
    {
        QTest::addColumn<DynamicRange>("range");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("gold");
        QTest::newRow("standard range") << DynamicRange::sdrRange() << "" << false;
        QTest::newRow("HDR10") << DynamicRange::hdr10() << "HDR10" << false;
        QTest::newRow("HLG") << DynamicRange::hlg() << "HLG" << false;
        QTest::newRow("Dolby Vision with profile")
            << DynamicRange::dolbyVision(8) << "DOLBY VISION" << true;
        QTest::newRow("Dolby Vision without profile")
            << DynamicRange::dolbyVision(std::nullopt) << "DOLBY VISION" << true;
    }
    void rangeTag()
    {
        QFETCH(DynamicRange, range);
        QFETCH(QString, text);
        QFETCH(bool, gold);
        QCOMPARE(RangeTag::text(range), text);
        QCOMPARE(RangeTag::isGold(range), gold);
    }

    // Every symbol the views may name has its glyph in the embedded font; a wrong codepoint
    // would draw as an empty box.
    void everySymbolIsInTheFont()
    {
        QVERIFY(!Symbols::family().isEmpty());
        QFont font(Symbols::family());
        font.setPixelSize(24);
        const QRawFont raw = QRawFont::fromFont(font);
        QVERIFY(raw.isValid());
        // Qt puts another font in place of a family it cannot find. Comparing the names first
        // makes sure that the glyph checks below look at the embedded font and not at a
        // substitute.
        QCOMPARE(raw.familyName(), Symbols::family());
        for (const QString& name : Symbols::names()) {
            const auto codepoint = Symbols::codepoint(name);
            QVERIFY2(codepoint, qPrintable(name));
            // Each codepoint is passed as one QChar, so it has to fit in sixteen bits.
            QVERIFY2(raw.supportsCharacter(QChar(*codepoint)), qPrintable(name));
        }
        // A name the table does not know gives no codepoint, which a caller can tell from a real
        // one.
        QVERIFY(!Symbols::codepoint(QStringLiteral("no.such.symbol")));
    }
};

// Pointer, wheel and drop handling, layout and fading, on a window of 800 by 560 points unless a
// test resizes it. No file is opened in this suite; where a title is needed, it is fed to the
// model directly. The settings home is shared by the whole suite, while the model and the window
// are made anew for every test and data row.
class OverlayPointerTest : public QObject {
    Q_OBJECT
    TestHome home;
    std::unique_ptr<ModelFixture> fixture;
    // Declared after the fixture, so that it is destroyed first: its overlay refers to the
    // fixture's model.
    std::unique_ptr<OverlayWindow> w;

private Q_SLOTS:
    void init()
    {
        fixture = std::make_unique<ModelFixture>(home);
        w = std::make_unique<OverlayWindow>(*fixture->model, QSize(800, 560));
        QVERIFY(w->show());
        // Turns QML warnings from the overlay module, and lookups of unknown symbols, into
        // failures. Qt Test forgets the pattern when a test function ends, so it is set again in
        // init.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Brontel/Overlay|No symbol")));
    }
    // The window goes first, while the model its overlay refers to still exists.
    void cleanup()
    {
        w.reset();
        fixture.reset();
    }

    // The bar is 760 points wide as long as it fits with 20 points on either side, and gives way
    // below that: 700 - 40 = 660 and 600 - 40 = 560. At 800 the two rules meet, so the rows on
    // both sides of it guard the change.
    void layout_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("barWidth");
        QTest::newRow("wide window") << 1200 << 760;
        QTest::newRow("just wider than 800") << 801 << 760;
        QTest::newRow("800 wide") << 800 << 760;
        QTest::newRow("narrower") << 700 << 660;
        QTest::newRow("600 wide") << 600 << 560;
    }
    void layout()
    {
        QFETCH(int, width);
        QFETCH(int, barWidth);
        const int height = 500;
        // The toast has no text to begin with; it is given one so that its place can be measured
        // below.
        w->chrome.setToast(QStringLiteral("Volume 40%"));
        // Showing the window has already caused layouts. Counting from zero here makes sure that
        // the resize reports one of its own.
        w->layouts = 0;
        w->window.resize(width, height);
        QTRY_COMPARE(w->overlay->size(), QSizeF(width, height));
        QVERIFY(w->layouts > 0);

        const QRectF bar = w->overlay->controlsFrame();
        QCOMPARE(bar.width(), double(barWidth));
        // Half a point is allowed for odd widths: at 801 the two margins share 41 points, so a bar
        // placed on a whole point sits 0.5 beside the exact centre.
        QVERIFY(std::abs(bar.center().x() - width / 2.0) <= 0.5);
        QCOMPARE(bar.bottom(), height - 22.0);
        // Measured upwards from the window's lower edge: the margin of 22 plus the bar's own
        // height.
        QCOMPARE(w->overlay->controlsTopFromBottom(), 22.0 + bar.height());
        QVERIFY(bar.height() > 60);

        const QQuickItem* close = w->host(View::closeButton);
        QCOMPARE(close->position(), QPointF(18, 18));
        QVERIFY(close->width() > 0 && close->height() > 0);
        const QQuickItem* badge = w->host(View::signalBadge);
        QCOMPARE(badge->x() + badge->width(), width - 18.0);
        QCOMPARE(badge->y(), 18.0);
        // At least 16 points stay free between the close button and the badge; the next test
        // checks the case where the badge takes all the room up to that gap.
        QVERIFY(badge->x() >= close->x() + close->width() + 16);

        const QQuickItem* toast = w->host(View::toast);
        QVERIFY(toast->width() > 0);
        QVERIFY(std::abs(toast->x() + toast->width() / 2 - width / 2.0) <= 0.5);
        QCOMPARE(toast->y(), 22.0);

        // The info panel takes no room until it is shown, and the badge stays where it is.
        const QRectF badgeFrame(badge->position(), badge->size());
        // The host is read again after the panel is shown: the pointer stays valid, only its
        // geometry changes.
        const QQuickItem* info = w->host(View::infoPanel);
        QCOMPARE(info->size(), QSizeF(0, 0));
        w->chrome.setShowsInfo(true);
        // The size follows once the QML has been laid out, so it is waited for; the positions that
        // depend on it are compared after that.
        QTRY_COMPARE(info->width(), 330.0);
        QCOMPARE(info->x() + info->width(), width - 18.0);
        QCOMPARE(info->y(), badge->y() + badge->height() + 10);
        QCOMPARE(QRectF(badge->position(), badge->size()), badgeFrame);
    }

    // A long title shortens the badge rather than pushing it into the close button.
    void badgeMakesRoomForTheCloseButton()
    {
        w->window.resize(460, 400);
        fixture->feed(MpvProperty::mediaTitle,
                      MpvValue::string(QStringLiteral("A very long title for a film that goes "
                                                      "on and on, longer than any badge")));
        // The title reaches the badge through bindings, so the wait is for the badge to grow. The
        // window of 460 points is too narrow for the whole title.
        QTRY_VERIFY(w->host(View::signalBadge)->width() > 200);
        const QQuickItem* close = w->host(View::closeButton);
        const QQuickItem* badge = w->host(View::signalBadge);
        // The badge fills the room exactly, from 16 points after the close button to 18 points
        // before the right edge.
        QCOMPARE(badge->x(), close->x() + close->width() + 16);
        QCOMPARE(badge->x() + badge->width(), 460 - 18.0);
        // The title is cut in its middle, keeping its beginning and end.
        const QQuickItem* title = findItem(w->overlay->view(View::signalBadge), "title");
        // Text sets truncated only when it really had to cut, so this shows that the elide mode
        // below was put to use.
        QVERIFY(title->property("truncated").toBool());
        QCOMPARE(title->property("elide").toInt(), int(Qt::ElideMiddle));
        QVERIFY(title->width() <= 360);

        // Wide enough, it still keeps to 360 points.
        w->window.resize(1200, 400);
        QTRY_COMPARE(badge->x() + badge->width(), 1200 - 18.0);
        QVERIFY(title->property("truncated").toBool());
        QCOMPARE(title->width(), 360.0);
    }

    // Every player's overlay is built on the program's one QML engine.
    void overlaysShareOneEngine()
    {
        // A second overlay on the same model, alive together with the first.
        OverlayWindow other(*fixture->model, QSize(600, 400));
        // qmlEngine names the engine an item was created by. The addresses are compared, so an
        // equal but separate engine would not pass.
        QCOMPARE(qmlEngine(w->bar()), &sharedQmlEngine());
        QCOMPARE(qmlEngine(other.bar()), &sharedQmlEngine());
        QVERIFY(other.bar() != w->bar());
    }

    // A press becomes a drag when the pointer gets more than 3 points away. The distance is the
    // straight line: 2 across and 3 down stay within 3 on each axis, but are about 3.6 apart, and
    // so drag. In full screen even a long move stays a click.
    void clickOrDrag_data()
    {
        QTest::addColumn<QPointF>("move");
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<bool>("click");
        QTest::addColumn<bool>("moves");
        QTest::newRow("no move") << QPointF(0, 0) << false << true << false;
        QTest::newRow("3 points right") << QPointF(3, 0) << false << true << false;
        QTest::newRow("3 points up") << QPointF(0, -3) << false << true << false;
        QTest::newRow("3.5 points right") << QPointF(3.5, 0) << false << false << true;
        QTest::newRow("2 across and 3 down is past 3") << QPointF(2, 3) << false << false << true;
        QTest::newRow("far") << QPointF(-40, 25) << false << false << true;
        QTest::newRow("in full screen nothing moves") << QPointF(-40, 25) << true << true << false;
    }
    void clickOrDrag()
    {
        QFETCH(QPointF, move);
        QFETCH(bool, fullScreen);
        QFETCH(bool, click);
        QFETCH(bool, moves);
        if (fullScreen) {
            w->window.setWindowStates(Qt::WindowFullScreen);
            QVERIFY(w->window.windowStates().testFlag(Qt::WindowFullScreen));
        }
        // The window manager places the window in its own time. The origin is only worth comparing
        // with once the window has left (0, 0).
        QTRY_VERIFY(w->window.position() != QPoint(0, 0));
        const QPoint origin = w->window.position();
        const QPointF at = w->bareVideo();

        QTest::mousePress(&w->window, Qt::LeftButton, {}, at.toPoint());
        if (!move.isNull()) {
            // QTest's own move takes whole points, which could not express the row of 3.5.
            sendMouse(&w->window, QEvent::MouseMove, at + move, Qt::LeftButton, 0);
        }
        // The release is given at the pressed point in every row, so a drag has to be recognised
        // from the move before it, not from where the button came up.
        QTest::mouseRelease(&w->window, Qt::LeftButton, {}, at.toPoint());

        QCOMPARE(w->calls, click ? QStringList{QStringLiteral("click")} : QStringList());
        if (moves) {
            // The window jumps by the whole delta once the threshold is passed.
            QTRY_COMPARE(w->window.position(), origin + move.toPoint());
        } else {
            // There is no event to wait for when nothing should move, so the window gets some time
            // in which a wrong move would show.
            QTest::qWait(100);
            QCOMPARE(w->window.position(), origin);
        }
    }

    // The click that activates the window only activates it: pressed while another window has
    // the focus, or just after the window manager reported the activation it causes.
    void theActivatingClickOnlyActivates()
    {
        // A second window takes the focus, which makes the tested one inactive without hiding it.
        QWindow other;
        other.setGeometry(700, 500, 200, 150);
        other.show();
        other.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QTRY_VERIFY(!w->window.isActive());
        // Replaces the clock that advances with each reading by one that stands still, so that the
        // test decides how long after the activation a press comes. The captured pointer is the
        // OverlayWindow, not the suite's fixture.
        w->overlay->clock = [fixture = w.get()] { return fixture->now; };
        const QPoint at = w->bareVideo();

        QTest::mouseClick(&w->window, Qt::LeftButton, {}, at);
        QVERIFY(w->calls.isEmpty());

        w->window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&w->window));
        // 0.05 seconds before the activation period ends, the click is still swallowed.
        w->now += PlayerOverlayView::activationSeconds - 0.05;
        QTest::mouseClick(&w->window, Qt::LeftButton, {}, at);
        QVERIFY(w->calls.isEmpty());

        // Adding 0.1 puts the clock 0.05 seconds past the end of the period, and the same click
        // now counts.
        w->now += 0.1;
        QTest::mouseClick(&w->window, Qt::LeftButton, {}, at);
        QCOMPARE(w->calls, QStringList{QStringLiteral("click")});
    }

    void resizeEdges_data()
    {
        QTest::addColumn<QPointF>("at");
        // Kept as int, since a corner is two edges combined and a single Qt::Edge has no value for
        // that.
        QTest::addColumn<int>("edges");
        const int left = Qt::LeftEdge, right = Qt::RightEdge, top = Qt::TopEdge,
                  bottom = Qt::BottomEdge;
        // In a view of 600 x 400 points.
        QTest::newRow("the middle") << QPointF(300, 200) << 0;
        // The border is 6 points wide and its inner limit is not part of it on the left: 5.9 would
        // be the edge, 6 is the view. On the right it starts at 600 - 6 = 594, and that point
        // belongs to it.
        QTest::newRow("just inside the border") << QPointF(6, 200) << 0;
        QTest::newRow("left edge") << QPointF(0, 200) << left;
        QTest::newRow("right edge, last pixel") << QPointF(599.5, 200) << right;
        QTest::newRow("right border") << QPointF(594, 200) << right;
        QTest::newRow("top edge") << QPointF(300, 5.9) << top;
        QTest::newRow("bottom edge") << QPointF(300, 398) << bottom;
        QTest::newRow("top-left corner") << QPointF(1, 1) << (top | left);
        // Corners reach 18 points along a side, further than the border is deep: at 17 the top
        // border still resizes both ways, at 18 only the top. Likewise 385 lies beyond 400 - 18 =
        // 382 and counts as the bottom corner.
        QTest::newRow("along the top, near the left") << QPointF(17, 2) << (top | left);
        QTest::newRow("along the top, past the corner") << QPointF(18, 2) << top;
        QTest::newRow("along the right, near the bottom") << QPointF(597, 385) << (bottom | right);
        QTest::newRow("bottom-right corner") << QPointF(599, 399) << (bottom | right);
        QTest::newRow("top-right corner") << QPointF(599, 0) << (top | right);
        // Points outside the view belong to no edge. The far sides are exclusive: y = 400 is
        // already below a view 400 points high.
        QTest::newRow("outside") << QPointF(-1, 200) << 0;
        QTest::newRow("below") << QPointF(300, 400) << 0;
    }
    void resizeEdges()
    {
        QFETCH(QPointF, at);
        QFETCH(int, edges);
        QCOMPARE(int(PlayerOverlayView::resizeEdges(at, QSizeF(600, 400))), edges);
        // An empty view has no edges, whatever the point.
        QCOMPARE(int(PlayerOverlayView::resizeEdges(at, QSizeF())), 0);
    }

    // The platform reports a double click's second press twice: as a press, then as a double
    // click. The first release is already a click; nothing after it is, and holding the second
    // press while moving drags nothing. A third quick press is no click either.
    void doubleClick()
    {
        QWindow* window = &w->window;
        const QPointF at = w->bareVideo();
        // Kept to show at the end that the held second press did not drag the window.
        const QPoint origin = window->position();
        // The times are in milliseconds and chosen by hand, so that the presses follow each other
        // as a quick user's do, whatever the speed of the machine.
        sendMouse(window, QEvent::MouseButtonPress, at, Qt::LeftButton, 10000);
        sendMouse(window, QEvent::MouseButtonRelease, at, Qt::NoButton, 10060);
        QCOMPARE(w->calls, QStringList{QStringLiteral("click")});
        sendMouse(window, QEvent::MouseButtonPress, at, Qt::LeftButton, 10120);
        sendMouse(window, QEvent::MouseButtonDblClick, at, Qt::LeftButton, 10120);
        // 30 points is far beyond the drag threshold, so only the double click before it keeps
        // this move from dragging.
        sendMouse(window, QEvent::MouseMove, at + QPointF(30, 0), Qt::LeftButton, 10160);
        sendMouse(window, QEvent::MouseButtonRelease, at + QPointF(30, 0), Qt::NoButton, 10200);
        // The third press comes 140 ms after the second, too soon to begin a new click.
        sendMouse(window, QEvent::MouseButtonPress, at, Qt::LeftButton, 10260);
        sendMouse(window, QEvent::MouseButtonRelease, at, Qt::NoButton, 10300);
        QCOMPARE(w->calls, (QStringList{QStringLiteral("click"), QStringLiteral("doubleClick")}));
        // Gives a wrong window move time to arrive before the position is compared.
        QTest::qWait(100);
        QCOMPARE(window->position(), origin);

        // A press well after the double click is a click again.
        sendMouse(window, QEvent::MouseButtonPress, at, Qt::LeftButton, 20000);
        sendMouse(window, QEvent::MouseButtonRelease, at, Qt::NoButton, 20050);
        QCOMPARE(w->calls.count(QStringLiteral("click")), 2);
    }

    // Presses on a control, or on the glass around the controls, are not clicks on the video.
    void controlsKeepTheirPresses()
    {
        // The whole list is compared, so the button's own callback must come alone, with no click
        // on the video beside it.
        QTest::mouseClick(&w->window, Qt::LeftButton, {}, centreOf(w->barItem("fullscreen")));
        QCOMPARE(w->calls, QStringList{QStringLiteral("fullscreen")});
        const QQuickItem* close = findItem(w->overlay->view(View::closeButton), "close");
        QTest::mouseClick(&w->window, Qt::LeftButton, {}, centreOf(close));
        QCOMPARE(w->calls, (QStringList{QStringLiteral("fullscreen"), QStringLiteral("close")}));

        const QRectF bar = sceneRect(w->host(View::controlBar));
        // Six points inside the bar's left end lies on the glass and not on a button, which is the
        // case that could fall through to the video.
        QTest::mouseClick(&w->window, Qt::LeftButton, {},
                          QPoint(int(bar.left() + 6), int(bar.center().y())));
        QTest::mouseClick(&w->window, Qt::LeftButton, {},
                          sceneRect(w->host(View::signalBadge)).center().toPoint());
        QCOMPARE(w->calls.count(QStringLiteral("click")), 0);

        // Once hidden, the chrome takes no presses: they reach the video.
        w->overlay->setChromeVisible(false, false);
        // The chrome was hidden without a fade, so the click can follow at once. It goes to the
        // middle of where the bar was.
        QTest::mouseClick(&w->window, Qt::LeftButton, {}, bar.center().toPoint());
        QCOMPARE(w->calls.count(QStringLiteral("click")), 1);
    }

    void scroll_data()
    {
        QTest::addColumn<WheelEvents>("events");
        QTest::addColumn<QList<double>>("steps");
        QTest::addColumn<double>("remainder");
        // Four pixels make one step, and the part left over is carried to the next event. Here 1 +
        // 1 + 3 = 5 pixels give 1.25 steps: one is reported and 0.25 remains.
        QTest::newRow("precise steps build up")
            << WheelEvents{precise(1), precise(1), precise(3)} << QList<double>{1} << 0.25;
        // 13 pixels are 3.25 steps. The three whole ones are reported in a single call.
        QTest::newRow("precise, several steps at once")
            << WheelEvents{precise(13)} << QList<double>{3} << 0.25;
        // Whole steps are taken towards zero: -6 pixels are -1.5 steps, which reports -1 and keeps
        // -0.5.
        QTest::newRow("precise downwards")
            << WheelEvents{precise(-3), precise(-3)} << QList<double>{-1} << -0.5;
        // A notch of the wheel is worth two steps, so half a notch still gives one.
        QTest::newRow("one line up") << WheelEvents{lines(1)} << QList<double>{2} << 0.0;
        QTest::newRow("one line down") << WheelEvents{lines(-1)} << QList<double>{-2} << 0.0;
        QTest::newRow("half a line") << WheelEvents{lines(0.5)} << QList<double>{1} << 0.0;
        // Both kinds of event share one remainder: 3 pixels leave 0.75, a notch down takes away 2,
        // and of the -1.25 the whole step is reported and -0.25 stays.
        QTest::newRow("a line against a precise remainder")
            << WheelEvents{precise(3), lines(-1)} << QList<double>{-1} << -0.25;
        // Events that are not mainly vertical are skipped without touching the remainder. (3, 10)
        // is mostly sideways and (4, -4) is a tie, which also counts as sideways, so only 2 + 2
        // pixels add up, to exactly one step.
        QTest::newRow("horizontal swipe keeps the remainder")
            << WheelEvents{precise(2), precise(3, 10), precise(4, -4), precise(2)}
            << QList<double>{1} << 0.0;
        QTest::newRow("horizontal lines") << WheelEvents{lines(0, 1)} << QList<double>{} << 0.0;
    }
    void scroll()
    {
        QFETCH(WheelEvents, events);
        QFETCH(QList<double>, steps);
        QFETCH(double, remainder);
        const QPointF at = w->bareVideo();
        for (const WheelEvent& wheel : events) {
            // Both deltas are passed as the row gives them; a null pixel delta is what marks the
            // event as coming from a wheel with notches.
            QWheelEvent event(at, w->window.mapToGlobal(at), wheel.pixels, wheel.angle,
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(&w->window, &event);
        }
        QCOMPARE(w->scrolls, steps);
        // Every remainder in the rows is a multiple of a quarter, which a double holds exactly, so
        // the comparison with 0.0 is sound.
        QCOMPARE(w->overlay->scrollRemainder(), remainder);
    }

    // Only local files are taken from a drop, in the order they were given. Text and web addresses
    // are passed over, and a drop with nothing else is refused.
    void drop_data()
    {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QUrl>>("files");
        const QUrl video = QUrl::fromLocalFile(QStringLiteral("/videos/one.mkv"));
        const QUrl subtitle = QUrl::fromLocalFile(QStringLiteral("/videos/one.en.srt"));
        const QUrl web(QStringLiteral("https://example.org/two.mp4"));
        QTest::newRow("text") << QList<QUrl>{} << "some text" << QList<QUrl>{};
        QTest::newRow("a web address") << QList<QUrl>{web} << "" << QList<QUrl>{};
        QTest::newRow("files in order")
            << QList<QUrl>{video, subtitle} << "" << QList<QUrl>{video, subtitle};
        QTest::newRow("files among other items")
            << QList<QUrl>{web, subtitle} << "" << QList<QUrl>{subtitle};
    }
    void drop()
    {
        QFETCH(QList<QUrl>, urls);
        QFETCH(QString, text);
        QFETCH(QList<QUrl>, files);
        QMimeData data;
        // Each format is set only when its row has it, so that the mime data does not claim to
        // hold addresses or text that are empty.
        if (!urls.isEmpty()) {
            data.setUrls(urls);
        }
        if (!text.isEmpty()) {
            data.setText(text);
        }
        const QPointF at = w->bareVideo();
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::NoButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(&w->window, &enter);
        // The answer is already given as the drag enters, which is what lets the source show
        // whether a drop would be taken.
        QCOMPARE(enter.isAccepted(), !files.isEmpty());
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w->window, &drop);
        QCOMPARE(drop.isAccepted(), !files.isEmpty());
        if (files.isEmpty()) {
            QVERIFY(w->drops.isEmpty());
        } else {
            // Move is offered as well, but copy has to be the answer: a source told of a move may
            // remove its files.
            QCOMPARE(drop.dropAction(), Qt::CopyAction);
            // One call with all the files, not one call for each.
            QCOMPARE(w->drops, QList<QList<QUrl>>{files});
        }
    }

    // Pointer movement over the video and over the controls alike is activity.
    void movementIsActivity()
    {
        QTest::mouseMove(&w->window, w->bareVideo());
        // At least one, as how many move events the window gets is not fixed.
        QTRY_VERIFY(w->activity >= 1);
        const int before = w->activity;
        // A button handles hovering itself, so this shows that the overlay still hears of movement
        // over an item that uses it.
        QTest::mouseMove(&w->window, centreOf(w->barItem("playPause")));
        QTRY_VERIFY(w->activity > before);
    }

    void chromeFade()
    {
        const QList<QQuickItem*> chrome = w->overlay->chromeViews();
        // The list and its order are part of the contract: these four fade together, and the toast
        // is not among them.
        QCOMPARE(chrome, (QList<QQuickItem*>{w->host(View::closeButton), w->host(View::signalBadge),
                                             w->host(View::infoPanel), w->host(View::controlBar)}));
        // Tests a condition on all four views together, so that one lagging behind or hidden too
        // early fails the check.
        const auto all = [&chrome](const std::function<bool(QQuickItem*)>& test) {
            return std::all_of(chrome.begin(), chrome.end(), test);
        };

        // A show within the hide's 0.35 s wins: the late end of the hide hides nothing.
        w->overlay->setChromeVisible(false, true);
        // Waits until the fade is visibly under way, so that the show below really interrupts it.
        QTRY_VERIFY(all([](QQuickItem* view) { return view->opacity() < 0.9; }));
        QVERIFY(all([](QQuickItem* view) { return view->opacity() > 0 && view->isVisible(); }));
        w->overlay->setChromeVisible(true, true);
        // Longer than the whole fade, so that the end of the interrupted hide would have come by
        // now.
        QTest::qWait(600);
        QVERIFY(all([](QQuickItem* view) { return view->opacity() == 1 && view->isVisible(); }));

        // A hide left alone ends hidden; the toast is not part of the chrome.
        w->chrome.setToast(QStringLiteral("Volume 30%"));
        w->overlay->setChromeVisible(false, true);
        QTest::qWait(200);
        // 0.2 seconds into a fade of 0.35 the views must still be visible; they are hidden at its
        // end and not at its start.
        QVERIFY(all([](QQuickItem* view) { return view->isVisible(); }));
        QTRY_VERIFY(all([](QQuickItem* view) { return !view->isVisible(); }));
        QVERIFY(all([](QQuickItem* view) { return view->opacity() == 0; }));
        QVERIFY(w->host(View::toast)->isVisible());
        QCOMPARE(w->host(View::toast)->opacity(), 1.0);

        w->overlay->setChromeVisible(true, false);
        // Without animation the views are back before the call returns, hence no wait here.
        QVERIFY(all([](QQuickItem* view) { return view->opacity() == 1 && view->isVisible(); }));
    }

    void mouseInsideChrome()
    {
        // Moves the real pointer, since isMouseInsideChrome takes no position, and waits until the
        // system reports it there. The result is false where the pointer cannot be moved, and the
        // QVERIFY around each call then stops the test.
        const auto pointAt = [this](QPoint scene) {
            const QPoint global = w->window.mapToGlobal(scene);
            QCursor::setPos(global);
            return QTest::qWaitFor([global] { return QCursor::pos() == global; });
        };
        const QPoint overBar = w->overlay->controlsFrame().center().toPoint();
        QVERIFY(pointAt(overBar));
        QVERIFY(w->overlay->isMouseInsideChrome());
        QVERIFY(pointAt(sceneRect(w->host(View::closeButton)).center().toPoint()));
        QVERIFY(w->overlay->isMouseInsideChrome());

        // The toast does not count.
        w->chrome.setToast(QStringLiteral("Added to queue"));
        // The toast has to be laid out first; before that its centre would not lie on it.
        QTRY_VERIFY(w->host(View::toast)->width() > 0);
        QVERIFY(pointAt(sceneRect(w->host(View::toast)).center().toPoint()));
        QVERIFY(!w->overlay->isMouseInsideChrome());
        QVERIFY(pointAt(w->bareVideo()));
        QVERIFY(!w->overlay->isMouseInsideChrome());

        w->overlay->setChromeVisible(false, false);
        // The same point as at the start, over the bar: once the chrome is hidden its area no
        // longer counts.
        QVERIFY(pointAt(overBar));
        QVERIFY(!w->overlay->isMouseInsideChrome());
    }
};

// The views over a real engine playing generated clips, each checked and kept as a screenshot
// under artifacts/overlay in the build tree. The video itself is not drawn (the engine runs
// without video output); the window's black stands in for it.
class OverlayViewsTest : public QObject {
    Q_OBJECT
    TestHome home;
    // As in the pointer suite, the fixture is declared before the window so that it outlives it.
    std::unique_ptr<ModelFixture> fixture;
    std::unique_ptr<OverlayWindow> w;

    PlaybackModel& model() { return *fixture->model; }

    // Shows a new window, plays the clip in it and pauses it. It returns false at the first step
    // that fails, as QVERIFY cannot be used in a function with a result; callers wrap the call in
    // QVERIFY. A test that wants playback to run has to toggle it again.
    bool play(const QString& clip, QSize size = QSize(1200, 700))
    {
        w = std::make_unique<OverlayWindow>(model(), size);
        // The window comes first: the clip is not started at all if it cannot be shown.
        if (!w->show() || !fixture->playUntilLoaded(media(clip))) {
            return false;
        }
        // Paused at the start, so that what is drawn does not change under the screenshot.
        model().togglePlayback();
        // The pause is waited for with a generous limit, because the engine may be slow on a
        // loaded machine.
        return QTest::qWaitFor([this] { return model().isPaused(); }, 20000);
    }

    // Writes to the engine past the model's own setters, so the model can learn of the change only
    // from the engine's report.
    void setEngineProperty(const char* name, const QString& value)
    {
        model().engine().setProperty(QString::fromLatin1(name), value);
    }

private Q_SLOTS:
    // Only the model is made here. Each test makes its own window, directly or through play, since
    // sizes and clips differ.
    void init()
    {
        fixture = std::make_unique<ModelFixture>(home);
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Brontel/Overlay|No symbol")));
    }
    void cleanup()
    {
        w.reset();
        fixture.reset();
    }

    // Checks the bar at two window sizes and while scrubbing past the end. The clip is a single
    // file without chapters, so the buttons for those are hidden.
    void controlBar()
    {
        QVERIFY(play(QStringLiteral("clip.mp4")));
        QTRY_VERIFY(model().duration() > 2);
        const QRectF bar = w->overlay->controlsFrame();
        QCOMPARE(bar.width(), 760.0);
        // Centred: (1200 - 760) / 2 = 220.
        QCOMPARE(bar.left(), 220.0);
        QCOMPARE(bar.bottom(), 700 - 22.0);
        // The clip may have run for a moment before it was paused, but the clock cuts fractions
        // and still shows zero.
        QCOMPARE(w->barItem("elapsed")->property("text").toString(), QStringLiteral("0:00"));
        QCOMPARE(w->barItem("remaining")->property("text").toString(),
                 QStringLiteral("-") + formatClock(model().duration()));
        // The symbol shows what a press would do, so a paused player shows play.
        QCOMPARE(symbolOf(w->barItem("playPause")), QStringLiteral("play.fill"));
        QVERIFY(!w->barItem("previous")->isVisible());
        QVERIFY(!w->barItem("chapters")->isVisible());
        const QImage image = w->grab(QStringLiteral("controlbar-1200"));
        QVERIFY(drawnShare(image, bar) > 0.5);
        // The strip beside the bar, ending 4 points before it, must be entirely black: the bar
        // draws nothing beyond its edge there.
        QCOMPARE(drawnShare(image, QRectF(0, bar.top(), bar.left() - 4, bar.height())), 0.0);

        // Scrubbed past the end the timeline follows the pointer, and the remaining time
        // stops at zero instead of going negative.
        model().beginScrubbing();
        model().scrub(model().duration() + 5);
        QCOMPARE(w->barItem("elapsed")->property("text").toString(),
                 formatClock(model().duration() + 5));
        QCOMPARE(w->barItem("remaining")->property("text").toString(), QStringLiteral("-0:00"));
        w->grab(QStringLiteral("controlbar-scrubbed-past-end"));
        model().endScrubbing();

        w->window.resize(600, 420);
        QTRY_COMPARE(w->overlay->controlsFrame().width(), 560.0);
        QCOMPARE(w->overlay->controlsFrame().left(), 20.0);
        w->grab(QStringLiteral("controlbar-600"));
        // Everything in the bar still fits inside it.
        const QRectF narrow = w->overlay->controlsFrame();
        // The names cover the bar from end to end, and the name is the failure message, so a
        // failing run tells which item stuck out.
        for (const char* name : {"mute", "back", "playPause", "speed", "fullscreen", "remaining"}) {
            QVERIFY2(narrow.contains(sceneRect(w->barItem(name))), name);
        }
    }

    void speedLabel()
    {
        QVERIFY(play(QStringLiteral("clip.mp4")));
        QQuickItem* speed = w->barItem("speed");
        QVERIFY(!speed->property("highlighted").toBool());
        // Each entry has the text sent to the engine, the value the model must hold and whether
        // the label stands out. 1.0005 is stored as it is, but reads as 1 at two decimals and so
        // is not marked, while 0.99 is.
        for (const auto& [text, value, highlighted] :
             {std::tuple{"1.25", 1.25, true}, std::tuple{"0.99", 0.99, true},
              std::tuple{"1.0005", 1.0005, false}}) {
            setEngineProperty("speed", QString::fromLatin1(text));
            QTRY_COMPARE(model().speed(), value);
            QCOMPARE(speed->property("highlighted").toBool(), highlighted);
            if (value == 1.25) {
                w->grab(QStringLiteral("speed-1.25"));
            }
        }

        // The menu lists the steps; choosing one sends it to the engine in its exact form.
        QTest::mouseClick(&w->window, Qt::LeftButton, {}, centreOf(speed));
        auto* menu = speed->property("menu").value<QObject*>();
        QVERIFY(menu);
        // opened turns true only once the menu has finished opening, and its items are at their
        // final places for the click below.
        QTRY_VERIFY(menu->property("opened").toBool());
        w->grab(QStringLiteral("speed-menu"));
        // An open menu lives in the window's overlay layer and not inside the bar, so its items
        // are searched for from the window's content down.
        const QList<QQuickItem*> items = findItems(w->window.contentItem(), [](QQuickItem* item) {
            return item->objectName().startsWith(QStringLiteral("speed "));
        });
        QCOMPARE(items.size(), 9);
        QQuickItem* quarter = findItem(w->window.contentItem(), QStringLiteral("speed 0.25"));
        QVERIFY(quarter);
        // Forgets the speeds written above, so that the list below holds only what the click sent.
        fixture->api->clear();
        QTest::mouseClick(&w->window, Qt::LeftButton, {}, centreOf(quarter));
        // The model holds the new speed at once, not on the engine's echo.
        QCOMPARE(model().speed(), 0.25);
        QCOMPARE(fixture->api->writesOf(QStringLiteral("speed")), QStringList{"0.25"});
        QTRY_VERIFY(!menu->property("visible").toBool());
        QVERIFY(speed->property("highlighted").toBool());
    }

    // Each button reaches the model or the engine as it should.
    void transportButtons()
    {
        QVERIFY(play(QStringLiteral("clip.mp4")));
        // Clears the recorded calls before each click, so every comparison below covers that one
        // click.
        const auto click = [this](const char* name) {
            fixture->api->clear();
            QTest::mouseClick(&w->window, Qt::LeftButton, {}, centreOf(w->barItem(name)));
        };
        click("playPause");
        // play left the clip paused, so the first press resumes it, and the engine is told to
        // switch pause off.
        QCOMPARE(fixture->api->writesOf(QStringLiteral("pause")), QStringList{"no"});
        QTRY_COMPARE(symbolOf(w->barItem("playPause")), QStringLiteral("pause.fill"));
        click("playPause");
        QTRY_VERIFY(model().isPaused());
        click("forward");
        // The amount is sent as text with its decimal, and as a step relative to the engine's own
        // position.
        QCOMPARE(fixture->api->commands, (QList<QStringList>{{"seek", "10.0", "relative"}}));
        click("back");
        QCOMPARE(fixture->api->commands, (QList<QStringList>{{"seek", "-10.0", "relative"}}));

        // The volume slider sets the volume where it is clicked.
        QQuickItem* volume = w->barItem("volume");
        // The knob is 16 points wide, and its centre travels from 8 points after the left end to 8
        // before the right one. A quarter of that stretch is a volume of 25; the allowance of 2 is
        // for clicking on a whole point.
        const QRectF track = sceneRect(volume).adjusted(8, 0, -8, 0);
        QTest::mouseClick(&w->window, Qt::LeftButton, {},
                          QPoint(int(track.left() + track.width() / 4), int(track.center().y())));
        QTRY_VERIFY(std::abs(model().volume() - 25) < 2);
        QVERIFY(!fixture->api->writesOf(QStringLiteral("volume")).isEmpty());

        QQuickItem* fullscreen = w->barItem("fullscreen");
        QCOMPARE(symbolOf(fullscreen), QStringLiteral("arrow.up.left.and.arrow.down.right"));
        QCOMPARE(fullscreen->property("help").toString(), QStringLiteral("Full screen (F)"));
        // The symbol follows the engine's property, so a report of full screen is enough; the
        // window itself is not switched.
        fixture->feed(MpvProperty::fullscreen, MpvValue::flag(true));
        QCOMPARE(symbolOf(fullscreen), QStringLiteral("arrow.down.right.and.arrow.up.left"));
        QCOMPARE(fullscreen->property("help").toString(), QStringLiteral("Exit full screen (F)"));
        // The button changes its symbol and help, but is never drawn as switched on.
        QVERIFY(!fullscreen->property("active").toBool());
    }

    // Previous and next appear for a queue of two or more, each disabled at its end.
    void queueButtons()
    {
        // The window is made before the files are opened, so the buttons fetched here have to
        // appear and change by themselves as the queue fills.
        w = std::make_unique<OverlayWindow>(model());
        QVERIFY(w->show());
        QQuickItem* previous = w->barItem("previous");
        QQuickItem* next = w->barItem("next");
        model().open(QList<QUrl>{QUrl::fromLocalFile(media(QStringLiteral("clip.mp4"))),
                                 QUrl::fromLocalFile(media(QStringLiteral("long.mp4")))});
        QTRY_COMPARE(model().queue().size(), 2);
        // The list can arrive before the engine has chosen its entry, so the current mark is
        // waited for separately.
        QTRY_VERIFY(model().queue().at(0).isCurrent);
        QVERIFY(previous->isVisible() && next->isVisible());
        // At the first of two entries there is nothing before it, so only next can be pressed.
        QVERIFY(!previous->isEnabled());
        QVERIFY(next->isEnabled());
        w->grab(QStringLiteral("controlbar-queue"));

        fixture->api->clear();
        QTest::mouseClick(&w->window, Qt::LeftButton, {}, centreOf(next));
        // The button sends the engine's own queue command; the model's queue changes only with the
        // report that is awaited next.
        QCOMPARE(fixture->api->commands, QList<QStringList>{{"playlist-next"}});
        QTRY_VERIFY(model().queue().at(1).isCurrent);
        // The buttons follow the queue's position, which can come in an event of its own.
        QTRY_VERIFY(previous->isEnabled());
        QTRY_VERIFY(!next->isEnabled());
        fixture->api->clear();
        QTest::mouseClick(&w->window, Qt::LeftButton, {}, centreOf(previous));
        QCOMPARE(fixture->api->commands, QList<QStringList>{{"playlist-prev"}});
    }

    // The limits are 34 and 67, each belonging to the louder symbol: 33.9 shows one wave and 34
    // two, 66.9 two and 67 three. Mute wins over any volume.
    void volumeSymbol_data()
    {
        QTest::addColumn<double>("volume");
        QTest::addColumn<bool>("mute");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("silent") << 0.0 << false << "speaker.slash.fill";
        QTest::newRow("just below a third") << 33.9 << false << "speaker.wave.1.fill";
        QTest::newRow("34") << 34.0 << false << "speaker.wave.2.fill";
        QTest::newRow("66.9") << 66.9 << false << "speaker.wave.2.fill";
        QTest::newRow("67") << 67.0 << false << "speaker.wave.3.fill";
        QTest::newRow("muted at full volume") << 100.0 << true << "speaker.slash.fill";
    }
    void volumeSymbol()
    {
        QFETCH(double, volume);
        QFETCH(bool, mute);
        QFETCH(QString, symbol);
        w = std::make_unique<OverlayWindow>(model());
        QVERIFY(w->show());
        model().setVolume(volume);
        if (mute) {
            // Muting goes through the button, so the row also covers what the button sends.
            QTest::mouseClick(&w->window, Qt::LeftButton, {}, centreOf(w->barItem("mute")));
            QCOMPARE(fixture->api->writesOf(QStringLiteral("mute")), QStringList{"yes"});
            QTRY_VERIFY(model().isMuted());
        }
        // The bar's own property and the symbol on the button are both compared, so a button that
        // does not follow the property is noticed.
        QCOMPARE(w->bar()->property("volumeSymbol").toString(), symbol);
        QCOMPARE(symbolOf(w->barItem("mute")), symbol);
    }

    // The model changes with the engine, so a second click before the engine's echo sends the
    // opposite value. The clicks are far enough apart not to make a double click.
    void muteClickedTwiceQuicklyUnmutes()
    {
        w = std::make_unique<OverlayWindow>(model());
        QVERIFY(w->show());
        QQuickItem* mute = w->barItem("mute");
        fixture->api->clear();
        QTest::mouseClick(&w->window, Qt::LeftButton, {}, centreOf(mute));
        // Checked without waiting: the model has to hold the new state at once, or the second
        // click would send "yes" again.
        QVERIFY(model().isMuted());
        QCOMPARE(symbolOf(mute), QStringLiteral("speaker.slash.fill"));
        // The engine's echo of the first may still arrive after the second; what counts is
        // what was sent, and where model and engine settle.
        QTest::mouseClick(&w->window, Qt::LeftButton, {}, centreOf(mute), 1000);
        QCOMPARE(fixture->api->writesOf(QStringLiteral("mute")), (QStringList{"yes", "no"}));
        // Asks the engine itself before the model, so that the two are shown to agree in the end.
        QTRY_COMPARE(readProperty(fixture->api->handle, "mute"), QStringLiteral("no"));
        QTRY_VERIFY(!model().isMuted());
    }

    // The open panel is held in the chrome state, and the popovers follow it in both directions:
    // setting the panel opens one, and dismissing one resets the panel. The information panel is a
    // separate switch.
    void panelButtons()
    {
        QVERIFY(play(QStringLiteral("chapters.mkv")));
        QQuickItem* chapters = w->barItem("chapters");
        QTRY_VERIFY(chapters->isVisible());
        QQuickItem* queue = w->barItem("queue");
        // A popover is a plain object and not an item, so findItem would not see it and findChild
        // is used.
        auto* chaptersPopover = w->bar()->findChild<QObject*>(QStringLiteral("chaptersPopover"));
        auto* queuePopover = w->bar()->findChild<QObject*>(QStringLiteral("queuePopover"));
        QVERIFY(chaptersPopover && queuePopover);

        QTest::mouseClick(&w->window, Qt::LeftButton, {}, centreOf(chapters));
        // The state changes with the click itself, while the popover's opened follows after its
        // opening transition and is waited for.
        QCOMPARE(w->chrome.panel(), PlayerPanel::Chapters);
        QVERIFY(chapters->property("active").toBool());
        QTRY_VERIFY(chaptersPopover->property("opened").toBool());

        // Opened from the keyboard, the queue replaces the chapters; the replaced popover
        // going away leaves the queue open.
        w->chrome.setPanel(PlayerPanel::Queue);
        // visible stays true until the closing transition is over, so this waits for the moment at
        // which the old popover could wrongly reset the panel.
        QTRY_VERIFY(!chaptersPopover->property("visible").toBool());
        QCOMPARE(w->chrome.panel(), PlayerPanel::Queue);
        QVERIFY(queuePopover->property("visible").toBool());
        QVERIFY(queue->property("active").toBool());
        QVERIFY(!chapters->property("active").toBool());
        w->grab(QStringLiteral("panel-queue-active"));

        // Dismissing the queue's popover closes the panel.
        QMetaObject::invokeMethod(queuePopover, "close");
        QTRY_COMPARE(w->chrome.panel(), PlayerPanel::None);

        // The same button twice leaves no panel shown, and the popover opens again after.
        QTest::mouseClick(&w->window, Qt::LeftButton, {}, centreOf(chapters));
        QCOMPARE(w->chrome.panel(), PlayerPanel::Chapters);
        // This press is also a press outside the open popover. Closing it for that reason must not
        // make the click open it again.
        QTest::mouseClick(&w->window, Qt::LeftButton, {}, centreOf(chapters));
        QCOMPARE(w->chrome.panel(), PlayerPanel::None);
        // The popover has to be entirely gone before it is opened once more below.
        QTRY_VERIFY(!chaptersPopover->property("visible").toBool());
        w->chrome.setPanel(PlayerPanel::Chapters);
        QTRY_VERIFY(chaptersPopover->property("opened").toBool());

        QQuickItem* info = w->barItem("info");
        QTest::mouseClick(&w->window, Qt::LeftButton, {}, centreOf(info));
        QVERIFY(w->chrome.showsInfo());
        QVERIFY(info->property("active").toBool());
        QTest::mouseClick(&w->window, Qt::LeftButton, {}, centreOf(info));
        QVERIFY(!w->chrome.showsInfo());
    }

    void timeline()
    {
        w = std::make_unique<OverlayWindow>(model());
        QVERIFY(w->show());
        QQuickItem* scrubber = w->barItem("scrubber");
        // With no file there is nothing to seek in. The range still ends at 1 and not at 0, so the
        // slider has a length to divide by.
        QVERIFY(!scrubber->isEnabled());
        QCOMPARE(scrubber->property("to").toDouble(), 1.0);
        // The chapter ticks are told by their size, 2 by 9, and are looked up anew at each call
        // because they come and go with the chapters.
        const auto marks = [this] {
            return findItems(w->bar(), [](QQuickItem* item) {
                return item->width() == 2 && item->height() == 9;
            });
        };
        QVERIFY(marks().isEmpty());

        QVERIFY(fixture->playUntilLoaded(media(QStringLiteral("chapters.mkv"))));
        model().togglePlayback();
        QTRY_VERIFY(model().isPaused());
        // The chapters can come after the load is reported, so they are waited for before the
        // ticks are counted.
        QTRY_COMPARE(model().chapters().size(), 3);
        QTRY_VERIFY(scrubber->isEnabled());
        QCOMPARE(scrubber->property("to").toDouble(), model().duration());

        // A tick for every chapter but the first, where it starts along the track.
        QTRY_COMPARE(marks().size(), 2);
        // The scrubber's width less half a knob at either end, the same inset as on the volume
        // slider. A chapter halfway through the file is expected in the middle of this stretch.
        const double track = scrubber->width() - 16;
        const QRectF scrubberRect = sceneRect(scrubber);
        for (int i = 0; i < 2; ++i) {
            // The first chapter has no tick, so tick 0 belongs to chapter 1.
            const double expected = scrubberRect.left() + 8 +
                                    track * model().chapters().at(i + 1).time / model().duration();
            QVERIFY(std::abs(sceneRect(marks().at(i)).center().x() - expected) < 0.5);
        }
        w->grab(QStringLiteral("timeline-chapters"));

        // Dragging the scrubber scrubs: the elapsed label follows the pointer, and letting go
        // seeks there exactly.
        fixture->api->clear();
        const QPoint start = scrubberRect.center().toPoint();
        // Four fifths along the track, which must give a position of 0.8 of the duration.
        const QPoint end(int(scrubberRect.left() + 8 + track * 0.8), start.y());
        QTest::mousePress(&w->window, Qt::LeftButton, {}, start);
        QTRY_VERIFY(model().isScrubbing());
        QTest::mouseMove(&w->window, end);
        // The pointer stops on a whole point, so the position is allowed to be a tenth of a second
        // off.
        QTRY_VERIFY(std::abs(model().scrubPosition() - model().duration() * 0.8) < 0.1);
        QCOMPARE(w->barItem("elapsed")->property("text").toString(),
                 formatClock(model().scrubPosition()));
        QTest::mouseRelease(&w->window, Qt::LeftButton, {}, end);
        // Letting go ends the scrubbing before the release returns, so the seek has already been
        // recorded.
        QVERIFY(!model().isScrubbing());
        const auto seeks = fixture->api->commands;
        QVERIFY(!seeks.isEmpty());
        // Only the last command matters, as the drag itself may have sent others.
        QCOMPARE(seeks.last().value(0), QStringLiteral("seek"));
        QCOMPARE(seeks.last().value(2), QStringLiteral("absolute+exact"));
    }

    // An empty tag or chapter means that the item must be hidden, not just blank. In chapters.mkv
    // the first chapter is the one playing.
    void signalBadge_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("chapter");
        QTest::newRow("standard range") << "clip.mp4"
                                        << ""
                                        << "";
        QTest::newRow("HDR10") << "hdr10.mkv"
                               << "HDR10"
                               << "";
        QTest::newRow("HLG") << "hlg.mkv"
                             << "HLG"
                             << "";
        QTest::newRow("with chapters") << "chapters.mkv"
                                       << ""
                                       << "Opening";
    }
    void signalBadge()
    {
        QFETCH(QString, clip);
        QFETCH(QString, tag);
        QFETCH(QString, chapter);
        QVERIFY(play(clip));
        QQuickItem* badge = w->overlay->view(View::signalBadge);
        // The range is known only when the engine has reported the picture's parameters, which can
        // be after the load.
        QTRY_COMPARE(badge->property("tag").toString(), tag);
        QQuickItem* rangeTag = findItem(badge, QStringLiteral("rangeTag"));
        QCOMPARE(rangeTag->isVisible(), !tag.isEmpty());
        QQuickItem* chapterLine = findItem(badge, QStringLiteral("chapter"));
        QTRY_COMPARE(chapterLine->isVisible(), !chapter.isEmpty());
        QCOMPARE(chapterLine->property("text").toString(), chapter);
        QCOMPARE(findItem(badge, QStringLiteral("title"))->property("text").toString(),
                 model().title());

        const QImage image = w->grab(QStringLiteral("badge-") + QFileInfo(clip).baseName());
        QVERIFY(drawnShare(image, sceneRect(badge)) > 0.5);
        if (!tag.isEmpty()) {
            // Silver: from white to light grey, with dark lettering on it.
            const QRectF tagRect = sceneRect(rangeTag);
            // Both samples are taken 3 points inside the tag's ends at half its height, which
            // shows the shading from white on the left to grey on the right.
            const QRgb leading = pixelAt(image, QPointF(tagRect.left() + 3, tagRect.center().y()));
            QVERIFY(qRed(leading) > 230 && qGreen(leading) > 230 && qBlue(leading) > 230);
            const QRgb trailing =
                pixelAt(image, QPointF(tagRect.right() - 3, tagRect.center().y()));
            QVERIFY(qRed(trailing) > 190 && qRed(trailing) < 225);
        }
    }

    void dolbyVisionIsGold()
    {
        w = std::make_unique<OverlayWindow>(model());
        QVERIFY(w->show());
        // libmpv here reports no Dolby Vision, so the colour matrix stands in for a real file.
        fixture->feed(MpvProperty::mediaTitle, MpvValue::string(QStringLiteral("Dolby")));
        QQuickItem* badge = w->overlay->view(View::signalBadge);
        // Fed with a title alone, the badge has no gold yet; the colour matrix below is the only
        // change, so it must be the cause.
        QVERIFY(!badge->property("isGold").toBool());
        fixture->feed(MpvProperty::colormatrix, MpvValue::string(QStringLiteral("dolbyvision")));
        QTRY_COMPARE(badge->property("tag").toString(), QStringLiteral("DOLBY VISION"));
        QVERIFY(badge->property("isGold").toBool());
        const QImage image = w->grab(QStringLiteral("badge-dolby-vision"));
        const QRectF tagRect = sceneRect(findItem(badge, QStringLiteral("rangeTag")));
        const QRgb leading = pixelAt(image, QPointF(tagRect.left() + 3, tagRect.center().y()));
        // Gold against silver: the red stays high while the blue falls well below it.
        QVERIFY(qRed(leading) > 240 && qBlue(leading) < 170);
    }

    void infoPanel()
    {
        QVERIFY(play(QStringLiteral("clip.mp4")));
        // The codec reads as a placeholder until the engine reports it, and comparing the rows
        // before that would say little.
        QTRY_VERIFY(model().codec() != PlaybackModel::placeholder);
        QQuickItem* panel = w->overlay->view(View::infoPanel);
        QVERIFY(!panel->isVisible());
        w->chrome.setShowsInfo(true);
        QTRY_VERIFY(panel->isVisible());

        // Nine items from the top: three rows, the divider, five rows.
        QList<QQuickItem*> items = findItems(panel, [](QQuickItem* item) {
            // The divider is known by its object name, and the rows by having a label property at
            // all.
            return item->objectName() == u"divider" || item->property("label").isValid();
        });
        // The order in the item tree need not be the order on screen, so the items are sorted by
        // height in the scene before their labels are compared.
        std::sort(items.begin(), items.end(),
                  [](QQuickItem* a, QQuickItem* b) { return sceneRect(a).y() < sceneRect(b).y(); });
        QStringList labels;
        QStringList values;
        for (QQuickItem* item : items) {
            // The divider becomes a bar in the list of labels. It also adds an entry to the
            // values, an empty one, so the same index means the same row in both lists.
            labels << (item->objectName() == u"divider" ? QStringLiteral("|")
                                                        : item->property("label").toString());
            values << item->property("value").toString();
        }
        QCOMPARE(labels, (QStringList{"Signal", "Output", "Display", "|", "Video", "Codec",
                                      "Decoder", "Container", "Dropped"}));
        QCOMPARE(values.at(0), QStringLiteral("SDR"));
        QCOMPARE(values.at(4),
                 model().videoSize() + QStringLiteral(" \u00b7 ") + model().frameRate());
        QCOMPARE(values.at(5), model().codec());
        QCOMPARE(values.at(7), model().container());
        // Both counts are zero and shown all the same; the row is not left blank when nothing was
        // dropped.
        QCOMPARE(values.at(8), QStringLiteral("0 decode \u00b7 0 output"));
        QCOMPARE(items.at(3)->height(), 1.0);
        const QImage image = w->grab(QStringLiteral("info-panel"));
        QVERIFY(drawnShare(image, sceneRect(panel)) > 0.6);
    }

    // In the smallest player window the panel keeps to the room above the control bar and
    // scrolls; with room enough it shows whole and does not scroll.
    void infoPanelKeepsClearOfTheBar_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("minimum size") << QSize(520, 300) << true;
        QTest::newRow("roomy") << QSize(1200, 700) << false;
    }

    void infoPanelKeepsClearOfTheBar()
    {
        QFETCH(QSize, size);
        QFETCH(bool, scrolls);
        w = std::make_unique<OverlayWindow>(model(), size);
        QVERIFY(w->show());
        w->chrome.setShowsInfo(true);
        const QQuickItem* info = w->host(View::infoPanel);
        const QQuickItem* bar = w->host(View::controlBar);
        QTRY_COMPARE(info->width(), 330.0);
        QTRY_VERIFY(info->height() > 0);
        // At least 10 points stay free between the panel and the bar, with half a point allowed
        // for rounding. The message gives both positions, as a bare failure would not tell how far
        // the panel reaches.
        QVERIFY2(info->y() + info->height() + 10 <= bar->y() + 0.5,
                 qPrintable(QStringLiteral("panel ends at %1, bar starts at %2")
                                .arg(info->y() + info->height())
                                .arg(bar->y())));
        auto* scroll = findItem(w->overlay->view(View::infoPanel), QStringLiteral("infoScroll"));
        QVERIFY(scroll);
        // The panel can be dragged only when its content does not fit, so in a roomy window it
        // does not take drags for nothing.
        QCOMPARE(scroll->property("interactive").toBool(), scrolls);
        // The bar is drawn over the panel, not under it.
        const QList<QQuickItem*> hosts = bar->parentItem()->childItems();
        // Of siblings with the same z the later one is drawn on top. The casts only satisfy
        // indexOf, which takes the list's own pointer type; nothing is changed through them.
        QVERIFY(hosts.indexOf(const_cast<QQuickItem*>(bar)) >
                hosts.indexOf(const_cast<QQuickItem*>(info)));
        w->grab(QStringLiteral("info-panel-%1x%2").arg(size.width()).arg(size.height()));
    }

    void toastWhileChromeHidden()
    {
        QVERIFY(play(QStringLiteral("clip.mp4")));
        w->overlay->setChromeVisible(false, true);
        // The hide is animated, so its end is awaited before the toast is set; otherwise the
        // picture could still hold fading controls.
        QTRY_VERIFY(!w->host(View::controlBar)->isVisible());
        w->chrome.setToast(QStringLiteral("Added to queue"));
        QQuickItem* toast = w->overlay->view(View::toast);
        QTRY_VERIFY(toast->isVisible());
        QCOMPARE(findItem(toast, QStringLiteral("text"))->property("text").toString(),
                 QStringLiteral("Added to queue"));
        const QImage image = w->grab(QStringLiteral("toast-chrome-hidden"));
        QVERIFY(drawnShare(image, sceneRect(toast)) > 0.5);
        // Nothing of the chrome is drawn: the window is black outside the toast.
        QCOMPARE(drawnShare(image, QRectF(0, 80, 1200, 620)), 0.0);
        // The left part of the top strip, where the close button would be. The rest of that strip
        // is left out because the toast is drawn in it.
        QCOMPARE(drawnShare(image, QRectF(0, 0, 200, 80)), 0.0);

        // An empty text takes the toast away.
        w->chrome.setToast(QString());
        QTRY_VERIFY(!toast->isVisible());
    }

    // While the controls are hidden, playing on leaves the window alone: every change to the
    // hidden timeline would draw the whole window again between the video's frames. Shown
    // again, the bar has caught up with playback.
    void hiddenTimelineDrawsNothing()
    {
        QVERIFY(play(QStringLiteral("clip.mp4")));
        // play leaves the clip paused; this starts it again.
        model().togglePlayback();
        QTRY_VERIFY_WITH_TIMEOUT(!model().isPaused(), 20000);
        // Counted on the scene graph's thread.
        auto frames = std::make_shared<std::atomic<int>>(0);
        // Qt emits frameSwapped on the render thread where there is one. The direct connection
        // counts there at once, without waiting for this thread's event loop, so the counter is
        // atomic; the lambda shares its ownership, so it lives as long as the connection.
        connect(
            &w->window, &QQuickWindow::frameSwapped, this, [frames] { ++*frames; },
            Qt::DirectConnection);
        w->overlay->setChromeVisible(false, false);
        QTRY_VERIFY(!w->host(View::controlBar)->isVisible());
        // The frame that takes the chrome away.
        QTRY_VERIFY_WITH_TIMEOUT(*frames > 0, 20000);
        // Waits until playback has advanced by the given time from now. Going by the model's
        // position and not by the wall clock proves that the file really played on.
        const auto playedOn = [this](double seconds) {
            const double from = model().elapsed();
            return QTest::qWaitFor([&] { return model().elapsed() >= from + seconds; }, 20000);
        };
        // Half a second for frames that were already on their way before the count starts from
        // zero.
        QVERIFY(playedOn(0.5));
        *frames = 0;
        QVERIFY(playedOn(1.5));
        // Not one frame in 1.5 seconds of playback, although the elapsed time changed throughout.
        QCOMPARE(frames->load(), 0);

        // Paused first, so that the label and the model cannot move apart between the two readings
        // below.
        model().togglePlayback();
        QTRY_VERIFY_WITH_TIMEOUT(model().isPaused(), 20000);
        w->overlay->setChromeVisible(true, false);
        QTRY_VERIFY(w->host(View::controlBar)->isVisible());
        QCOMPARE(w->barItem("elapsed")->property("text").toString(),
                 formatClock(model().elapsed()));
    }

    // Along a long file's timeline the engine's steps are a fraction of a pixel: the window
    // draws again only once the knob and the fill reach another pixel.
    void longTimelineDrawsOnlyWhatMoves()
    {
        // An engine of its own, prepared before the component that imports the overlay module is
        // set, so this test does not touch the shared one.
        QQmlEngine engine;
        prepareOverlayQml(engine);
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick
import Brontel.Overlay
OverlaySlider { x: 10; y: 10; width: 400; from: 0; to: 7200 }
)",
                          QUrl());
        // The created object belongs to the caller. setParentItem below gives it only a place in
        // the scene, so the pointer stays its owner.
        std::unique_ptr<QQuickItem> slider(qobject_cast<QQuickItem*>(component.create()));
        QVERIFY2(slider, qPrintable(component.errorString()));
        // The knob's centre runs along 384 pixels: 85.6 s are 4.57 of them.
        slider->setProperty("value", 85.6);
        QQuickWindow window;
        window.resize(420, 40);
        slider->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Counted on the scene graph's thread.
        auto frames = std::make_shared<std::atomic<int>>(0);
        connect(
            &window, &QQuickWindow::frameSwapped, this, [frames] { ++*frames; },
            Qt::DirectConnection);
        // The window's first frames are let through before the counter is reset; what follows
        // counts changes of the value alone.
        QTest::qWait(100);
        *frames = 0;
        // Eight seconds of a two-hour file, as the engine reports them: under half a pixel.
        for (double at = 85.8; at < 93.5; at += 0.2) {
            // The last value, about 93.4, is 93.4 / 7200 x 384 = 4.98 pixels along. From 4.57 to
            // there the knob never leaves the range that rounds to 5, so there is nothing new to
            // draw.
            slider->setProperty("value", at);
            // Lets the event loop run between the values, so that each one has a chance to cause a
            // frame and they are not merged into one.
            QTest::qWait(5);
        }
        QTest::qWait(100);
        QCOMPARE(frames->load(), 0);
        // A minute on, the knob is three pixels further.
        slider->setProperty("value", 140);
        // This also proves the counter: with frames arriving now, the zero above means that none
        // were drawn.
        QTRY_VERIFY(frames->load() > 0);
    }

    // The pieces other windows build on: grouped glass shows its content as it is, and glass
    // buttons are bordered, the prominent one filled with the accent colour.
    void glassPieces()
    {
        // Builds a small scene from the module's parts alone, without a model or an overlay. Sizes
        // and properties are checked first, then the colours in a grabbed picture.
        QQmlEngine engine;
        prepareOverlayQml(engine);
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick
import Brontel.Overlay
Item {
    GlassGroup {
        objectName: "group"
        x: 20; y: 20
        spacing: 6
        Row {
            objectName: "row"
            spacing: 6
            Repeater {
                model: ["HDR10 · PQ", "H264", "320 × 240"]
                delegate: Item {
                    required property string modelData
                    width: chip.implicitWidth + 24; height: 26
                    GlassSurface { anchors.fill: parent; capsule: true }
                    Text {
                        id: chip; anchors.centerIn: parent; text: parent.modelData
                        color: "white"; font.pixelSize: Theme.caption
                    }
                }
            }
        }
    }
    Row {
        x: 20; y: 80
        spacing: 10
        GlassButton { objectName: "prominent"; text: "Play Again"; prominent: true }
        GlassButton { objectName: "plain"; text: "Open Other…" }
    }
}
)",
                          QUrl());
        // Held here for the whole test, while the window takes the item only as a visual child.
        std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
        QVERIFY2(root, qPrintable(component.errorString()));
        QQuickWindow window;
        window.setColor(Qt::black);
        window.resize(420, 140);
        root->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QQuickItem* group = findItem(root.get(), QStringLiteral("group"));
        QQuickItem* row = findItem(root.get(), QStringLiteral("row"));
        QVERIFY(row->width() > 100);
        // The group adds no margin of its own: its implicit size is exactly that of the row inside
        // it. The width check above makes sure that the sizes compared are not both zero.
        QCOMPARE(QSizeF(group->implicitWidth(), group->implicitHeight()), row->size());
        QQuickItem* prominent = findItem(root.get(), QStringLiteral("prominent"));
        QQuickItem* plain = findItem(root.get(), QStringLiteral("plain"));
        QVERIFY(prominent->property("highlighted").toBool());
        QVERIFY(!plain->property("highlighted").toBool());
        // Neither button is flat, which is what gives both of them a border.
        QVERIFY(!prominent->property("flat").toBool() && !plain->property("flat").toBool());

        QTest::qWait(120);
        const QImage image = window.grabWindow();
        image.save(artifact(QStringLiteral("glass-pieces")));
        const QRectF filled = sceneRect(prominent);
        const QRgb accent = pixelAt(image, QPointF(filled.left() + 5, filled.center().y()));
        // A sample 5 points inside the left end, at half height. The accent is a blue, so the blue
        // must clearly exceed the red.
        QVERIFY(qBlue(accent) > qRed(accent) + 60);
        const QRectF bordered = sceneRect(plain);
        const QRgb face = pixelAt(image, QPointF(bordered.left() + 5, bordered.center().y()));
        // The plain button's face is close to grey, with blue and red less than 30 apart, so the
        // accent has not spread to it.
        QVERIFY(std::abs(qBlue(face) - qRed(face)) < 30);
    }

    // Everything at once, as a player with its information panel open looks.
    void wholeOverlay()
    {
        QVERIFY(play(QStringLiteral("chapters.mkv")));
        QTRY_VERIFY(model().codec() != PlaybackModel::placeholder);
        w->chrome.setShowsInfo(true);
        w->chrome.setToast(QStringLiteral("Subtitles: English"));
        setEngineProperty("speed", QStringLiteral("1.5"));
        // The speed was set in the engine, so the picture waits for the model to hear of it;
        // otherwise the bar could still show normal speed.
        QTRY_COMPARE(model().speed(), 1.5);
        w->grab(QStringLiteral("overlay-1200"));

        // Resting on a button shows its help.
        QTest::mouseMove(&w->window, centreOf(w->barItem("info")));
        // Searches the whole window by text, because the help is not drawn inside the button.
        // Hidden items are skipped, so only help that is on screen counts.
        const auto help = [this] {
            return findItems(w->window.contentItem(), [](QQuickItem* item) {
                return item->isVisible() &&
                       item->property("text").toString() == u"Playback info (I)";
            });
        };
        // Help appears after a short rest of the pointer, hence the wait.
        QTRY_VERIFY(!help().isEmpty());
        w->grab(QStringLiteral("overlay-tooltip"));
    }
};

int main(int argc, char** argv)
{
    // Created before the suites and destroyed after them, as the windows and fonts they use need a
    // running application.
    QGuiApplication app(argc, argv);
    FormatterTest formatters;
    OverlayPointerTest pointer;
    OverlayViewsTest views;
    // The suites run in this order in one process, and the combined result is the exit code.
    return runSuites(argc, argv, {&formatters, &pointer, &views});
}

#include "tst_overlay.moc"

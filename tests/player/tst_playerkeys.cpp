/*
 * Checks which key presses the player takes and what they cause: engine commands, property writes,
 * toasts, panels and closing. The key table is built as Qt Test rows, and keyMap plays a row
 * against a fresh fixture brought to a known state by prepare, which ends by clearing the engine
 * record so that what remains came from the key. A second check walks the help table and presses
 * the chords it names. The remaining tests cover what one row can't show: sequences of keys,
 * timing on the fixture's own clock, other windows, and floods of auto-repeat.
 */
#include "PlayerFixture.h"
#include "PlayerSettings.h"
#include "PlayerShortcuts.h"

#include <QRegularExpression>
#include <QTest>

using namespace testing;

namespace {

using Mods = Qt::KeyboardModifiers;
// Short names keep the table rows narrow. They are flag values, so a row can combine them, as in
// shift | alt.
constexpr Mods none = Qt::NoModifier;
constexpr Mods shift = Qt::ShiftModifier;
constexpr Mods ctrl = Qt::ControlModifier;
constexpr Mods alt = Qt::AltModifier;
constexpr Mods meta = Qt::MetaModifier;

// Builds the chapter list as an engine node: a list of maps with a "title" and a "time" in
// seconds. {"Intro", 0} and {"Middle", 60} become two maps, with Intro at index 0 and Middle at
// index 1.
MpvValue chapterList(std::initializer_list<std::pair<const char*, double>> chapters)
{
    MpvNodeList items;
    for (const auto& [title, time] : chapters) {
        MpvNodeMap entry;
        entry.insert_or_assign(QStringLiteral("title"), MpvNode{QString::fromUtf8(title)});
        entry.insert_or_assign(QStringLiteral("time"), MpvNode{time});
        items.push_back(MpvNode{std::move(entry)});
    }
    return MpvValue::node(MpvNode{std::move(items)});
}

// Flattens the recorded property writes to "name=value" strings, keeping the record's order and
// its repeats. Comparing the whole list therefore also fails on a write that was not expected.
QStringList writes(const RecordingMpvApi& api)
{
    QStringList list;
    for (const auto& [name, value] : api.properties) {
        list << name + u'=' + value;
    }
    return list;
}

// A loaded file, paused at 0:05 of 2:05 in the first of two chapters, at volume 50, in the
// revealed key window; `setup` varies one thing.
QWindow* prepare(PlayerFixture& p, const QString& setup)
{
    QWindow* window = p.playing();
    PlaybackModel& model = *p.f.model;
    // The model has to hear of a loaded file first: without one, Space and the arrows are taken
    // but send the engine nothing, as keysBeforeAFileLoadsSendNoTransport shows.
    model.handle(MpvEvents::FileLoaded{});
    p.setPaused(true);
    // At 50 a volume step of 5 has room both ways. At 98 a step up would give 103, which shows the
    // limit at 100.
    p.f.feed(MpvProperty::volume, MpvValue::number(setup == u"volume 98" ? 98 : 50));
    // Without chapters the list is not fed at all, so that "c" has nothing to open and answers
    // with a toast.
    if (setup != u"no chapters") {
        p.f.feed(MpvProperty::chapterList, chapterList({{"Intro", 0}, {"Middle", 60}}));
    }
    // Chapter indexes start at 0, so 1 is the last of the two chapters. The time position is fed
    // separately and stays at 5 even for "last chapter".
    p.f.feed(MpvProperty::chapter, MpvValue::integer(setup == u"last chapter" ? 1 : 0));
    // "P" depends on how far into the chapter playback is: at 5 seconds it returns to the start of
    // Intro, while at 1 second it looks for an earlier chapter and finds none.
    p.f.feed(MpvProperty::timePos, MpvValue::number(setup == u"chapter start" ? 1 : 5));
    p.f.feed(MpvProperty::duration, MpvValue::number(125));
    if (setup == u"muted") {
        p.f.feed(MpvProperty::mute, MpvValue::flag(true));
    } else if (setup == u"speed 2") {
        p.f.feed(MpvProperty::speed, MpvValue::number(2));
    } else if (setup == u"looping") {
        p.f.feed(MpvProperty::loopFile, MpvValue::string(QStringLiteral("inf")));
    } else if (setup == u"full screen") {
        p.windows.setFullScreen(window, true);
    } else if (setup == u"queue shown") {
        p.player->chrome().setPanel(PlayerPanel::Queue);
    }
    // This must stay last. Anything recorded while the state was being set up would otherwise show
    // among the writes and commands a test compares with the key's own.
    p.f.api->clear();
    return window;
}

} // namespace

// Qt Test runs the private slots and feeds a slot from the one of the same name ending in _data.
// The class is declared in a source file, so its moc output has to be included at the end. The
// test home is shared by the fixtures and outlives them.
class PlayerKeysTest : public QObject {
    Q_OBJECT
    TestHome home;

    // Adds one row to the key table. The defaults mean "no effect", so a row names just what it
    // expects. The order of the values must follow the addColumn calls in keyMap_data, and the
    // modifiers and the panel go in as int because their columns are declared so.
    void row(const char* name, int key, Mods modifiers, const QString& text, const QString& setup,
             bool handled, const QList<QStringList>& commands = {}, const QStringList& written = {},
             const QString& toast = {}, PlayerPanel::Kind panel = PlayerPanel::None,
             const QString& effect = {})
    {
        QTest::newRow(name) << key << int(modifiers) << text << setup << handled << commands
                            << written << toast << int(panel) << effect;
    }

    // A character row, and the same key with Shift where the table answers both cases.
    void character(const char* name, const QString& text, const QString& setup,
                   const QList<QStringList>& commands = {}, const QStringList& written = {},
                   const QString& toast = {}, PlayerPanel::Kind panel = PlayerPanel::None,
                   const QString& effect = {}, bool bothCases = false)
    {
        // A lower-case letter is counted from "a": "c" is 2 further on, giving Key_A + 2, which is
        // Key_C. For ASCII punctuation such as "?" or "[" the Qt key code equals the character
        // code, so it is used directly.
        const int key = text.front().isLetter() ? Qt::Key_A + (text.front().unicode() - u'a')
                                                : text.front().unicode();
        row(name, key, none, text, setup, true, commands, written, toast, panel, effect);
        // The second row keeps the key and the expected results but sends Shift and the upper-case
        // text, as a keyboard would. It is left off for keys whose two cases differ, such as "n"
        // for the next file and "N" for the next chapter.
        if (bothCases) {
            const QByteArray upper = QByteArray("Shift+") + name;
            row(upper.constData(), key, shift, text.toUpper(), setup, true, commands, written,
                toast, panel, effect);
        }
    }

    // Adds a row for a key the player must leave to others. With handled false and the other
    // expectations at their defaults, keyMap also checks that nothing was sent, shown or closed.
    void passes(const char* name, int key, Mods modifiers, const QString& text)
    {
        row(name, key, modifiers, text, {}, false);
    }

private Q_SLOTS:
    void keyMap_data()
    {
        // Column names and types must match the QFETCH lines in keyMap, and their order must match
        // the values streamed in row.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<QList<QStringList>>("commands");
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("panel");
        // What else the key does: "closes", "info" or "open panel".
        QTest::addColumn<QString>("effect");
        // One command of three words. The amount is compared as text, so it needs the engine's
        // spelling with a decimal, "-10.0" and not "-10".
        const auto seek = [](const char* by) {
            return QList<QStringList>{{"seek", by, "relative"}};
        };
        const auto command = [](const char* name) { return QList<QStringList>{{name}}; };
        const QString space = QStringLiteral(" ");

        row("Space", Qt::Key_Space, none, space, {}, true, {}, {"pause=no"});
        row("Alt+Space", Qt::Key_Space, alt, space, {}, true, {}, {"pause=no"});
        row("Left", Qt::Key_Left, none, {}, {}, true, seek("-10.0"));
        row("Shift+Left", Qt::Key_Left, shift, {}, {}, true, seek("-3.0"));
        row("Alt+Left", Qt::Key_Left, alt, {}, {}, true, seek("-60.0"));
        row("Right", Qt::Key_Right, none, {}, {}, true, seek("10.0"));
        row("Shift+Right", Qt::Key_Right, shift, {}, {}, true, seek("3.0"));
        row("Alt+Right", Qt::Key_Right, alt, {}, {}, true, seek("60.0"));
        // With both modifiers held Alt wins: the step is 60 seconds, not the 3 that Shift alone
        // gives.
        row("Shift+Alt+Right", Qt::Key_Right, shift | alt, {}, {}, true, seek("60.0"));
        row("Down", Qt::Key_Down, none, {}, {}, true, {}, {"volume=45.0"}, "Volume 45%");
        row("Up", Qt::Key_Up, none, {}, {}, true, {}, {"volume=55.0"}, "Volume 55%");
        // 98 + 5 is 103, so the write and the toast both show the value after limiting, 100.
        row("Up at 98", Qt::Key_Up, none, {}, "volume 98", true, {}, {"volume=100.0"},
            "Volume 100%");
        // Escape with a panel open does no more than close it: the expected panel is the default
        // None, and nothing is written or closed.
        row("Escape with a panel", Qt::Key_Escape, none, {}, "queue shown", true);
        row("Escape in full screen", Qt::Key_Escape, none, {}, "full screen", true, {},
            {"fullscreen=no"});
        row("Escape", Qt::Key_Escape, none, {}, {}, true, {}, {"pause=yes"}, {}, PlayerPanel::None,
            "closes");

        // Ctrl gives the side arrows another meaning, a change of file instead of a seek, while
        // the up and down arrows keep their volume steps.
        row("Ctrl+Left", Qt::Key_Left, ctrl, {}, {}, true, command("playlist-prev"));
        row("Ctrl+Right", Qt::Key_Right, ctrl, {}, {}, true, command("playlist-next"));
        row("Ctrl+Down", Qt::Key_Down, ctrl, {}, {}, true, {}, {"volume=45.0"}, "Volume 45%");
        row("Ctrl+Up", Qt::Key_Up, ctrl, {}, "volume 98", true, {}, {"volume=100.0"},
            "Volume 100%");
        row("Ctrl+W", Qt::Key_W, ctrl, "w", {}, true, {}, {"pause=yes"}, {}, PlayerPanel::None,
            "closes");
        // From here on the rows are keys that must pass. Ctrl is answered with the arrows and W,
        // but adding Shift to Ctrl+W or Alt to Ctrl+Left makes them pass again, and so does Meta
        // with keys that are otherwise handled.
        passes("Ctrl+O", Qt::Key_O, ctrl, "o");
        passes("Ctrl+Q", Qt::Key_Q, ctrl, "q");
        passes("Ctrl+F", Qt::Key_F, ctrl, "f");
        passes("Ctrl+Space", Qt::Key_Space, ctrl, space);
        passes("Ctrl+Escape", Qt::Key_Escape, ctrl, {});
        passes("Shift+Ctrl+L", Qt::Key_L, shift | ctrl, "L");
        passes("Shift+Ctrl+W", Qt::Key_W, shift | ctrl, "W");
        passes("Ctrl+Alt+Left", Qt::Key_Left, ctrl | alt, {});
        passes("Meta+Space", Qt::Key_Space, meta, space);
        passes("Meta+Left", Qt::Key_Left, meta, {});
        passes("Meta+Escape", Qt::Key_Escape, meta, {});
        passes("Meta+F", Qt::Key_F, meta, "f");
        passes("Meta+Ctrl+W", Qt::Key_W, meta | ctrl, "w");
        passes("Alt+M", Qt::Key_M, alt, "m");
        passes("Alt+F", Qt::Key_F, alt, "f");
        passes("Shift+Alt+N", Qt::Key_N, shift | alt, "N");
        passes("z", Qt::Key_Z, none, "z");
        passes("1", Qt::Key_1, none, "1");
        // The key code alone is not enough: for character keys the text decides, and a text of two
        // characters matches nothing.
        passes("two characters", Qt::Key_A, none, "ab");
        passes("a key without characters", Qt::Key_F5, none, {});

        character("f", "f", {}, {}, {"fullscreen=yes"}, {}, PlayerPanel::None, {}, true);
        character("f in full screen", "f", "full screen", {}, {"fullscreen=no"});
        character("i", "i", {}, {}, {}, {}, PlayerPanel::None, "info", true);
        character("?", "?", {}, {}, {}, {}, PlayerPanel::Shortcuts);
        character("/", "/", {}, {}, {}, {}, PlayerPanel::Shortcuts);
        character("c", "c", {}, {}, {}, {}, PlayerPanel::Chapters, {}, true);
        character("c without chapters", "c", "no chapters", {}, {}, "No chapters");
        character("q", "q", {}, {}, {}, {}, PlayerPanel::Queue, {}, true);
        // A second "q" puts the queue away, so the row expects the default panel, None.
        character("q with the queue shown", "q", "queue shown");
        character("o", "o", {}, {}, {}, {}, PlayerPanel::None, "open panel", true);
        character("u", "u", {}, {}, {}, {}, PlayerPanel::Tracks, {}, true);
        character("s", "s", {}, {}, {"pause=yes"}, {}, PlayerPanel::None, "closes", true);
        character("m", "m", {}, {}, {"mute=yes"}, "Muted", PlayerPanel::None, {}, true);
        // Unmuting reports the volume that is heard again, the 50 set by prepare.
        character("m while muted", "m", "muted", {}, {"mute=no"}, "Volume 50%");
        character("n", "n", {}, command("playlist-next"));
        character("p", "p", {}, command("playlist-prev"));
        // The write carries the zero-based index, 1, while the toast shows that chapter's title.
        character("N", "N", {}, {}, {"chapter=1"}, "Chapter: Middle");
        character("N in the last chapter", "N", "last chapter", {}, {}, "No next chapter");
        // Five seconds in, back goes to the start of the current chapter.
        character("P", "P", {}, {}, {"chapter=0"}, "Chapter: Intro");
        character("P at the start", "P", "chapter start", {}, {}, "No previous chapter");
        character("]", "]", {}, {}, {"speed=1.25"}, "Speed 1.25\u00D7");
        character("[", "[", {}, {}, {"speed=0.75"}, "Speed 0.75\u00D7");
        // Starting at speed 2 makes the return to normal visible; from speed 1 a reset could not
        // be told from a key that does nothing.
        character("=", "=", "speed 2", {}, {"speed=1.0"}, "Speed 1\u00D7");
        character("e", "e", {}, command("frame-step"));
        character("E", "E", {}, command("frame-back-step"));
        character("l", "l", {}, {}, {"loop-file=inf"}, "Loop on", PlayerPanel::None, {}, true);
        character("l while looping", "l", "looping", {}, {"loop-file=no"}, "Loop off");
        // The duration fed is 125 seconds, 2 * 60 + 5, hence 2:05.
        character("t", "t", {}, {}, {}, "0:05 / 2:05", PlayerPanel::None, {}, true);
        character("v", "v", {}, {}, {"sid=no"}, "No subtitles", PlayerPanel::None, {}, true);
        character("b", "b", {}, {}, {}, "No audio", PlayerPanel::None, {}, true);
        // The engine takes the delay in seconds and the toast tells it in milliseconds: -0.05 is
        // -50 ms.
        character("g", "g", {}, {}, {"sub-delay=-0.05"}, "Subtitle delay -50 ms", PlayerPanel::None,
                  {}, true);
        character("h", "h", {}, {}, {"sub-delay=0.05"}, "Subtitle delay +50 ms", PlayerPanel::None,
                  {}, true);
        character("j", "j", {}, {}, {"audio-delay=-0.05"}, "Audio delay -50 ms", PlayerPanel::None,
                  {}, true);
        character("k", "k", {}, {}, {"audio-delay=0.05"}, "Audio delay +50 ms", PlayerPanel::None,
                  {}, true);
    }

    // Every key the help table names is one the map answers, read as the user reads it:
    // "Shift+N" is Shift with n, giving "N"; a lone letter is the unshifted key. Pointer
    // gestures and the application's Ctrl+O are handled elsewhere.
    void theHelpTableNamesKeysTheMapHandles()
    {
        // Keys the help table shows as a word or an arrow have no character to type, so they are
        // pressed by key code. A chord not found here is typed as text.
        const QHash<QString, int> named{
            {QStringLiteral("Space"), Qt::Key_Space}, {QStringLiteral("Esc"), Qt::Key_Escape},
            {QStringLiteral("←"), Qt::Key_Left},      {QStringLiteral("→"), Qt::Key_Right},
            {QStringLiteral("↑"), Qt::Key_Up},        {QStringLiteral("↓"), Qt::Key_Down}};
        const QSet<QString> elsewhere{QStringLiteral("Scroll"), QStringLiteral("double-click"),
                                      QStringLiteral("Ctrl+O")};
        int checked = 0;
        for (const PlayerShortcuts::Group& group : PlayerShortcuts::groups()) {
            for (const PlayerShortcuts::Item& item : group.items) {
                // A slash or comma separates chords only when white space follows it. "N / P"
                // splits into N and P, while a slash at the end, as in "? / /", survives as a key
                // of its own.
                static const QRegularExpression separators(QStringLiteral("\\s*[/,]\\s+"));
                QStringList chords = item.keys.split(separators, Qt::SkipEmptyParts);
                if (item.keys.trimmed() == u"[  /  ]") {
                    chords = {QStringLiteral("["), QStringLiteral("]")};
                }
                for (QString chord : chords) {
                    chord = chord.trimmed();
                    if (elsewhere.contains(chord)) {
                        continue;
                    }
                    Mods modifiers;
                    // Prefixes are stripped from the front in this order, so "Shift+Alt+→" leaves
                    // the arrow with both modifiers set. A chord written as "Ctrl+Shift+X" would
                    // keep its "Shift+", because Shift has been tried by then.
                    for (const auto& [prefix, modifier] :
                         {std::pair{u"Shift+", shift}, std::pair{u"Alt+", alt},
                          std::pair{u"Ctrl+", ctrl}}) {
                        if (chord.startsWith(prefix)) {
                            modifiers |= modifier;
                            chord = chord.mid(QStringView(prefix).size());
                        }
                    }
                    // A new player for each chord, since an earlier one may have closed the window
                    // or opened a panel that changes what the next key does.
                    PlayerFixture p(home);
                    prepare(p, {});
                    bool handled = false;
                    if (named.contains(chord)) {
                        handled = p.press(named.value(chord), modifiers);
                    } else {
                        const QString text = modifiers.testFlag(Qt::ShiftModifier)
                                                 ? chord.toUpper()
                                                 : chord.toLower();
                        handled = p.type(text, modifiers);
                    }
                    QVERIFY2(handled, qPrintable(item.keys + QStringLiteral(": ") + chord));
                    ++checked;
                }
            }
        }
        // Guards against an empty result: if the table came back empty or the splitting broke, the
        // loops would pass without pressing anything.
        QVERIFY(checked >= 30);
    }

    void keyMap()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(QString, setup);
        QFETCH(bool, handled);
        QFETCH(QList<QStringList>, commands);
        QFETCH(QStringList, written);
        QFETCH(QString, toast);
        QFETCH(int, panel);
        QFETCH(QString, effect);
        PlayerFixture p(home);
        prepare(p, setup);
        PlayerChrome& chrome = p.player->chrome();
        // The controls start hidden so that their state after the key tells whether it was
        // handled.
        p.player->hideChrome();
        QVERIFY(!p.player->chromeVisible());
        const qsizetype openPanels = p.f.panel.requests.size();

        QCOMPARE(p.press(key, Mods::fromInt(modifiers), text), handled);
        QCOMPARE(p.f.api->commands, commands);
        QCOMPARE(writes(*p.f.api), written);
        QCOMPARE(chrome.toast(), toast);
        // A row without a toast holds a null string, not merely an empty one, and that is what
        // says no toast may be present.
        QCOMPARE(chrome.hasToast(), !toast.isNull());
        QCOMPARE(int(chrome.panel()), panel);
        QCOMPARE(chrome.showsInfo(), effect == u"info");
        QCOMPARE(p.player->isClosing(), effect == u"closes");
        QCOMPARE(p.f.panel.requests.size() - openPanels, effect == u"open panel" ? 1 : 0);
        // Handled keys bring the controls back; others leave them as they were.
        QCOMPARE(p.player->chromeVisible(), handled);
    }

    void escapeClosesThePanelThenLeavesFullScreenThenCloses()
    {
        PlayerFixture p(home);
        QWindow* window = prepare(p, QStringLiteral("full screen"));
        // Three things are now open to Escape: the panel, full screen and the window. One press
        // may undo just one of them, in that order.
        p.player->chrome().setPanel(PlayerPanel::Chapters);

        QVERIFY(p.press(Qt::Key_Escape));
        QCOMPARE(p.player->chrome().panel(), PlayerPanel::None);
        QVERIFY(p.f.api->properties.isEmpty());

        QVERIFY(p.press(Qt::Key_Escape));
        QCOMPARE(writes(*p.f.api), QStringList{"fullscreen=no"});
        QVERIFY(!p.player->isClosing());
        // The engine takes the window out of full screen.
        p.windows.setFullScreen(window, false);

        QVERIFY(p.press(Qt::Key_Escape));
        QVERIFY(p.player->isClosing());
        // The record has not been cleared between the presses, so it holds the write of the second
        // press and then that of the third.
        QCOMPARE(writes(*p.f.api), (QStringList{"fullscreen=no", "pause=yes"}));
        // The engine is told to stop once the window has faded out, not when the key is pressed.
        p.windows.advance(PlayerWindowController::fadeOutSeconds);
        QCOMPARE(p.stops(), 1);
        QVERIFY(!p.player->hasWindow());
    }

    void handledKeysRestartTheHideDelay_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("hidesAt");

        // The key comes at 1.5 seconds and the delay is 2. A handled key restarts it, giving 1.5 +
        // 2 = 3.5; an unhandled one leaves the first delay to end at 2.0.
        QTest::newRow("handled key") << int(Qt::Key_T) << "t" << 3.5;
        QTest::newRow("arrow key") << int(Qt::Key_Right) << "" << 3.5;
        QTest::newRow("unhandled key") << int(Qt::Key_Z) << "z" << 2.0;
    }

    void handledKeysRestartTheHideDelay()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(double, hidesAt);
        PlayerFixture p(home);
        prepare(p, {});
        p.f.model->settings().setAutoHideDelay(2);
        p.setPaused(false);
        const double start = p.windows.now();

        p.windows.advance(1.5);
        p.press(key, none, text);
        // Stops 0.01 seconds short of the expected moment. For 3.5 this advances 3.5 - 1.5 - 0.01
        // = 1.99, and the last 0.01 below must then hide the controls.
        p.windows.advance(start + hidesAt - p.windows.now() - 0.01);
        QVERIFY(p.player->chromeVisible());
        p.windows.advance(0.01);
        QVERIFY(!p.player->chromeVisible());
    }

    void keysOfOtherWindowsPassUntouched()
    {
        PlayerFixture p(home);
        QWindow* window = prepare(p, {});
        QWindow* settings = p.windows.createWindow();
        p.windows.orderIn(settings);

        // These three keys would pause or close the player if they were taken, so a key wrongly
        // accepted from another window shows up in the checks after the loop.
        for (QWindow* other : {p.library, settings}) {
            p.windows.makeKey(other);
            QVERIFY(!p.press(Qt::Key_Space, none, QStringLiteral(" "), other));
            QVERIFY(!p.press(Qt::Key_Escape, none, {}, other));
            QVERIFY(!p.press(Qt::Key_S, none, QStringLiteral("s"), other));
        }
        QVERIFY(p.f.api->properties.isEmpty());
        QVERIFY(!p.player->isClosing());

        // Once the player has closed, its window's keys pass on as well.
        p.player->close();
        p.windows.advance(PlayerWindowController::fadeOutSeconds);
        QCOMPARE(p.windows.keyMonitors(), 0);
        // Closing has written a pause of its own, which must not be mistaken for an effect of the
        // key below.
        p.f.api->clear();
        QVERIFY(!p.press(Qt::Key_Space, none, QStringLiteral(" "), window));
        QVERIFY(p.f.api->properties.isEmpty());
    }

    void keysBeforeAFileLoadsSendNoTransport()
    {
        PlayerFixture p(home);
        p.showVideo();
        p.f.api->clear();
        // The keys still count as handled, so they go no further, although there is no file to act
        // on.
        QVERIFY(p.press(Qt::Key_Space, none, QStringLiteral(" ")));
        QVERIFY(p.press(Qt::Key_Right));
        QVERIFY(p.press(Qt::Key_Left, alt));
        QVERIFY(p.f.api->commands.isEmpty());
        QVERIFY(p.f.api->properties.isEmpty());
    }

    void closingKeysCloseOnce()
    {
        PlayerFixture p(home);
        prepare(p, {});
        // The first key starts the close and the others arrive during its fade. They must be
        // swallowed without a second pause, stop or timer.
        QVERIFY(p.press(Qt::Key_S, none, QStringLiteral("s")));
        p.windows.advance(0.1);
        QVERIFY(p.press(Qt::Key_Escape));
        QVERIFY(p.press(Qt::Key_W, ctrl, QStringLiteral("w")));
        QVERIFY(p.press(Qt::Key_S, shift, QStringLiteral("S")));

        p.windows.advance(PlayerWindowController::fadeOutSeconds);
        QCOMPARE(writes(*p.f.api), QStringList{"pause=yes"});
        QCOMPARE(p.stops(), 1);
        QVERIFY(!p.player->hasWindow());
        QCOMPARE(p.windows.pendingTimers(), 0);
        QVERIFY(!p.windows.isCursorHidden());
    }

    void autoRepeatFloodStaysCheap_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("timers");
        // A volume key leaves two timers, one for hiding the controls and one for its toast. A
        // seek shows no toast and leaves one.
        QTest::newRow("volume, with its toast") << int(Qt::Key_Up) << 2;
        QTest::newRow("seeking") << int(Qt::Key_Right) << 1;
    }

    void autoRepeatFloodStaysCheap()
    {
        QFETCH(int, key);
        QFETCH(int, timers);
        PlayerFixture p(home, true, true);
        prepare(p, {});
        p.setPaused(false);
        QVERIFY(p.player->overlay());
        const int repeats = 1000;
        // The press is built by hand in order to mark it as an auto-repeat.
        WindowSystem::KeyPress press;
        press.key = key;
        press.window = p.player->window();
        press.isAutoRepeat = true;

        for (int i = 0; i < repeats; ++i) {
            QVERIFY(p.windows.pressKey(press));
            p.windows.advance(0.002);
        }
        // One action per key and the same few timers restarted, nothing piling up.
        if (key == Qt::Key_Up) {
            // The volume reaches 100 after ten steps from 50, yet the repeats beyond that still
            // write, so the count equals the number of presses.
            QCOMPARE(p.f.api->writesOf("volume").size(), repeats);
            QCOMPARE(p.player->chrome().toast(), QStringLiteral("Volume 100%"));
        } else {
            QCOMPARE(p.f.api->commands.size(), repeats);
        }
        QCOMPARE(p.windows.pendingTimers(), timers);
        QCOMPARE(p.windows.runningAnimations(), 0);
        QVERIFY(p.player->chromeVisible());
        p.windows.advance(2);
        QVERIFY(!p.player->chromeVisible());
    }
};

// The suite's class is local to this source file, so main gets it through this function. The
// caller owns the returned object.
QObject* makeKeysTest()
{
    return new PlayerKeysTest;
}

#include "tst_playerkeys.moc"

/*
 * Follows player settings from a JSON file, through the store and the settings object, to the
 * properties that a real libmpv receives. One suite tests the store alone: value types across a
 * reload, unreadable files, and how a write reaches the disk. The other builds settings on a store
 * and compares three views of them: the getters, the saved record and the property writes sent by
 * apply(). The free helpers supply the expected values for each view, and typed() turns them into
 * text so that types count too. Tests that need libmpv create a LiveEngine, check its error,
 * apply, and then stop it.
 */
#include "DefaultsStore.h"
#include "MpvEngine.h"
#include "PlayerSettings.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <unistd.h>

using namespace testing;
using Writes = QList<QPair<QString, QString>>;

namespace {

// A value with its type spelled out, so that 2.0 and 2 do not compare equal the way
// QVariant compares them.
QString typed(const QVariant& value)
{
    // Lists and maps recurse, so a wrong type at any depth changes the text. A double 2.0 gives
    // "double 2", while an int 2 falls through to the default branch and gives "int 2".
    switch (value.typeId()) {
    case QMetaType::Double:
        // Seventeen significant digits tell any two doubles apart, so 0.93 must come back as
        // exactly the same double to match.
        return QStringLiteral("double ") + QString::number(value.toDouble(), 'g', 17);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QString:
        // The quotes keep a text such as "true" apart from the flag true.
        return u'"' + value.toString() + u'"';
    case QMetaType::QColor:
        // This form has eight bits per channel with alpha first, so opaque black reads "color
        // #ff000000". Colours that differ by less than one such step compare equal here.
        return QStringLiteral("color ") + value.value<QColor>().name(QColor::HexArgb);
    // JSON has a single array type, so a QStringList that comes back as a QVariantList has to
    // match. Both therefore share this branch and print the same way.
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QStringList items;
        for (const QVariant& item : value.toList()) {
            items << typed(item);
        }
        return u'[' + items.join(QStringLiteral(", ")) + u']';
    }
    case QMetaType::QVariantMap: {
        QStringList items;
        const QVariantMap map = value.toMap();
        // QVariantMap iterates in key order, so the text does not depend on the order in which
        // entries were inserted.
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            items << it.key() + QStringLiteral(": ") + typed(it.value());
        }
        return u'{' + items.join(QStringLiteral(", ")) + u'}';
    }
    default:
        return QString::fromLatin1(value.typeName()) + u' ' + value.toString();
    }
}

QByteArray contents(const QString& path)
{
    // A file that cannot be opened reads the same as an empty one. The replacement test depends on
    // this in its first round, before the file exists.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // A failed QVERIFY returns from this helper and marks the test as failed, but the calling test
    // carries on. The bytes are flushed when the QFile goes out of scope, so callers can open the
    // path straight away.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

std::optional<QJsonObject> jsonObject(const QString& path)
{
    // Text that does not parse and a root that is not an object both give nullopt. A valid but
    // empty object does not, and the check after the last key is removed relies on that
    // difference.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(contents(path), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

// QSettings answers a second store on a file it has read from a process-wide cache; a copy
// under a new name is really read from disk.
std::unique_ptr<DefaultsStore> reopen(const QString& path)
{
    // The counter is shared by the whole process, because QFile::copy refuses to overwrite: the
    // first call makes reopened-1.json, the next reopened-2.json. The copy sits beside the
    // original, so it goes when that temporary directory goes. A failed copy gives null, which is
    // why callers verify the pointer before using it.
    static int copies = 0;
    const QString copy =
        QFileInfo(path).dir().filePath(QStringLiteral("reopened-%1.json").arg(++copies));
    if (!QFile::copy(path, copy)) {
        return nullptr;
    }
    return std::make_unique<DefaultsStore>(copy);
}

QVariantMap fields(const PlayerSettings& settings)
{
    // The settings as their getters report them, under the same keys as the saved record. Colours
    // stay QColor here, whereas the record holds them as lists of components, so this map compares
    // with defaultFields() and not with defaultRecord(). A new setting has to be added to all
    // three.
    return {
        {QStringLiteral("autoHideDelay"), settings.autoHideDelay()},
        {QStringLiteral("subtitleFont"), settings.subtitleFont()},
        {QStringLiteral("subtitleSize"), settings.subtitleSize()},
        {QStringLiteral("subtitleColor"), settings.subtitleColor()},
        {QStringLiteral("subtitleOutlineColor"), settings.subtitleOutlineColor()},
        {QStringLiteral("subtitleBorderStyle"),
         PlayerSettings::rawValue(settings.subtitleBorderStyle())},
        {QStringLiteral("subtitleBold"), settings.subtitleBold()},
        {QStringLiteral("subtitleOverridesStyled"), settings.subtitleOverridesStyled()},
        {QStringLiteral("resumePlayback"), settings.resumePlayback()},
    };
}

QVariantMap defaultFields()
{
    // What the getters must return when the store has no usable record. Numbers are written 2.0
    // and 44.0 because typed() would print an integer differently.
    return {
        {QStringLiteral("autoHideDelay"), 2.0},
        {QStringLiteral("subtitleFont"), QStringLiteral("Helvetica Neue")},
        {QStringLiteral("subtitleSize"), 44.0},
        {QStringLiteral("subtitleColor"), QColor(Qt::white)},
        {QStringLiteral("subtitleOutlineColor"), QColor(Qt::black)},
        {QStringLiteral("subtitleBorderStyle"), QStringLiteral("outline")},
        {QStringLiteral("subtitleBold"), false},
        {QStringLiteral("subtitleOverridesStyled"), false},
        {QStringLiteral("resumePlayback"), true},
    };
}

QVariantMap defaultRecord(double autoHideDelay)
{
    // The defaults in their saved form, with each colour as red, green, blue and alpha from 0 to
    // 1. The hide delay is a parameter because a style reset leaves it alone, so the reset test
    // needs this record with 7.5 in it.
    return {
        {QStringLiteral("autoHideDelay"), autoHideDelay},
        {QStringLiteral("subtitleFont"), QStringLiteral("Helvetica Neue")},
        {QStringLiteral("subtitleSize"), 44.0},
        {QStringLiteral("subtitleColor"), QVariantList{1.0, 1.0, 1.0, 1.0}},
        {QStringLiteral("subtitleOutlineColor"), QVariantList{0.0, 0.0, 0.0, 1.0}},
        {QStringLiteral("subtitleBorderStyle"), QStringLiteral("outline")},
        {QStringLiteral("subtitleBold"), false},
        {QStringLiteral("subtitleOverridesStyled"), false},
        {QStringLiteral("resumePlayback"), true},
    };
}

// libmpv before 0.38 names the outline "border" and has no border style.
const bool modernNames = MpvEngine::clientApiAtLeast(2, 3);

Writes edgeWrites(SubtitleBorderStyle style, const QString& outlineColor)
{
    using P = QPair<QString, QString>;
    // Expected writes for the edge of the text, in the order apply() sends them; the tests compare
    // whole lists, so order matters. The box ignores outlineColor, and its table row passes an
    // empty string for it.
    if (modernNames) {
        switch (style) {
        case SubtitleBorderStyle::outline:
            return {P{"sub-border-style", "outline-and-shadow"}, P{"sub-outline-size", "2.6"},
                    P{"sub-outline-color", outlineColor}, P{"sub-shadow-offset", "0"}};
        case SubtitleBorderStyle::shadow:
            // With these names the shadow takes its colour from sub-back-color. The older names
            // have a separate sub-shadow-color for that.
            return {P{"sub-border-style", "outline-and-shadow"}, P{"sub-outline-size", "0.8"},
                    P{"sub-outline-color", outlineColor}, P{"sub-shadow-offset", "2.4"},
                    P{"sub-back-color", "0.0/0.0/0.0/0.8"}};
        case SubtitleBorderStyle::box:
            return {P{"sub-border-style", "background-box"}, P{"sub-outline-size", "5"},
                    P{"sub-shadow-offset", "0"}, P{"sub-back-color", "0.0/0.0/0.0/0.62"}};
        }
    }
    // The older names offer no border style, so the back colour itself decides whether a box is
    // drawn. Every style here writes it, and outline and shadow make it fully transparent to clear
    // a box left by an earlier apply().
    switch (style) {
    case SubtitleBorderStyle::outline:
        return {P{"sub-border-size", "2.6"}, P{"sub-border-color", outlineColor},
                P{"sub-shadow-offset", "0"}, P{"sub-back-color", "0.0/0.0/0.0/0.0"}};
    case SubtitleBorderStyle::shadow:
        return {P{"sub-border-size", "0.8"}, P{"sub-border-color", outlineColor},
                P{"sub-shadow-offset", "2.4"}, P{"sub-shadow-color", "0.0/0.0/0.0/0.8"},
                P{"sub-back-color", "0.0/0.0/0.0/0.0"}};
    case SubtitleBorderStyle::box:
        return {P{"sub-border-size", "5"}, P{"sub-shadow-offset", "0"},
                P{"sub-back-color", "0.0/0.0/0.0/0.62"}};
    }
    // Reached only by a value outside the three named styles, since each of those returns above.
    return {};
}

Writes defaultOutlineWrites()
{
    // Five text properties first, then the outline's edge. The style table takes the text part
    // with mid(0, 5), so a property added or moved here means changing that count as well.
    return Writes{
               {QStringLiteral("sub-font"), QStringLiteral("Helvetica Neue")},
               {QStringLiteral("sub-font-size"), QStringLiteral("44.0")},
               {QStringLiteral("sub-color"), QStringLiteral("1.000/1.000/1.000/1.000")},
               {QStringLiteral("sub-bold"), QStringLiteral("no")},
               {QStringLiteral("sub-ass-override"), QStringLiteral("scale")},
           } +
           edgeWrites(SubtitleBorderStyle::outline, QStringLiteral("0.000/0.000/0.000/1.000"));
}

// The real libmpv, initialised without any media, and shut down when the test ends.
class LiveEngine {
public:
    // The outcome is kept rather than checked, because a constructor cannot fail a test. Each test
    // verifies error itself before it uses the engine.
    LiveEngine() { error = engine.initialize(diagnostics.path()); }
    // Covers tests that return early from a failed check. The result is dropped here, so tests
    // that care about a clean shutdown call stop() themselves.
    ~LiveEngine() { stop(); }
    LiveEngine(const LiveEngine&) = delete;
    LiveEngine& operator=(const LiveEngine&) = delete;

    // Returns true if the engine is not running or finishes within ten seconds, and false on a
    // timeout. Calling it again on a stopped engine returns at once.
    bool stop()
    {
        if (!engine.isRunning()) {
            return true;
        }
        // The flag is shared with the callback instead of living on the stack. If the wait times
        // out and this function returns, a late callback still writes to memory that exists.
        auto done = std::make_shared<bool>(false);
        engine.terminate([done] { *done = true; });
        // qWaitFor processes events while it waits, so a callback delivered through this thread's
        // event loop can run.
        return QTest::qWaitFor([done] { return *done; }, 10000);
    }

    // Declared before engine because members are initialised in declaration order and engine is
    // built from it. Tests read the recorded writes and the raw handle through this pointer.
    std::shared_ptr<RecordingMpvApi> api = std::make_shared<RecordingMpvApi>();
    // Also declared before engine, so it is destroyed after it and the directory outlasts the
    // engine that was given its path.
    QTemporaryDir diagnostics;
    MpvEngine engine{api};
    std::optional<QString> error;
};

} // namespace

// Tests the store with no settings object on top. Qt Test runs each private slot as a test, and a
// slot whose name ends in _data supplies the rows for the slot it is named after.
class DefaultsStoreTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void typesSurviveAFreshStore()
    {
        TestHome home;
        const QString path = home.configFile();
        QCOMPARE(DefaultsStore::standardPath(), path);

        // The awkward cases: a whole number that must stay a double, control characters and
        // quotes, a null string in a list, and empty containers inside a list. The last three keys
        // check that slashes are not taken as group separators and that "a/b" and "a%2Fb" remain
        // two different keys.
        const QList<QPair<QString, QVariant>> values{
            {QStringLiteral("whole"), 2.0},
            {QStringLiteral("fraction"), 0.93},
            {QStringLiteral("flag"), true},
            {QStringLiteral("text"), QStringLiteral("Helvetica Neue — \"ü\" \\ \n\t\x01")},
            {QStringLiteral("paths"), QStringList{QStringLiteral("/a b/c.mkv"), QString()}},
            {QStringLiteral("mixed"),
             QVariantList{1.5, false, QStringLiteral("x"), QVariantList{}, QVariantMap{}}},
            {QStringLiteral("record"),
             QVariantMap{{QStringLiteral("inner"), QVariantMap{{QStringLiteral("size"), 44.0},
                                                               {QStringLiteral("on"), false}}},
                         {QStringLiteral("color"), QVariantList{0.0, 0.35, 1.0, 1.0}}}},
            {QStringLiteral("a/b"), QStringLiteral("slash")},
            {QStringLiteral("/c//d/"), QStringLiteral("slashes")},
            {QStringLiteral("a%2Fb"), QStringLiteral("escape")},
        };
        {
            // The inner scope destroys the store before its file is copied, so the copy is taken
            // after the last moment at which it could write.
            DefaultsStore store(path);
            for (const auto& [key, value] : values) {
                store.setValue(key, value);
            }
            store.setValue(QStringLiteral("gone"), 1.0);
            store.remove(QStringLiteral("gone"));
        }

        const auto fresh = reopen(path);
        QVERIFY(fresh);
        for (const auto& [key, value] : values) {
            QVERIFY2(fresh->contains(key), qPrintable(key));
            QCOMPARE(typed(fresh->value(key)), typed(value));
        }
        QVERIFY(!fresh->contains(QStringLiteral("gone")));

        // Keys stay flat in the file, slashes and all.
        const auto object = jsonObject(path);
        QVERIFY(object);
        QVERIFY(object->contains(QStringLiteral("a/b")));
        QVERIFY(object->contains(QStringLiteral("/c//d/")));
        // If the slash in "a/b" had been read as a group, the file would hold an object named "a".
        QVERIFY(!object->contains(QStringLiteral("a")));
        QVERIFY(!object->contains(QStringLiteral("gone")));
    }

    void damagedFileReadsAsEmpty_data()
    {
        // Most rows are not JSON at all. The "array" row parses well but has the wrong kind of
        // root, which must count as damage too.
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("truncated") << QByteArray("{\"recentFiles\": [\"/old.mkv\"");
        QTest::newRow("array") << QByteArray("[\"recentFiles\"]");
        QTest::newRow("text") << QByteArray("recentFiles=/old.mkv\n");
        QTest::newRow("empty") << QByteArray();
        // The length is given because the literal starts with a zero byte, and without it
        // QByteArray would stop there and be empty.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe{", 4);
    }

    // Damage reads as a store without keys, and the next write has to turn the file into a valid
    // object holding just the new key, with nothing carried over from the old bytes.
    void damagedFileReadsAsEmpty()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Brontel.json"));
        writeFile(path, bytes);

        DefaultsStore store(path);
        QVERIFY(!store.contains(QStringLiteral("recentFiles")));
        QVERIFY(!store.value(QStringLiteral("recentFiles")).isValid());

        store.setValue(QStringLiteral("recentFiles"), QStringList{QStringLiteral("/new.mkv")});
        const auto object = jsonObject(path);
        QVERIFY(object);
        QCOMPARE(object->keys(), QStringList{QStringLiteral("recentFiles")});
    }

    void everyWriteReplacesTheFileWhole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Brontel.json"));
        const QString snapshot = dir.filePath(QStringLiteral("snapshot"));
        DefaultsStore store(path);

        QStringList paths;
        for (int i = 0; i < 3; ++i) {
            const QByteArray before = contents(path);
            // There is no file to link in the first round, because opening the store does not
            // create one.
            if (i > 0) {
                // link() fails if the new name is taken, so the previous round's snapshot has to
                // go first. In the second round there is none yet, and the failed removal does no
                // harm.
                QFile::remove(snapshot);
                QCOMPARE(::link(QFile::encodeName(path).constData(),
                                QFile::encodeName(snapshot).constData()),
                         0);
            }
            paths << QStringLiteral("/video-%1.mkv").arg(i);
            store.setValue(QStringLiteral("recentFiles"), paths);

            // The store is still open at this point, so setValue() must have put the new list on
            // disk before it returned.
            const auto object = jsonObject(path);
            QVERIFY(object);
            QCOMPARE(object->value(QStringLiteral("recentFiles")).toVariant().toStringList(),
                     paths);
            if (i > 0) {
                // A hard link to the old file still sees the old bytes: the write made a new
                // file and renamed it over, it did not rewrite the old one in place.
                QCOMPARE(contents(snapshot), before);
            }
        }

        // Removing the last key leaves a file with an empty object in it, neither a missing file
        // nor an empty one.
        store.remove(QStringLiteral("recentFiles"));
        const auto object = jsonObject(path);
        QVERIFY(object);
        QVERIFY(object->isEmpty());
    }
};

// Tests the settings on top of a store: loading, saving, notification, and what reaches libmpv.
class PlayerSettingsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Loading alone must not save anything, whether the file is missing or merely lacks a settings
    // record. The defaults exist in memory until a setter changes something.
    void firstStartWritesNothing()
    {
        QTemporaryDir dir;
        // The parent directory is missing as well, so creating either one would be a write. The
        // check comes after the inner scope, which includes whatever the destructors do.
        const QString absent = dir.filePath(QStringLiteral("absent/Brontel.json"));
        {
            DefaultsStore store(absent);
            PlayerSettings settings(store);
            QCOMPARE(typed(fields(settings)), typed(defaultFields()));
        }
        QVERIFY(!QFile::exists(absent));

        const QString other = dir.filePath(QStringLiteral("other.json"));
        {
            DefaultsStore store(other);
            store.setValue(QStringLiteral("recentFiles"), QStringList{QStringLiteral("/a.mkv")});
        }
        const QByteArray before = contents(other);
        DefaultsStore store(other);
        PlayerSettings settings(store);
        QCOMPARE(typed(fields(settings)), typed(defaultFields()));
        QCOMPARE(contents(other), before);
    }

    // Each row damages one field of an otherwise good record and names the value the getter must
    // then return. Values are not converted between types: the text "30" is not a size, 1 is not
    // true, and the number 2 does not select a style. One bad component discards the whole colour.
    void damagedFieldsFallBackOneByOne_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<QVariant>("expected");

        const auto array = [](const QVariantList& items) { return QJsonValue::fromVariant(items); };
        QTest::newRow("colour with three components")
            << QStringLiteral("subtitleColor") << array({1.0, 0.0, 0.0})
            << QVariant(QColor(Qt::white));
        QTest::newRow("colour as text")
            << QStringLiteral("subtitleColor") << QJsonValue(QStringLiteral("#ff0000"))
            << QVariant(QColor(Qt::white));
        QTest::newRow("colour with a text component")
            << QStringLiteral("subtitleOutlineColor")
            << array({0.2, QStringLiteral("0.4"), 0.6, 0.8}) << QVariant(QColor(Qt::black));
        QTest::newRow("colour with five components")
            << QStringLiteral("subtitleOutlineColor") << array({0.2, 0.4, 0.6, 0.8, 0.5})
            << QVariant(QColor(Qt::black));
        QTest::newRow("style in the wrong case")
            << QStringLiteral("subtitleBorderStyle") << QJsonValue(QStringLiteral("Box"))
            << QVariant(QStringLiteral("outline"));
        QTest::newRow("style as a number") << QStringLiteral("subtitleBorderStyle") << QJsonValue(2)
                                           << QVariant(QStringLiteral("outline"));
        QTest::newRow("size as text")
            << QStringLiteral("subtitleSize") << QJsonValue(QStringLiteral("30")) << QVariant(44.0);
        QTest::newRow("bold as a number")
            << QStringLiteral("subtitleBold") << QJsonValue(1) << QVariant(false);
        QTest::newRow("font as a number") << QStringLiteral("subtitleFont") << QJsonValue(12)
                                          << QVariant(QStringLiteral("Helvetica Neue"));
        // JSON has one kind of number; a hand-written 3 is a delay of 3 seconds.
        QTest::newRow("whole delay")
            << QStringLiteral("autoHideDelay") << QJsonValue(3) << QVariant(3.0);
        QTest::newRow("resume as a number")
            << QStringLiteral("resumePlayback") << QJsonValue(0) << QVariant(true);
        // Records written before the choice existed lack it; they resume.
        QTest::newRow("resume absent from an older record")
            << QStringLiteral("resumePlayback") << QJsonValue(QJsonValue::Undefined)
            << QVariant(true);
        // An empty key tells the test to replace the whole record; the other two columns are not
        // used.
        QTest::newRow("record not a dictionary") << QString() << QJsonValue() << QVariant();
    }

    void damagedFieldsFallBackOneByOne()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, stored);
        QFETCH(QVariant, expected);

        // Every value here differs from its default, so a field that falls back cannot be mistaken
        // for one that loaded. In the "size as text" row the size becomes 44.0 while the font
        // stays DejaVu Sans and the delay 3.5.
        QJsonObject record{
            {QStringLiteral("autoHideDelay"), 3.5},
            {QStringLiteral("subtitleFont"), QStringLiteral("DejaVu Sans")},
            {QStringLiteral("subtitleSize"), 30.5},
            {QStringLiteral("subtitleColor"), QJsonArray{0.55, 0.9, 0.25, 0.75}},
            {QStringLiteral("subtitleOutlineColor"), QJsonArray{0.2, 0.4, 0.6, 0.8}},
            {QStringLiteral("subtitleBorderStyle"), QStringLiteral("box")},
            {QStringLiteral("subtitleBold"), true},
            {QStringLiteral("subtitleOverridesStyled"), true},
            {QStringLiteral("resumePlayback"), false},
        };
        // The same record as the getters should report it; a change to one of the two must be made
        // in the other.
        QVariantMap loaded{
            {QStringLiteral("autoHideDelay"), 3.5},
            {QStringLiteral("subtitleFont"), QStringLiteral("DejaVu Sans")},
            {QStringLiteral("subtitleSize"), 30.5},
            {QStringLiteral("subtitleColor"), QColor::fromRgbF(0.55f, 0.9f, 0.25f, 0.75f)},
            {QStringLiteral("subtitleOutlineColor"), QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.8f)},
            {QStringLiteral("subtitleBorderStyle"), QStringLiteral("box")},
            {QStringLiteral("subtitleBold"), true},
            {QStringLiteral("subtitleOverridesStyled"), true},
            {QStringLiteral("resumePlayback"), false},
        };
        QJsonObject file{{QStringLiteral("playerSettings"), record}};
        // An array in place of the record leaves no field to read, so all of them take their
        // defaults.
        if (key.isEmpty()) {
            file[QStringLiteral("playerSettings")] = QJsonArray{3.5, true};
            loaded = defaultFields();
        } else {
            // Undefined stands for a key that is not there, so the key is taken out instead of
            // being given a value.
            if (stored.isUndefined()) {
                record.remove(key);
            } else {
                record[key] = stored;
            }
            // QJsonObject has value semantics, so file still holds the record as it was before the
            // damage and must be given the changed one.
            file[QStringLiteral("playerSettings")] = record;
            loaded[key] = expected;
        }

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Brontel.json"));
        writeFile(path, QJsonDocument(file).toJson());
        const QByteArray before = contents(path);

        DefaultsStore store(path);
        PlayerSettings settings(store);
        QCOMPARE(typed(fields(settings)), typed(loaded));
        // Falling back does not repair the file; the damaged bytes stay as they were until a
        // setter saves.
        QCOMPARE(contents(path), before);
    }

    void writesStoreTheWholeRecordThenNotify()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Brontel.json"));
        DefaultsStore store(path);
        PlayerSettings settings(store);

        QSignalSpy boldChanged(&settings, &PlayerSettings::subtitleBoldChanged);
        // The observer reads the store from inside the signal, so the record must already be saved
        // when changed is emitted. Each emission overwrites the string, which ends up showing the
        // state after the second setter.
        QString seenByObserver;
        connect(&settings, &PlayerSettings::changed, this,
                [&] { seenByObserver = typed(store.value(QStringLiteral("playerSettings"))); });

        settings.setSubtitleBold(true);
        // A colour that has no sRGB form is stored as white.
        settings.setSubtitleOutlineColor(QColor());

        QVariantMap expected = defaultRecord(2.0);
        expected[QStringLiteral("subtitleBold")] = true;
        expected[QStringLiteral("subtitleOutlineColor")] = QVariantList{1.0, 1.0, 1.0, 1.0};
        QCOMPARE(seenByObserver, typed(expected));
        QCOMPARE(boldChanged.count(), 1);

        const QByteArray saved = contents(path);
        // Created after the first two changes, so it counts only the repeats. White is a repeat
        // because the invalid colour set above was stored as white, and a repeat must neither
        // notify nor touch the file.
        QSignalSpy changed(&settings, &PlayerSettings::changed);
        settings.setSubtitleBold(true);
        settings.setSubtitleOutlineColor(Qt::white);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(contents(path), saved);

        const auto fresh = reopen(path);
        QVERIFY(fresh);
        // Comparing the keys first makes a missing or extra field show up by name before the full
        // text is compared.
        QCOMPARE(fresh->value(QStringLiteral("playerSettings")).toMap().keys(), expected.keys());
        QCOMPARE(typed(fresh->value(QStringLiteral("playerSettings"))), typed(expected));
    }

    void presetColoursSurviveExactly_data()
    {
        // The position in colorPresets() and the red, green, blue and alpha that must end up in
        // the file.
        QTest::addColumn<int>("index");
        QTest::addColumn<QVariantList>("components");
        QTest::newRow("white") << 0 << QVariantList{1.0, 1.0, 1.0, 1.0};
        QTest::newRow("yellow") << 1 << QVariantList{1.0, 0.93, 0.35, 1.0};
        QTest::newRow("blue") << 2 << QVariantList{0.55, 0.9, 1.0, 1.0};
        QTest::newRow("green") << 3 << QVariantList{0.6, 1.0, 0.6, 1.0};
    }

    // A colour built with fromRgbF keeps 16 bits per channel, so yellow's green of 0.93 would read
    // back as about 0.930007. The record must hold 0.93 itself, and loading it must give a colour
    // equal to the preset.
    void presetColoursSurviveExactly()
    {
        QFETCH(int, index);
        QFETCH(QVariantList, components);
        // The rows address presets by index, so a fifth preset fails here until it has a row of
        // its own.
        QCOMPARE(PlayerSettings::colorPresets().size(), 4);
        const QColor preset = PlayerSettings::colorPresets().at(index);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Brontel.json"));
        {
            DefaultsStore store(path);
            PlayerSettings settings(store);
            // The outline colour starts black, so every preset is a change.
            settings.setSubtitleOutlineColor(preset);
        }
        const auto fresh = reopen(path);
        QVERIFY(fresh);
        const QVariant stored = fresh->value(QStringLiteral("playerSettings"))
                                    .toMap()
                                    .value(QStringLiteral("subtitleOutlineColor"));
        QCOMPARE(typed(stored), typed(components));

        PlayerSettings reloaded(*fresh);
        QCOMPARE(reloaded.subtitleOutlineColor(), preset);
    }

    // Each row gives a style with its settings and the complete list of writes expected from one
    // apply().
    void applyWritesTheStyleTable_data()
    {
        QTest::addColumn<PlayerSettings::SubtitleBorderStyle>("style");
        QTest::addColumn<QString>("font");
        QTest::addColumn<double>("size");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QColor>("outlineColor");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<Writes>("writes");

        // Half opacity shows that alpha reaches the property, as the final 0.500. The box row uses
        // the same colour to show that a box does not send it.
        const QColor halfRed = QColor::fromRgbF(1, 0, 0, 0.5);
        Writes outline =
            defaultOutlineWrites().mid(0, 5) +
            edgeWrites(SubtitleBorderStyle::outline, QStringLiteral("1.000/0.000/0.000/0.500"));
        QTest::newRow("outline") << SubtitleBorderStyle::outline << QStringLiteral("Helvetica Neue")
                                 << 44.0 << QColor(Qt::white) << halfRed << false << outline;

        QTest::newRow("shadow")
            << SubtitleBorderStyle::shadow << QStringLiteral("DejaVu Sans") << 40.5
            << PlayerSettings::colorPresets().at(1) << QColor(Qt::black) << true
            << Writes{
                   {QStringLiteral("sub-font"), QStringLiteral("DejaVu Sans")},
                   {QStringLiteral("sub-font-size"), QStringLiteral("40.5")},
                   {QStringLiteral("sub-color"), QStringLiteral("1.000/0.930/0.350/1.000")},
                   {QStringLiteral("sub-bold"), QStringLiteral("yes")},
                   {QStringLiteral("sub-ass-override"), QStringLiteral("force")},
               } + edgeWrites(SubtitleBorderStyle::shadow, QStringLiteral("0.000/0.000/0.000/1.000"));

        QTest::newRow("box") << SubtitleBorderStyle::box << QStringLiteral("Helvetica Neue") << 44.0
                             << QColor(Qt::white) << halfRed << false
                             << (defaultOutlineWrites().mid(0, 5) +
                                 edgeWrites(SubtitleBorderStyle::box, QString()));
    }

    void applyWritesTheStyleTable()
    {
        QFETCH(PlayerSettings::SubtitleBorderStyle, style);
        QFETCH(QString, font);
        QFETCH(double, size);
        QFETCH(QColor, color);
        QFETCH(QColor, outlineColor);
        QFETCH(bool, bold);
        QFETCH(Writes, writes);

        QTemporaryDir dir;
        DefaultsStore store(dir.filePath(QStringLiteral("Brontel.json")));
        PlayerSettings settings(store);
        settings.setSubtitleBorderStyle(style);
        settings.setSubtitleFont(font);
        settings.setSubtitleSize(size);
        settings.setSubtitleColor(color);
        settings.setSubtitleOutlineColor(outlineColor);
        settings.setSubtitleBold(bold);
        // The bold column drives this setting too, so "yes" for sub-bold goes with "force" for
        // sub-ass-override, and "no" with "scale".
        settings.setSubtitleOverridesStyled(bold);

        LiveEngine live;
        QVERIFY2(!live.error, qPrintable(live.error.value_or(QString())));
        settings.apply(live.engine);
        // The whole list is compared, so an extra, missing or reordered write fails, including one
        // sent before apply().
        QCOMPARE(live.api->properties, writes);
        QVERIFY(live.stop());
    }

    // The style table checks what is sent; this reads the values back from libmpv, which shows
    // that it knows the names and accepts the values. The styles run in sequence on one engine, so
    // each must also undo what the one before it set.
    void applyReachesTheEngine()
    {
        QTemporaryDir dir;
        DefaultsStore store(dir.filePath(QStringLiteral("Brontel.json")));
        PlayerSettings settings(store);
        LiveEngine live;
        QVERIFY2(!live.error, qPrintable(live.error.value_or(QString())));
        // Used for reading properties directly, past the engine class. All reads come before
        // stop().
        mpv_handle* handle = live.api->handle;

        const char* shadowColor = modernNames ? "sub-back-color" : "sub-shadow-color";
        const char* outlineSize = modernNames ? "sub-outline-size" : "sub-border-size";
        settings.setSubtitleBorderStyle(SubtitleBorderStyle::shadow);
        settings.apply(live.engine);
        // libmpv prints colours as #AARRGGBB: 0.8 opacity is 0xCC. Asynchronous writes are
        // not applied in the order they were sent, so each value is awaited on its own.
        QTRY_COMPARE(readProperty(handle, shadowColor), QStringLiteral("#CC000000"));
        QTRY_COMPARE(readProperty(handle, "sub-shadow-offset").toDouble(), 2.4);
        QTRY_COMPARE(readProperty(handle, outlineSize).toDouble(), 0.8);

        settings.setSubtitleBorderStyle(SubtitleBorderStyle::box);
        settings.apply(live.engine);
        // An opacity of 0.62 is 0.62 times 255, about 158, which is 0x9E.
        QTRY_COMPARE(readProperty(handle, "sub-back-color"), QStringLiteral("#9E000000"));
        // The shadow left this at 2.4, so zero shows that the box cleared it.
        QTRY_COMPARE(readProperty(handle, "sub-shadow-offset").toDouble(), 0.0);
        QTRY_COMPARE(readProperty(handle, outlineSize).toDouble(), 5.0);
        QTRY_COMPARE(readProperty(handle, "sub-font-size").toDouble(), 44.0);
        QTRY_COMPARE(readProperty(handle, "sub-font"), QStringLiteral("Helvetica Neue"));
        QTRY_COMPARE(readProperty(handle, "sub-color"), QStringLiteral("#FFFFFFFF"));
        QTRY_COMPARE(readProperty(handle, "sub-bold"), QStringLiteral("no"));
        QTRY_COMPARE(readProperty(handle, "sub-ass-override"), QStringLiteral("scale"));
        if (modernNames) {
            QTRY_COMPARE(readProperty(handle, "sub-border-style"),
                         QStringLiteral("background-box"));
        }

        // Back to the outline: on an engine where a back colour means a box, the box goes.
        settings.setSubtitleOutlineColor(QColor::fromRgbF(1, 0, 0, 1));
        settings.setSubtitleBorderStyle(SubtitleBorderStyle::outline);
        settings.apply(live.engine);
        QTRY_COMPARE(readProperty(handle, modernNames ? "sub-outline-color" : "sub-border-color"),
                     QStringLiteral("#FFFF0000"));
        // With the modern names the outline sends no back colour and the border style removes the
        // box, so the box's value may remain and is not checked.
        if (!modernNames) {
            QTRY_COMPARE(readProperty(handle, "sub-back-color"), QStringLiteral("#00000000"));
        }
        QVERIFY(live.stop());
    }

    // The changed signal does not say which field changed, so even a new hide delay makes the
    // observer send the full subtitle set again.
    void hideDelayChangeResendsTheSubtitleSet()
    {
        QTemporaryDir dir;
        DefaultsStore store(dir.filePath(QStringLiteral("Brontel.json")));
        PlayerSettings settings(store);
        LiveEngine live;
        QVERIFY2(!live.error, qPrintable(live.error.value_or(QString())));
        // Wired as the playback model wires it.
        QObject context;
        // The context object is declared last and so destroyed first, which cuts the connection
        // before the engine and the settings go away. The queued connection postpones apply()
        // until events are processed, hence the empty list right after the setter.
        connect(
            &settings, &PlayerSettings::changed, &context, [&] { settings.apply(live.engine); },
            Qt::QueuedConnection);

        settings.setAutoHideDelay(5.0);
        QVERIFY(live.api->properties.isEmpty());
        QTRY_COMPARE(live.api->properties.size(), defaultOutlineWrites().size());
        // Gives a second queued apply() the chance to run. The list would then hold 18 writes
        // instead of 9, and the comparison below would fail.
        QCoreApplication::processEvents();
        QCOMPARE(live.api->properties, defaultOutlineWrites());
        QVERIFY(live.stop());
    }

    void resetRestoresTheSubtitleDefaults()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Brontel.json"));
        DefaultsStore store(path);
        PlayerSettings settings(store);
        // All nine settings are moved off their defaults, so the reset has something to restore in
        // each field of the style and something to leave alone in the other two.
        settings.setAutoHideDelay(7.5);
        settings.setSubtitleFont(QStringLiteral("DejaVu Sans"));
        settings.setSubtitleSize(30.5);
        settings.setSubtitleColor(PlayerSettings::colorPresets().at(1));
        settings.setSubtitleOutlineColor(PlayerSettings::colorPresets().at(2));
        settings.setSubtitleBorderStyle(SubtitleBorderStyle::box);
        settings.setSubtitleBold(true);
        settings.setSubtitleOverridesStyled(true);
        settings.setResumePlayback(false);

        QSignalSpy changed(&settings, &PlayerSettings::changed);
        settings.resetSubtitleStyle();
        // Nine fields less the hide delay and the resume choice leaves seven, and each of them
        // notifies once.
        QCOMPARE(changed.count(), 7);

        // The hide delay and the resume choice are not part of the style.
        QVariantMap expected = defaultFields();
        expected[QStringLiteral("autoHideDelay")] = 7.5;
        expected[QStringLiteral("resumePlayback")] = false;
        QCOMPARE(typed(fields(settings)), typed(expected));
        const auto fresh = reopen(path);
        QVERIFY(fresh);
        QVariantMap record = defaultRecord(7.5);
        record[QStringLiteral("resumePlayback")] = false;
        QCOMPARE(typed(fresh->value(QStringLiteral("playerSettings"))), typed(record));
        // Loads the saved false through a new settings object, since the default of true would
        // hide a value that was not read.
        QCOMPARE(PlayerSettings(*fresh).resumePlayback(), false);
    }
};

int main(int argc, char** argv)
{
    // The application object has to exist before the suites run, because their waits and queued
    // connections need an event loop. A core application is enough, as no window is opened.
    QCoreApplication app(argc, argv);
    DefaultsStoreTest store;
    PlayerSettingsTest settings;
    return runSuites(argc, argv, {&store, &settings});
}

#include "tst_playersettings.moc"

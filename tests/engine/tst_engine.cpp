/*
 * Checks the playback engine at two levels. The first suite feeds hand-built libmpv structures to
 * the decoding functions and compares the values and events that come out, without starting an
 * engine. The second runs an engine on libmpv through a RecordingMpvApi, which records the
 * options, commands, properties and destructions it sees and can be told to refuse an option or
 * fail creation. There a LiveEngine collects the engine's events in arrival order, and the cases
 * start it, send a command, let the event loop run until the awaited event is in the list, and
 * then stop it.
 */
#include "EngineNumber.h"
#include "MpvDecode.h"
#include "MpvEngine.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstring>

using namespace testing;
using namespace MpvEvents;

namespace {

mpv_node stringNode(const char* text)
{
    // Value-initialising clears the whole node first. The text is borrowed, not copied, so it has
    // to outlive the node; a null pointer is accepted and makes a string node without a string.
    mpv_node node{};
    node.format = MPV_FORMAT_STRING;
    node.u.string = const_cast<char*>(text);
    return node;
}

mpv_node intNode(int64_t value)
{
    mpv_node node{};
    node.format = MPV_FORMAT_INT64;
    node.u.int64 = value;
    return node;
}

mpv_node containerNode(mpv_format format, mpv_node_list* list)
{
    // The list is borrowed as well: the node points at the caller's mpv_node_list, which must
    // still exist when the node is decoded. A null list is let through on purpose, for the
    // malformed rows.
    mpv_node node{};
    node.format = format;
    node.u.list = list;
    return node;
}

// Owns an engine on the real libmpv with audio and video output switched off.
struct LiveEngine {
    // Declared before the engine because members are initialised in this order and the engine is
    // built from it. Sharing ownership lets a case read the records after the engine has been
    // terminated.
    std::shared_ptr<RecordingMpvApi> api = std::make_shared<RecordingMpvApi>();
    MpvEngine engine{api};
    QList<MpvEvent> events;

    // Returns the engine's error text, or nothing when it started.
    std::optional<QString> start(const QString& diagnostics)
    {
        // Set before initialize, so that events from the very start of the session are collected
        // too.
        engine.onEvent = [this](const MpvEvent& event) { events.append(event); };
        auto error = engine.initialize(diagnostics);
        if (!error) {
            // The option table begins with vo=libmpv, so the null outputs are set over it as
            // properties, and only once there is an engine running to take them.
            engine.setProperty(QStringLiteral("ao"), QStringLiteral("null"));
            engine.setProperty(QStringLiteral("vo"), QStringLiteral("null"));
        }
        return error;
    }

    // Terminating a running engine completes later, through a callback on the main thread, so
    // qWaitFor has to keep the event loop turning. Returns false if that takes longer than 10
    // seconds.
    bool stop()
    {
        bool done = false;
        engine.terminate([&done] { done = true; });
        return QTest::qWaitFor([&] { return done; }, 10000);
    }

    // The position of the first event of type E, or -1 if none has arrived. Since events are only
    // appended, a position once found stays valid and two positions can be compared for order.
    template <typename E> qsizetype indexOf() const
    {
        for (qsizetype i = 0; i < events.size(); ++i) {
            if (std::holds_alternative<E>(events[i])) {
                return i;
            }
        }
        return -1;
    }

    // The first change of the property to an available value.
    qsizetype indexOfProperty(MpvProperty property, qsizetype from = 0) const
    {
        for (qsizetype i = from; i < events.size(); ++i) {
            // A property can also be reported while it has no value, for instance before a file is
            // loaded. Such changes are passed over, or a position from before the file would be
            // taken for the file's own.
            if (auto* change = std::get_if<Property>(&events[i]);
                change && change->property == property && !change->value.isNone()) {
                return i;
            }
        }
        return -1;
    }
};

} // namespace

// The checks that need no running engine: the property table, the decoding of values, nodes and
// events, error texts, device detection, the thread count and the text form of numbers.
class EngineValuesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void propertyTable()
    {
        QCOMPARE(allMpvProperties().size(), 33u);
        // A property's raw number is its place in the table plus one: the first is 1 and the
        // thirty-third is 33. That leaves 0 and 34 as the nearest numbers that must map to
        // nothing. The same numbers come back as reply_userdata in events(), so moving an entry
        // changes which property an event is read as.
        for (std::size_t i = 0; i < allMpvProperties().size(); ++i) {
            QCOMPARE(mpvPropertyRaw(allMpvProperties()[i]), i + 1);
        }
        QVERIFY(!mpvPropertyFromRaw(0));
        QVERIFY(!mpvPropertyFromRaw(34));
        QCOMPARE(mpvPropertyFromRaw(1), MpvProperty::mediaTitle);
        QCOMPARE(mpvPropertyFromRaw(32), MpvProperty::loopFile);
        QCOMPARE(mpvPropertyFromRaw(33), MpvProperty::eofReached);
        QCOMPARE(std::strlen(mpvPropertyName(MpvProperty::dolbyVisionProfile)), 41u);
        QCOMPARE(mpvPropertyName(MpvProperty::estimatedFps), "estimated-vf-fps");
        QCOMPARE(mpvPropertyFormat(MpvProperty::loopFile), MpvFormat::string);
        QCOMPARE(mpvPropertyFormat(MpvProperty::chapter), MpvFormat::int64);
        QCOMPARE(mpvPropertyFormat(MpvProperty::playlist), MpvFormat::node);
    }

    // libmpv hands over a pointer to the value, so a string arrives as a pointer to a char
    // pointer. Either pointer may be null and both cases decode to none, as does a format that is
    // not handled, such as the OSD string.
    void propertyValues()
    {
        const char* text = "hello";
        const char* nullText = nullptr;
        // Neither 0 nor 1, to show that a nonzero flag counts as true.
        int flag = 2;
        int64_t integer = -7;
        double number = 2.5;
        QVERIFY(mpvDecode::propertyValue(MPV_FORMAT_STRING, nullptr) == MpvValue::none());
        QVERIFY(mpvDecode::propertyValue(MPV_FORMAT_NONE, &integer) == MpvValue::none());
        QVERIFY(mpvDecode::propertyValue(MPV_FORMAT_STRING, &nullText) == MpvValue::none());
        QVERIFY(mpvDecode::propertyValue(MPV_FORMAT_STRING, &text) ==
                MpvValue::string(QStringLiteral("hello")));
        QVERIFY(mpvDecode::propertyValue(MPV_FORMAT_FLAG, &flag) == MpvValue::flag(true));
        QVERIFY(mpvDecode::propertyValue(MPV_FORMAT_INT64, &integer) == MpvValue::integer(-7));
        QVERIFY(mpvDecode::propertyValue(MPV_FORMAT_DOUBLE, &number) == MpvValue::number(2.5));
        QVERIFY(mpvDecode::propertyValue(MPV_FORMAT_OSD_STRING, &text) == MpvValue::none());
        mpv_node unavailable{};
        QVERIFY(mpvDecode::propertyValue(MPV_FORMAT_NODE, &unavailable) == MpvValue::none());
    }

    void nodeTrees()
    {
        // An array whose middle element has no value keeps the other two.
        mpv_node items[3] = {stringNode("a"), mpv_node{}, intNode(3)};
        // The second item is a zeroed node, which has no format. It is left out rather than kept
        // as a gap, so the number 3 moves from index 2 to index 1 and the size is 2.
        mpv_node_list array{3, items, nullptr};
        auto list = mpvDecode::nodeValue(containerNode(MPV_FORMAT_NODE_ARRAY, &array));
        QVERIFY(list && list->list());
        QCOMPARE(list->list()->size(), 2u);
        QCOMPARE(*list->list()->at(0).text(), QStringLiteral("a"));
        QCOMPARE(list->list()->at(1).integer(), 3);

        // A null key is dropped; a repeated key keeps the later value.
        mpv_node values[3] = {intNode(1), intNode(2), intNode(3)};
        char* keys[3] = {const_cast<char*>("id"), nullptr, const_cast<char*>("id")};
        // Entries are taken in order: "id" becomes 1, the 2 is lost with its null key, and the
        // second "id" replaces the 1 with 3. One entry remains.
        mpv_node_list map{3, values, keys};
        auto tree = mpvDecode::nodeValue(containerNode(MPV_FORMAT_NODE_MAP, &map));
        QVERIFY(tree && tree->map());
        QCOMPARE(tree->map()->size(), 1u);
        QCOMPARE(tree->map()->at(QStringLiteral("id")).integer(), 3);

        mpv_node bytes{};
        bytes.format = MPV_FORMAT_BYTE_ARRAY;
        // An unsupported format and a string node without a string both give no node at all, which
        // is how a parent container knows to leave an element out.
        QVERIFY(!mpvDecode::nodeValue(bytes));
        QVERIFY(!mpvDecode::nodeValue(stringNode(nullptr)));
    }

    // Each row breaks a container in one way. A count of -1 together with no values stands for a
    // null list pointer; the negative-count rows use other numbers and do have values, so that the
    // count alone is at fault.
    void malformedContainersDecodeEmpty_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("num");
        QTest::addColumn<bool>("values");
        QTest::addColumn<bool>("keys");
        QTest::newRow("array, null list") << int(MPV_FORMAT_NODE_ARRAY) << -1 << false << false;
        QTest::newRow("array, negative count") << int(MPV_FORMAT_NODE_ARRAY) << -5 << true << false;
        QTest::newRow("array, no values") << int(MPV_FORMAT_NODE_ARRAY) << 4 << false << false;
        QTest::newRow("map, null list") << int(MPV_FORMAT_NODE_MAP) << -1 << false << false;
        QTest::newRow("map, negative count") << int(MPV_FORMAT_NODE_MAP) << -2 << true << true;
        QTest::newRow("map, no values") << int(MPV_FORMAT_NODE_MAP) << 4 << false << true;
        QTest::newRow("map, no keys") << int(MPV_FORMAT_NODE_MAP) << 1 << true << false;
    }

    void malformedContainersDecodeEmpty()
    {
        QFETCH(int, format);
        QFETCH(int, num);
        QFETCH(bool, values);
        QFETCH(bool, keys);
        mpv_node value = intNode(1);
        char* key = const_cast<char*>("k");
        mpv_node_list list{num, values ? &value : nullptr, keys ? &key : nullptr};
        // The list pointer itself becomes null only for the -1 rows. In the others the list exists
        // and its count or one of its arrays is wrong.
        auto tree = mpvDecode::nodeValue(
            containerNode(static_cast<mpv_format>(format), num == -1 && !values ? nullptr : &list));
        // A broken container is still a container: it decodes to an empty list or map of the right
        // kind, not to a missing node.
        QVERIFY(tree);
        if (format == MPV_FORMAT_NODE_ARRAY) {
            QVERIFY(tree->list() && tree->list()->empty());
        } else {
            QVERIFY(tree->map() && tree->map()->empty());
        }
    }

    // list() gives the maps inside a list value and skips other elements, so the text between the
    // two maps vanishes and the second map is at index 1. A value that is a string, or a map by
    // itself, is not a list and gives nothing.
    void valueListKeepsOnlyMaps()
    {
        QCOMPARE(MpvValue::string(QStringLiteral("x")).list().size(), 0u);
        MpvNodeMap first{{QStringLiteral("id"), MpvNode{std::int64_t{1}}}};
        MpvNodeMap second{{QStringLiteral("id"), MpvNode{std::int64_t{2}}}};
        MpvValue value = MpvValue::node(
            MpvNode{MpvNodeList{MpvNode{first}, MpvNode{QStringLiteral("text")}, MpvNode{second}}});
        const auto maps = value.list();
        QCOMPARE(maps.size(), 2u);
        QCOMPARE(*maps[0], first);
        QCOMPARE(*maps[1], second);
        QCOMPARE(MpvValue::node(MpvNode{first}).list().size(), 0u);
    }

    void events()
    {
        using Expected = std::optional<MpvEvent>;
        // Builds a log event and decodes it at once. The one static message is overwritten by each
        // call, so the result must not be kept as a pointer into it.
        const auto logEvent = [](const char* prefix, const char* text) {
            static mpv_event_log_message message;
            message = {prefix, "warn", text, MPV_LOG_LEVEL_WARN};
            mpv_event event{};
            event.event_id = MPV_EVENT_LOG_MESSAGE;
            event.data = &message;
            return mpvDecode::event(event);
        };
        // Recognised by module and text together: the module must be "vd" and the text must
        // contain the phrase in lower case. The three checks after it change one thing each, the
        // module, the capital letter and a null text, and no event may result.
        QVERIFY(logEvent("vd", "Using hardware decoding failed") ==
                Expected(HardwareDecodeError{}));
        QVERIFY(logEvent("ffmpeg", "hardware decoding failed") == Expected());
        QVERIFY(logEvent("vd", "Hardware decoding failed") == Expected());
        QVERIFY(logEvent("vd", nullptr) == Expected());

        mpv_event reply{};
        reply.event_id = MPV_EVENT_COMMAND_REPLY;
        reply.error = MPV_ERROR_INVALID_PARAMETER;
        // Only a failed reply becomes an event, carrying libmpv's own text for the code. A reply
        // with error 0 is dropped, so success is silent.
        QVERIFY(mpvDecode::event(reply) ==
                Expected(CommandFailed{QString::fromUtf8(mpv_error_string(reply.error))}));
        reply.error = 0;
        QVERIFY(mpvDecode::event(reply) == Expected());

        mpv_event_end_file end{};
        mpv_event endEvent{};
        endEvent.event_id = MPV_EVENT_END_FILE;
        // An end-file event without data is ignored. The data is attached only after this check.
        QVERIFY(mpvDecode::event(endEvent) == Expected());
        endEvent.data = &end;
        end.playlist_entry_id = 4;
        end.reason = MPV_END_FILE_REASON_EOF;
        // The fields are the error text, whether the file played to its end, and the playlist
        // entry. Stopping is neither an error nor an end, so it gives no text and false.
        QVERIFY(mpvDecode::event(endEvent) == Expected(EndFile{std::nullopt, true, 4}));
        end.reason = MPV_END_FILE_REASON_STOP;
        QVERIFY(mpvDecode::event(endEvent) == Expected(EndFile{std::nullopt, false, 4}));
        // The error code is still 0 here, so there is no specific text to give and the general one
        // is used. Once the code is set below, libmpv's text for it takes over; the order of these
        // two checks matters.
        end.reason = MPV_END_FILE_REASON_ERROR;
        QVERIFY(mpvDecode::event(endEvent) ==
                Expected(EndFile{QStringLiteral("Playback failed"), false, 4}));
        end.error = MPV_ERROR_UNKNOWN_FORMAT;
        QVERIFY(mpvDecode::event(endEvent) ==
                Expected(EndFile{QString::fromUtf8(mpv_error_string(end.error)), false, 4}));

        mpv_event_start_file start{7};
        mpv_event startEvent{};
        startEvent.event_id = MPV_EVENT_START_FILE;
        startEvent.data = &start;
        QVERIFY(mpvDecode::event(startEvent) == Expected(StartFile{7}));

        int64_t width = 320;
        mpv_event_property change{"width", MPV_FORMAT_INT64, &width};
        mpv_event property{};
        property.event_id = MPV_EVENT_PROPERTY_CHANGE;
        property.data = &change;
        // Property 9 is the width, by its number in the property table.
        property.reply_userdata = 9;
        QVERIFY(mpvDecode::event(property) ==
                Expected(Property{MpvProperty::width, MpvValue::integer(320)}));
        // The name in the event is still "width", yet nothing is decoded: without a known number
        // the name does not help. These are the numbers just outside the table's range of 1 to 33.
        for (uint64_t id : {0, 34}) {
            property.reply_userdata = id;
            QVERIFY(mpvDecode::event(property) == Expected());
        }
        property.reply_userdata = 9;
        property.data = nullptr;
        QVERIFY(mpvDecode::event(property) == Expected());

        mpv_event setReply{};
        setReply.event_id = MPV_EVENT_SET_PROPERTY_REPLY;
        setReply.error = MPV_ERROR_PROPERTY_NOT_FOUND;
        // Unlike a failed command, a failed property change is not reported.
        QVERIFY(mpvDecode::event(setReply) == Expected());
    }

    void errorTexts()
    {
        QVERIFY(!mpvDecode::errorMessage(0));
        QCOMPARE(*mpvDecode::errorMessage(MPV_ERROR_OPTION_NOT_FOUND),
                 QString::fromUtf8(mpv_error_string(MPV_ERROR_OPTION_NOT_FOUND)));
        // Takes the place of libmpv's lookup and finds no text for any code, so the message must
        // fall back to the number itself.
        const auto silent = [](int) -> const char* { return nullptr; };
        QCOMPARE(*mpvDecode::errorMessage(-42, silent),
                 QStringLiteral("Playback engine error (-42)"));
    }

    // Hardware decoding is tried where a device for it exists; the nodes are plain files here.
    void decodingDevices_data()
    {
        QTest::addColumn<QStringList>("nodes");
        QTest::addColumn<bool>("present");
        QTest::newRow("none") << QStringList{"null", "tty0", "snd/seq"} << false;
        QTest::newRow("render node") << QStringList{"dri/renderD128"} << true;
        QTest::newRow("card node only") << QStringList{"dri/card0"} << true;
        // Here the dri directory exists but holds only a subdirectory, so the directory alone must
        // not count as a device.
        QTest::newRow("empty dri") << QStringList{"dri/by-path/x"} << false;
        QTest::newRow("nvidia") << QStringList{"nvidiactl", "nvidia0"} << true;
        QTest::newRow("v4l2 decoder") << QStringList{"video10"} << true;
        QTest::newRow("similar names") << QStringList{"nvme0", "vhost-net", "drm"} << false;
    }

    void decodingDevices()
    {
        QFETCH(QStringList, nodes);
        QFETCH(bool, present);
        QTemporaryDir devices;
        for (const QString& node : nodes) {
            const QString path = devices.filePath(node);
            // A node such as dri/renderD128 needs its parent directory before the file can be
            // created.
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QCOMPARE(MpvEngine::hasDecodingDevice(devices.path()), present);
        // A device directory that does not exist counts as one without devices.
        QVERIFY(!MpvEngine::hasDecodingDevice(devices.filePath(QStringLiteral("missing"))));
    }

    // As many as libavcodec would start on a small machine, and never more than 8.
    void decodingThreads()
    {
        // The count is one more than the cores until it reaches 8: 4 cores give 5 threads, 7 give
        // 8, and 15 would give 16 but stay at 8.
        for (const auto& [cores, threads] :
             std::initializer_list<std::pair<int, int>>{{1, 2}, {4, 5}, {7, 8}, {15, 8}, {64, 8}}) {
            QCOMPARE(MpvEngine::decodingThreads(cores), threads);
        }
    }

    // The text is the shortest that reads back as the same number, and a whole number keeps a
    // ".0": 90 is written "90.0". With an exponent no ".0" is added, as in "1e+21".
    void engineNumberForm_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 90.0 << QStringLiteral("90.0");
        QTest::newRow("fraction") << 0.25 << QStringLiteral("0.25");
        QTest::newRow("shortest round trip") << 0.1 + 0.2 << QStringLiteral("0.30000000000000004");
        QTest::newRow("large") << 1e21 << QStringLiteral("1e+21");
        QTest::newRow("negative") << -10.0 << QStringLiteral("-10.0");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0.0");
    }

    void engineNumberForm()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(engineNumber(value), text);
        // Checks the row's expected text, not the engine's output. QCOMPARE allows doubles a small
        // tolerance, so it is the text comparison above that pins every digit.
        QCOMPARE(text.toDouble(), value);
    }
};

// Runs engines from start to termination. The cases share one TestHome and therefore one
// diagnostics directory and one mpv.log.
class EngineSessionTest : public QObject {
    Q_OBJECT
    TestHome home;

private Q_SLOTS:
    void initializesWithTheOptionTable()
    {
        // Set before the start to show that the engine leaves a value the user already has as it
        // is. The variable belongs to the whole process, so it is removed again below and later
        // engines start without it.
        qputenv("VK_DRIVER_FILES", "/somewhere/else.json");
        LiveEngine live;
        QVERIFY(!live.start(home.dataDirectory()));
        QVERIFY(live.engine.isRunning());
        // Pins the number and the order of the options, so adding, removing or moving one means
        // changing these checks and the same count in refusedOptions().
        QCOMPARE(live.api->options.size(), 31);
        QCOMPARE(live.api->options.first(),
                 qMakePair(QStringLiteral("vo"), QStringLiteral("libmpv")));
        QCOMPARE(live.api->options.at(7),
                 qMakePair(QStringLiteral("border"), QStringLiteral("no")));
        QCOMPARE(live.api->options.last(),
                 qMakePair(QStringLiteral("msg-level"), QStringLiteral("all=info")));
        QCOMPARE(qgetenv("VK_DRIVER_FILES"), QByteArray("/somewhere/else.json"));
        QCOMPARE(qgetenv("MPVBUNDLE"), QByteArray("true"));
        qunsetenv("VK_DRIVER_FILES");

        // A second initialise on a live engine changes nothing.
        QVERIFY(!live.engine.initialize(home.dataDirectory()));
        QCOMPARE(live.api->options.size(), 31);
        QVERIFY(live.stop());
        QCOMPARE(live.api->destroyed.load(), 1);
    }

    // An empty prefix marks a refusal the engine must tolerate. That holds for three options when
    // libmpv does not know them; the same option refused for another reason, as in the second osc
    // row, still fails the start.
    void refusedOptions_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("errorPrefix");
        QTest::newRow("vo unknown") << "vo" << int(MPV_ERROR_OPTION_NOT_FOUND) << "vo: ";
        QTest::newRow("osc unknown is tolerated") << "osc" << int(MPV_ERROR_OPTION_NOT_FOUND) << "";
        QTest::newRow("ytdl unknown is tolerated")
            << "ytdl" << int(MPV_ERROR_OPTION_NOT_FOUND) << "";
        QTest::newRow("console switch unknown is tolerated")
            << "load-osd-console" << int(MPV_ERROR_OPTION_NOT_FOUND) << "";
        QTest::newRow("osc with another error") << "osc" << int(MPV_ERROR_OPTION_FORMAT) << "osc: ";
        QTest::newRow("the last one")
            << "msg-level" << int(MPV_ERROR_OPTION_ERROR) << "msg-level: ";
    }

    void refusedOptions()
    {
        QFETCH(QString, option);
        QFETCH(int, code);
        QFETCH(QString, errorPrefix);
        LiveEngine live;
        // Has to be in place before start(), since the options are set while the engine
        // initialises.
        live.api->refuseOption = qMakePair(option, code);
        const auto error = live.start(home.dataDirectory());
        if (errorPrefix.isEmpty()) {
            QVERIFY2(!error, qPrintable(error.value_or(QString())));
            // The refused option is recorded too, so a full count shows that the engine carried on
            // with the rest of the table.
            QCOMPARE(live.api->options.size(), 31);
            QVERIFY(live.stop());
            return;
        }
        QVERIFY(error);
        QVERIFY2(error->startsWith(errorPrefix), qPrintable(*error));
        QCOMPARE(*error, errorPrefix + QString::fromUtf8(mpv_error_string(code)));
        QVERIFY(!live.engine.isRunning());
        // The refused option is the last one recorded: initialising stopped there, and the handle
        // already created was destroyed exactly once.
        QCOMPARE(live.api->options.last().first, option);
        QCOMPARE(live.api->destroyed.load(), 1);
        // Commands on a failed engine go nowhere.
        live.engine.command({QStringLiteral("stop")});
        QVERIFY(live.api->commands.isEmpty());
    }

    void failedCreation()
    {
        LiveEngine live;
        live.api->failCreate = true;
        QCOMPARE(live.start(home.dataDirectory()),
                 QStringLiteral("Could not create the playback engine"));
        QCOMPARE(qgetenv("MPVBUNDLE"), QByteArray("true"));
        QVERIFY(!live.engine.isRunning());
        bool ran = false;
        // With no engine to destroy there is nothing to wait for. The callback runs inside the
        // call, which is why it can be checked without turning the event loop.
        live.engine.terminate([&ran] { ran = true; });
        QVERIFY(ran); // at once, on this thread
    }

    void deliversEventsInLibmpvOrder()
    {
        LiveEngine live;
        QVERIFY(!live.start(home.dataDirectory()));
        // The command only queues the load. The macro below keeps the event loop running until
        // playback has begun, and the events gathered meanwhile are then checked for order.
        live.engine.command({QStringLiteral("loadfile"), media(QStringLiteral("chapters.mkv"))});
        QTRY_VERIFY_WITH_TIMEOUT(live.indexOf<PlaybackRestart>() >= 0, 20000);

        const qsizetype start = live.indexOf<StartFile>();
        const qsizetype loaded = live.indexOf<FileLoaded>();
        // A missing event has position -1. Checking this one first makes the chain sound: if the
        // file had never loaded, start < -1 would fail.
        QVERIFY(start >= 0);
        QVERIFY(start < loaded);
        QVERIFY(loaded < live.indexOf<PlaybackRestart>());
        // Property changes are batched by libmpv and may trail the restart; each arrives
        // after the file started.
        for (MpvProperty property : {MpvProperty::path, MpvProperty::duration,
                                     MpvProperty::trackList, MpvProperty::chapterList}) {
            QTRY_VERIFY2(live.indexOfProperty(property, start) > start, mpvPropertyName(property));
        }
        // A reference into the event list, which may move when another event is appended, so it is
        // used before the next wait. The first value only has to be a node; the wait below looks
        // through all events for the one with three chapters.
        const auto& chapters =
            std::get<Property>(live.events[live.indexOfProperty(MpvProperty::chapterList)]);
        QVERIFY(chapters.value.asNode());
        QTRY_VERIFY(std::any_of(live.events.begin(), live.events.end(), [](const MpvEvent& event) {
            auto* change = std::get_if<Property>(&event);
            return change && change->property == MpvProperty::chapterList &&
                   change->value.list().size() == 3;
        }));
        // Stopped before the log is opened, so that it is read when this engine no longer writes
        // to it.
        QVERIFY(live.stop());
        // The engine logs into the diagnostics directory, at libmpv's debug level, with the
        // seconds since the start, the level's initial and the module on every line.
        const QString logPath = QDir(home.dataDirectory()).filePath("mpv.log");
        QFile log(logPath);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        log.close();
        // The multiline option lets ^ match at the start of each line and not just of the whole
        // log. A matching line would begin "[   0.012][d][cplayer] Run command: loadfile", with at
        // least one space before the seconds.
        QVERIFY2(QRegularExpression(QStringLiteral(R"(^\[ +\d+\.\d{3}\]\[d\]\[cplayer\] )"
                                                   R"(Run command: loadfile)"),
                                    QRegularExpression::MultilineOption)
                     .match(text)
                     .hasMatch(),
                 qPrintable(text.left(2000)));
        QVERIFY(text.contains(QStringLiteral("][v][cplayer] Starting playback...")));
        // None of libmpv's built-in scripts ran.
        QVERIFY2(!text.contains(QStringLiteral("Loading lua script")), qPrintable(text.left(3000)));

        // The next start begins a new log.
        LiveEngine next;
        QVERIFY(!next.start(home.dataDirectory()));
        QVERIFY(next.stop());
        // This engine loads no file, so its log is shorter than the first. Had it been appended to
        // the old one, the file would have grown instead. The old text was read before this start,
        // which replaces it.
        QVERIFY(QFileInfo(logPath).size() < text.toUtf8().size());
        QVERIFY(QFileInfo(logPath).size() > 0);
    }

    void playsWithoutALog()
    {
        // Under a file the diagnostics directory cannot exist: the engine plays all the same.
        QFile blocker(QDir(home.path()).filePath(QStringLiteral("not-a-directory")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        LiveEngine live;
        // The path continues below a plain file, so creating the directory must fail. The start
        // still reports no error, and the file plays as usual.
        QVERIFY(!live.start(blocker.fileName() + QStringLiteral("/Brontel")));
        live.engine.command({QStringLiteral("loadfile"), media(QStringLiteral("chapters.mkv"))});
        QTRY_VERIFY_WITH_TIMEOUT(live.indexOf<PlaybackRestart>() >= 0, 20000);
        QVERIFY(live.stop());
    }

    void failingCommandComesBackAsEvent()
    {
        LiveEngine live;
        QVERIFY(!live.start(home.dataDirectory()));
        // Refused while running, not while parsing: nothing is loaded to seek in.
        live.engine.command(
            {QStringLiteral("seek"), QStringLiteral("10"), QStringLiteral("absolute")});
        // The failure comes back later as a command reply and passes through the event decoding,
        // so it has to be awaited.
        QTRY_VERIFY(live.indexOf<CommandFailed>() >= 0);
        QVERIFY(live.stop());
    }

    // Follows the steps of a termination: the engine counts as stopped as soon as the call
    // returns, and the callback comes later, on the main thread, once the libmpv handle is
    // destroyed.
    void terminateCompletesOnceOnMainThreadAfterDestruction()
    {
        LiveEngine live;
        QVERIFY(!live.start(home.dataDirectory()));
        int completions = 0;
        bool destroyedFirst = false;
        bool onMainThread = false;
        live.engine.terminate([&] {
            ++completions;
            destroyedFirst = live.api->destroyed.load() == 1;
            onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        });
        QVERIFY(!live.engine.isRunning());
        // Forgets what the start recorded, so that the empty lists below speak only for the calls
        // made after terminate().
        live.api->clear();
        live.engine.command({QStringLiteral("stop")});
        live.engine.setProperty(QStringLiteral("pause"), QStringLiteral("yes"));
        QVERIFY(live.api->commands.isEmpty());
        QVERIFY(live.api->properties.isEmpty());
        QTRY_COMPARE(completions, 1);
        QVERIFY(destroyedFirst);
        QVERIFY(onMainThread);
        // Leaves time for a mistaken second completion to arrive before the count is checked
        // again.
        QTest::qWait(50);
        QCOMPARE(completions, 1);
        // A second terminate has nothing left to destroy.
        bool again = false;
        live.engine.terminate([&again] { again = true; });
        QVERIFY(again);
        QCOMPARE(live.api->destroyed.load(), 1);
    }

    // Termination from inside an event handler must end delivery at once: events already queued
    // behind the current one may not reach the handler any more.
    void handlerThatTerminatesStopsTheDrain()
    {
        LiveEngine live;
        QVERIFY(!live.start(home.dataDirectory()));
        int afterTerminate = 0;
        bool terminated = false;
        bool done = false;
        // Replaces the handler that start() installed, so this case no longer collects events.
        live.engine.onEvent = [&](const MpvEvent&) {
            if (terminated) {
                ++afterTerminate;
                return;
            }
            // Set before terminate() is called, so that even an event delivered from within that
            // call would be counted.
            terminated = true;
            live.engine.terminate([&done] { done = true; });
        };
        // Plenty of events are queued at once: the loaded file's many property changes.
        live.engine.command({QStringLiteral("loadfile"), media(QStringLiteral("clip.mp4"))});
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        QCOMPARE(afterTerminate, 0);
    }
};

int main(int argc, char** argv)
{
    // Created before the suites run, because the waits need its event loop and the termination
    // case compares its callback's thread with the application's.
    QCoreApplication app(argc, argv);
    EngineValuesTest values;
    EngineSessionTest session;
    return runSuites(argc, argv, {&values, &session});
}

#include "tst_engine.moc"

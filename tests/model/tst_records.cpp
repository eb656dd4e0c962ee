/*
 * Builds track, chapter and queue item records from hand-made mpv node maps and checks their
 * fields and the texts shown for them, along with extension removal and dynamic range labels. The
 * data-driven cases come in pairs: Qt Test calls the _data slot first, then the slot of the same
 * name once for each row. No engine runs, and the cases share nothing but the default locale,
 * which is set before the first of them. The suite leaves this source through makeRecordsTest.
 */
#include "MediaRecords.h"
#include "NodeTrees.h"

#include <QLocale>
#include <QTest>

using testing::nodeMap;

namespace {

MpvNode text(const char* value)
{
    return MpvNode{QString::fromUtf8(value)};
}
// The 64-bit parameter turns a plain literal such as 2 into an integer node, which the records
// tell apart from a double or a flag.
MpvNode integer(std::int64_t value)
{
    return MpvNode{value};
}
MpvNode flag(bool value)
{
    return MpvNode{value};
}

} // namespace

class RecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected texts are English, so the locale is pinned instead of being taken from the
    // machine that runs the tests.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void tracksNeedAnIdAndAKnownType()
    {
        QVERIFY(!MediaTrack::from(nodeMap({{"type", text("audio")}})));
        // A double is refused as an id even when its value is whole.
        QVERIFY(!MediaTrack::from(nodeMap({{"id", MpvNode{1.0}}, {"type", text("audio")}})));
        QVERIFY(!MediaTrack::from(nodeMap({{"id", integer(1)}, {"type", text("data")}})));
        QVERIFY(!MediaTrack::from(nodeMap({{"id", integer(1)}})));

        // Both channel counts are given to show which wins: the 6 of demux-channel-count, not the
        // 2 of audio-channels. An empty title reads as no title, while an empty codec is kept as
        // an empty text.
        auto track = MediaTrack::from(nodeMap({{"id", integer(2)},
                                               {"type", text("audio")},
                                               {"demux-channel-count", integer(6)},
                                               {"audio-channels", integer(2)},
                                               {"title", text("")},
                                               {"codec", text("")},
                                               {"selected", flag(true)},
                                               {"forced", text("yes")}}));
        QVERIFY(track);
        QCOMPARE(track->kind, MediaTrack::Kind::audio);
        QCOMPARE(track->channels, 6);
        QVERIFY(!track->title);
        QCOMPARE(track->codec, QString(""));
        QVERIFY(track->isSelected);
        QVERIFY(!track->isForced); // a text is not a flag
        // With no demux-channel-count the value of audio-channels is used.
        QCOMPARE(MediaTrack::from(nodeMap({{"id", integer(1)},
                                           {"type", text("audio")},
                                           {"audio-channels", integer(2)}}))
                     ->channels,
                 2);
    }

    // An empty title or language in a row means that the field is left unset, see trackNames.
    void trackNames_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("name");
        QTest::newRow("title with language") << "Commentary"
                                             << "en"
                                             << "Commentary (English)";
        // The title already contains the language's name, so nothing is appended in brackets.
        QTest::newRow("title holds language") << "English SDH"
                                              << "en"
                                              << "English SDH";
        QTest::newRow("case does not matter") << "ENGLISH forced"
                                              << "eng"
                                              << "ENGLISH forced";
        QTest::newRow("three-letter code") << ""
                                           << "eng"
                                           << "English";
        // ISO 639-2 has two codes for German, ger and deu; the older bibliographic one must
        // resolve too.
        QTest::newRow("bibliographic code") << ""
                                            << "ger"
                                            << "German";
        // The region is dropped: pt-BR is named by its language alone.
        QTest::newRow("region") << ""
                                << "pt-BR"
                                << "Portuguese";
        QTest::newRow("unknown code") << ""
                                      << "qqq"
                                      << "qqq";
        QTest::newRow("title only") << "Director"
                                    << ""
                                    << "Director";
        QTest::newRow("nothing") << ""
                                 << ""
                                 << "Track 7";
    }

    void trackNames()
    {
        QFETCH(QString, title);
        QFETCH(QString, language);
        QFETCH(QString, name);
        MediaTrack track;
        // Shows only in the row with neither title nor language, where the name falls back to
        // "Track 7".
        track.id = 7;
        if (!title.isEmpty()) {
            track.title = title;
        }
        if (!language.isEmpty()) {
            track.language = language;
        }
        QCOMPARE(track.name(), name);
    }

    void trackDetails()
    {
        MediaTrack track;
        QCOMPARE(track.details(), QString());
        track.codec = QStringLiteral("aac");
        track.channels = 2;
        track.isForced = true;
        // The parts come in a fixed order, joined by a middle dot; unset ones leave no separator
        // behind.
        QCOMPARE(track.details(), QStringLiteral("AAC \u00B7 Stereo \u00B7 Forced"));
        MediaTrack surround;
        surround.channels = 8;
        // Eight channels are given as a number, where one and two have words.
        QCOMPARE(surround.details(), QStringLiteral("8 ch"));
        surround.channels = 1;
        surround.isExternal = true;
        QCOMPARE(surround.details(), QStringLiteral("Mono \u00B7 External"));
    }

    void chapters()
    {
        // The index counts from zero and the fallback title from one, so index 2 reads "Chapter
        // 3".
        QCOMPARE(Chapter::from(2, nodeMap({})).title, QStringLiteral("Chapter 3"));
        QCOMPARE(Chapter::from(0, nodeMap({{"title", text("")}})).title,
                 QStringLiteral("Chapter 1"));
        QCOMPARE(Chapter::from(0, nodeMap({})).time, 0.0);
        QCOMPARE(Chapter::from(1, nodeMap({{"time", integer(60)}, {"title", text("Intro")}})),
                 (Chapter{1, QStringLiteral("Intro"), 60.0}));
    }

    void queueItems()
    {
        auto item = QueueItem::from(0, nodeMap({{"filename", text("/films/movie.mkv")}}));
        QCOMPARE(item.title, QStringLiteral("movie"));
        QVERIFY(!item.isCurrent);
        // Unlike a chapter's, an empty title that is present is kept; only an absent one falls
        // back to the file name, "movie" above.
        QCOMPARE(QueueItem::from(
                     1, nodeMap({{"filename", text("/films/movie.mkv")}, {"title", text("")}}))
                     .title,
                 QString(""));
        QVERIFY(QueueItem::from(0, nodeMap({{"playing", flag(true)}})).isCurrent);
        // When both keys are there, current decides; playing counts only in its absence.
        QVERIFY(!QueueItem::from(0, nodeMap({{"current", flag(false)}, {"playing", flag(true)}}))
                     .isCurrent);
        QCOMPARE(QueueItem::from(3, nodeMap({})).path, QString(""));
    }

    void extensionRemoval_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::newRow("simple") << "holiday.mkv"
                                << "holiday";
        QTest::newRow("two dots") << "one.two.mkv"
                                  << "one.two";
        // A dot that begins the name starts no extension.
        QTest::newRow("hidden") << ".hidden"
                                << ".hidden";
        QTest::newRow("none") << "plain"
                              << "plain";
        QTest::newRow("dot in folder") << "/a.b/plain"
                                       << "/a.b/plain";
        // The slash at the end goes together with the extension, whereas a path of slashes alone
        // stays as it is.
        QTest::newRow("trailing slash") << "/x/film.mp4/"
                                        << "/x/film";
        QTest::newRow("only slashes") << "//"
                                      << "//";
        QTest::newRow("empty") << ""
                               << "";
    }

    void extensionRemoval()
    {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QCOMPARE(removeExtension(input), output);
    }

    void dynamicRangeLabels()
    {
        QCOMPARE(DynamicRange::sdrRange().label(), QStringLiteral("SDR"));
        QCOMPARE(DynamicRange::hdr10().label(), QStringLiteral("HDR10 \u00B7 PQ"));
        QCOMPARE(DynamicRange::hlg().label(), QStringLiteral("HLG"));
        QCOMPARE(DynamicRange::dolbyVision(std::nullopt).label(), QStringLiteral("Dolby Vision"));
        QCOMPARE(DynamicRange::dolbyVision(8).label(),
                 QStringLiteral("Dolby Vision \u00B7 Profile 8"));
        // The profile is part of a range's identity, not just of its label.
        QVERIFY(DynamicRange::dolbyVision(5) != DynamicRange::dolbyVision(8));
    }
};

QObject* makeRecordsTest()
{
    return new RecordsTest;
}

#include "tst_records.moc"

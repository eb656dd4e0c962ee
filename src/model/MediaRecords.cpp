/*
 * Turns entries of libmpv's track, chapter and playlist lists into records, and builds the texts
 * shown for them. The from() functions read a map through the mpvEntry readers and put a fallback
 * where a key is absent or of the wrong kind; only a track can be refused. Track names pass
 * through languageName and queue titles through removeExtension.
 */
#include "MediaRecords.h"

#include <QHash>
#include <QLocale>
#include <QStringList>

#include <unicode/uloc.h>

#include <array>

namespace {

const QString separator = QStringLiteral(" \u00B7 ");

QString displayLanguage(const QString& code)
{
    const QByteArray raw = code.toUtf8();
    std::array<char, ULOC_FULLNAME_CAPACITY> canonical{};
    UErrorCode status = U_ZERO_ERROR;
    // Canonicalising maps three-letter and bibliographic codes ("eng", "ger") to "en", "de".
    uloc_canonicalize(raw.constData(), canonical.data(), static_cast<int32_t>(canonical.size()),
                      &status);
    // A code too long for the buffer counts as a failure; an empty result need not, so it is
    // tested separately.
    if (U_FAILURE(status) || canonical[0] == '\0') {
        return code;
    }
    // The C locale names no language; its texts are English.
    const QLocale locale;
    const QByteArray userLocale =
        locale.language() == QLocale::C ? QByteArrayLiteral("en") : locale.name().toUtf8();
    std::array<UChar, 256> name{};
    // ICU calls do nothing when handed a failed status, and a warning left from the first call
    // could pass for one from the second, so the status starts afresh.
    status = U_ZERO_ERROR;
    const int32_t length =
        uloc_getDisplayLanguage(canonical.data(), userLocale.constData(), name.data(),
                                static_cast<int32_t>(name.size()), &status);
    // ICU answers with the code itself, flagged as a fallback, when it knows no name.
    if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING || length <= 0) {
        return code;
    }
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(name.data()), length);
}

} // namespace

QString languageName(const QString& code)
{
    // The cache has no lock, so calls must stay on one thread. Entries are never dropped: a name
    // keeps the language of its first lookup even if the default locale changes later, and codes
    // without a name are remembered too.
    static QHash<QString, QString> cache;
    auto it = cache.constFind(code);
    if (it == cache.constEnd()) {
        it = cache.insert(code, displayLanguage(code));
    }
    return *it;
}

QString removeExtension(const QString& title)
{
    qsizetype end = title.size();
    // Trailing slashes are passed over so that the component before them is examined: "show.mkv/"
    // gives "show".
    while (end > 0 && title[end - 1] == u'/') {
        --end;
    }
    // Empty or nothing but slashes. Going on would pass -1 to lastIndexOf, which means the last
    // character.
    if (end == 0) {
        return title;
    }
    const qsizetype componentStart = title.lastIndexOf(u'/', end - 1) + 1;
    const qsizetype dot = title.lastIndexOf(u'.', end - 1);
    // Covers a missing dot (-1), a leading one (".hidden", 0 against 0) and one in a directory
    // name: in "dir.x/file" the dot is at 3 and the component starts at 6.
    if (dot <= componentStart) {
        return title;
    }
    return title.left(dot);
}

std::optional<MediaTrack::Kind> MediaTrack::kindFromRaw(const QString& raw)
{
    if (raw == u"video") {
        return Kind::video;
    }
    if (raw == u"audio") {
        return Kind::audio;
    }
    if (raw == u"sub") {
        return Kind::sub;
    }
    return std::nullopt;
}

QString MediaTrack::name() const
{
    if (language) {
        const QString language_ = languageName(*language);
        if (!title) {
            return language_;
        }
        // The language is added only if the title doesn't already name it, whatever the case:
        // "english SDH" stays as it is, "Commentary" becomes "Commentary (English)".
        if (title->toCaseFolded().contains(language_.toCaseFolded())) {
            return *title;
        }
        return *title + QStringLiteral(" (") + language_ + u')';
    }
    return title.value_or(QStringLiteral("Track %1").arg(id));
}

QString MediaTrack::details() const
{
    QStringList parts;
    if (codec) {
        parts << codec->toUpper();
    }
    if (channels) {
        switch (*channels) {
        case 1:
            parts << QStringLiteral("Mono");
            break;
        case 2:
            parts << QStringLiteral("Stereo");
            break;
        default:
            parts << QStringLiteral("%1 ch").arg(*channels);
        }
    }
    if (isForced) {
        parts << QStringLiteral("Forced");
    }
    if (isExternal) {
        parts << QStringLiteral("External");
    }
    return parts.join(separator);
}

std::optional<MediaTrack> MediaTrack::from(const MpvNodeMap& entry)
{
    auto id = mpvEntry::integer(entry, "id");
    auto type = mpvEntry::text(entry, "type");
    auto kind = type ? kindFromRaw(*type) : std::nullopt;
    // Without an id or a known type the entry is refused as a whole, so callers must expect fewer
    // tracks than entries.
    if (!id || !kind) {
        return std::nullopt;
    }
    MediaTrack track;
    track.id = static_cast<int>(*id);
    track.kind = *kind;
    auto channelCount = mpvEntry::integer(entry, "demux-channel-count");
    // The second key is read only when the first gives no integer.
    if (!channelCount) {
        channelCount = mpvEntry::integer(entry, "audio-channels");
    }
    if (channelCount) {
        track.channels = static_cast<int>(*channelCount);
    }
    // An empty title stays unset, so that name() falls back to the language or "Track 2" rather
    // than showing " (English)".
    if (auto title = mpvEntry::text(entry, "title"); title && !title->isEmpty()) {
        track.title = title;
    }
    track.language = mpvEntry::text(entry, "lang");
    track.codec = mpvEntry::text(entry, "codec");
    track.isDefault = mpvEntry::flag(entry, "default").value_or(false);
    track.isForced = mpvEntry::flag(entry, "forced").value_or(false);
    track.isExternal = mpvEntry::flag(entry, "external").value_or(false);
    track.isSelected = mpvEntry::flag(entry, "selected").value_or(false);
    return track;
}

Chapter Chapter::from(int index, const MpvNodeMap& entry)
{
    Chapter chapter;
    chapter.id = index;
    auto title = mpvEntry::text(entry, "title");
    // The index counts from 0 and the shown number from 1: index 0 without a title is "Chapter 1".
    chapter.title =
        title && !title->isEmpty() ? *title : QStringLiteral("Chapter %1").arg(index + 1);
    chapter.time = mpvEntry::number(entry, "time").value_or(0);
    return chapter;
}

QueueItem QueueItem::from(int index, const MpvNodeMap& entry)
{
    QueueItem item;
    item.id = index;
    item.path = mpvEntry::text(entry, "filename").value_or(QString());
    item.entryId = mpvEntry::integer(entry, "id").value_or(0);
    QString rawTitle;
    if (auto title = mpvEntry::text(entry, "title")) {
        rawTitle = *title;
    } else {
        // The last path component stands in for a title: "/films/one.mkv" gives "one.mkv", then
        // "one" below.
        rawTitle = item.path.section(u'/', -1);
    }
    item.title = removeExtension(rawTitle);
    auto current = mpvEntry::flag(entry, "current");
    // "playing" counts only when "current" is absent; a "current" that is false stands.
    if (!current) {
        current = mpvEntry::flag(entry, "playing");
    }
    item.isCurrent = current.value_or(false);
    return item;
}

QString DynamicRange::label() const
{
    // There is no default case, so compilers can warn when a new Kind lacks a label.
    switch (m_kind) {
    case Kind::sdr:
        return QStringLiteral("SDR");
    case Kind::hdr10:
        return QStringLiteral("HDR10 \u00B7 PQ");
    case Kind::hlg:
        return QStringLiteral("HLG");
    case Kind::dolbyVision:
        if (m_profile) {
            return QStringLiteral("Dolby Vision \u00B7 Profile %1").arg(*m_profile);
        }
        return QStringLiteral("Dolby Vision");
    }
    return {};
}

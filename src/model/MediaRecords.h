#pragma once

#include "MpvValue.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <optional>

// One audio, video or subtitle track of the current file.
class MediaTrack {
    Q_GADGET
    Q_PROPERTY(int id MEMBER id)
    Q_PROPERTY(Kind kind MEMBER kind)
    Q_PROPERTY(QString name READ name)
    Q_PROPERTY(QString details READ details)
    Q_PROPERTY(bool isDefault MEMBER isDefault)
    Q_PROPERTY(bool isForced MEMBER isForced)
    Q_PROPERTY(bool isExternal MEMBER isExternal)
    Q_PROPERTY(bool isSelected MEMBER isSelected)
public:
    enum class Kind { video, audio, sub };
    Q_ENUM(Kind)

    static std::optional<Kind> kindFromRaw(const QString& raw);

    int id = 0;
    Kind kind = Kind::video;
    std::optional<QString> title;
    std::optional<QString> language;
    std::optional<QString> codec;
    std::optional<int> channels;
    bool isDefault = false;
    bool isForced = false;
    bool isExternal = false;
    bool isSelected = false;

    // How the track is listed and announced: its title, its language's name, or both.
    QString name() const;
    // Codec, channels, "Forced" and "External", joined with " · ".
    QString details() const;

    // A "track-list" entry, or nothing when it lacks an id or a known type.
    static std::optional<MediaTrack> from(const MpvNodeMap& entry);

    bool operator==(const MediaTrack&) const = default;
};

class Chapter {
    Q_GADGET
    Q_PROPERTY(int id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(double time MEMBER time)
public:
    int id = 0;
    QString title;
    double time = 0;

    static Chapter from(int index, const MpvNodeMap& entry);
    bool operator==(const Chapter&) const = default;
};

class QueueItem {
    Q_GADGET
    Q_PROPERTY(int id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString path MEMBER path)
    Q_PROPERTY(bool isCurrent MEMBER isCurrent)
public:
    int id = 0;
    QString title;
    QString path;
    bool isCurrent = false;
    // The engine's id of the entry, which its file events name; 0 when it gives none.
    std::int64_t entryId = 0;

    static QueueItem from(int index, const MpvNodeMap& entry);
    bool operator==(const QueueItem&) const = default;
};

// The source's dynamic range; Dolby Vision may carry its profile.
class DynamicRange {
    Q_GADGET
    Q_PROPERTY(Kind kind READ kind)
    Q_PROPERTY(int profile READ profileOrZero)
    Q_PROPERTY(bool hasProfile READ hasProfile)
    Q_PROPERTY(QString label READ label)
    Q_PROPERTY(bool isSdr READ isSdr)
public:
    enum class Kind { dolbyVision, sdr, hdr10, hlg };
    Q_ENUM(Kind)

    DynamicRange() = default;
    static DynamicRange sdrRange() { return DynamicRange(Kind::sdr); }
    static DynamicRange hdr10() { return DynamicRange(Kind::hdr10); }
    static DynamicRange hlg() { return DynamicRange(Kind::hlg); }
    static DynamicRange dolbyVision(std::optional<qint64> profile)
    {
        DynamicRange range(Kind::dolbyVision);
        range.m_profile = profile;
        return range;
    }

    Kind kind() const { return m_kind; }
    std::optional<qint64> profile() const { return m_profile; }
    int profileOrZero() const { return static_cast<int>(m_profile.value_or(0)); }
    bool hasProfile() const { return m_profile.has_value(); }
    bool isSdr() const { return m_kind == Kind::sdr; }
    QString label() const;

    bool operator==(const DynamicRange&) const = default;

private:
    explicit DynamicRange(Kind kind) : m_kind(kind) {}
    Kind m_kind = Kind::sdr;
    std::optional<qint64> m_profile;
};

// The display name of a language code in the user's language, or the code itself.
QString languageName(const QString& code);
// A file name or title without its extension: "one.two.mkv" gives "one.two"; ".hidden" stays.
QString removeExtension(const QString& title);

Q_DECLARE_METATYPE(MediaTrack)
Q_DECLARE_METATYPE(Chapter)
Q_DECLARE_METATYPE(QueueItem)
Q_DECLARE_METATYPE(DynamicRange)

#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <array>
#include <optional>

class DefaultsStore;
class MpvEngine;

// The user's player preferences: the controls' hide delay, the subtitle style and whether files
// resume where they were left. Loaded from the defaults store once, written back whole on every
// change, and turned into engine properties by apply.
class PlayerSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        double autoHideDelay READ autoHideDelay WRITE setAutoHideDelay NOTIFY autoHideDelayChanged)
    Q_PROPERTY(
        QString subtitleFont READ subtitleFont WRITE setSubtitleFont NOTIFY subtitleFontChanged)
    Q_PROPERTY(
        double subtitleSize READ subtitleSize WRITE setSubtitleSize NOTIFY subtitleSizeChanged)
    Q_PROPERTY(
        QColor subtitleColor READ subtitleColor WRITE setSubtitleColor NOTIFY subtitleColorChanged)
    Q_PROPERTY(QColor subtitleOutlineColor READ subtitleOutlineColor WRITE setSubtitleOutlineColor
                   NOTIFY subtitleOutlineColorChanged)
    Q_PROPERTY(SubtitleBorderStyle subtitleBorderStyle READ subtitleBorderStyle WRITE
                   setSubtitleBorderStyle NOTIFY subtitleBorderStyleChanged)
    Q_PROPERTY(bool subtitleBold READ subtitleBold WRITE setSubtitleBold NOTIFY subtitleBoldChanged)
    Q_PROPERTY(bool subtitleOverridesStyled READ subtitleOverridesStyled WRITE
                   setSubtitleOverridesStyled NOTIFY subtitleOverridesStyledChanged)
    Q_PROPERTY(bool resumePlayback READ resumePlayback WRITE setResumePlayback NOTIFY
                   resumePlaybackChanged)
    Q_PROPERTY(QVariantList colorPresets READ colorPresetValues CONSTANT)

public:
    enum class SubtitleBorderStyle { outline, shadow, box };
    Q_ENUM(SubtitleBorderStyle)

    static constexpr std::array<SubtitleBorderStyle, 3> allBorderStyles{
        SubtitleBorderStyle::outline, SubtitleBorderStyle::shadow, SubtitleBorderStyle::box};
    // The persisted name, which is also the style's identity.
    static QString rawValue(SubtitleBorderStyle style);
    static std::optional<SubtitleBorderStyle> borderStyleFromRawValue(const QString& raw);

    // Red, green, blue and opacity of an sRGB colour, each in 0…1.
    using Components = std::array<double, 4>;

    static constexpr double defaultAutoHideDelay = 2.0;
    static QString defaultSubtitleFont() { return QStringLiteral("Helvetica Neue"); }
    static constexpr double defaultSubtitleSize = 44.0;
    static constexpr Components white{1.0, 1.0, 1.0, 1.0};
    static constexpr Components black{0.0, 0.0, 0.0, 1.0};

    static QList<QColor> colorPresets();

    explicit PlayerSettings(DefaultsStore& defaults, QObject* parent = nullptr);

    double autoHideDelay() const { return m_autoHideDelay; }
    QString subtitleFont() const { return m_subtitleFont; }
    double subtitleSize() const { return m_subtitleSize; }
    QColor subtitleColor() const { return toColor(m_subtitleColor); }
    QColor subtitleOutlineColor() const { return toColor(m_subtitleOutlineColor); }
    SubtitleBorderStyle subtitleBorderStyle() const { return m_subtitleBorderStyle; }
    bool subtitleBold() const { return m_subtitleBold; }
    bool subtitleOverridesStyled() const { return m_subtitleOverridesStyled; }
    bool resumePlayback() const { return m_resumePlayback; }

    void setAutoHideDelay(double seconds);
    void setSubtitleFont(const QString& family);
    void setSubtitleSize(double size);
    void setSubtitleColor(const QColor& color);
    void setSubtitleOutlineColor(const QColor& color);
    void setSubtitleBorderStyle(SubtitleBorderStyle style);
    void setSubtitleBold(bool bold);
    void setSubtitleOverridesStyled(bool overrides);
    void setResumePlayback(bool resume);

    // Writes the subtitle style into the engine.
    void apply(MpvEngine& engine) const;
    // Puts the seven subtitle fields back to their defaults; the hide delay stays.
    Q_INVOKABLE void resetSubtitleStyle();

    // A stored colour: only an array of exactly four numbers is one.
    static std::optional<Components> colorFrom(const QVariant& stored);
    // A colour that cannot be converted to sRGB counts as opaque white.
    static Components components(const QColor& color);
    // The engine's colour text, "r/g/b/a" with three decimals each.
    static QString mpvColor(const Components& color);

Q_SIGNALS:
    void autoHideDelayChanged();
    void subtitleFontChanged();
    void subtitleSizeChanged();
    void subtitleColorChanged();
    void subtitleOutlineColorChanged();
    void subtitleBorderStyleChanged();
    void subtitleBoldChanged();
    void subtitleOverridesStyledChanged();
    void resumePlaybackChanged();
    // After any field has been stored.
    void changed();

private:
    static QColor toColor(const Components& color);
    QVariantList colorPresetValues() const;

    template <typename T> void assign(T& field, const T& value, void (PlayerSettings::*notify)());
    void assignColor(Components& field, const QColor& color, void (PlayerSettings::*notify)());
    void save();
    void applyEdgeStyleBeforeApi23(MpvEngine& engine) const;

    DefaultsStore& m_defaults;
    double m_autoHideDelay = defaultAutoHideDelay;
    QString m_subtitleFont = defaultSubtitleFont();
    double m_subtitleSize = defaultSubtitleSize;
    // Kept as the stored doubles, since QColor would round them to 16 bits.
    Components m_subtitleColor = white;
    Components m_subtitleOutlineColor = black;
    SubtitleBorderStyle m_subtitleBorderStyle = SubtitleBorderStyle::outline;
    bool m_subtitleBold = false;
    bool m_subtitleOverridesStyled = false;
    // Records older than this field lack it and read as on.
    bool m_resumePlayback = true;
};

using SubtitleBorderStyle = PlayerSettings::SubtitleBorderStyle;

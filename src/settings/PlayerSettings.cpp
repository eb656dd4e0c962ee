/*
 * Keeps the player's preferences in memory, loads them from one stored record, saves them whole on
 * a change and turns the subtitle part into mpv properties. The constructor reads the record once,
 * and a field that is missing or of the wrong type takes its default without affecting the others.
 * The setters share assign, which skips an equal value, stores a new one, saves and then signals;
 * colours pass assignColor first. Colours are held as four doubles and become QColor for callers
 * and slash-separated text for the engine. Nothing here pushes a change to the engine, so a caller
 * has to run apply again.
 */
#include "PlayerSettings.h"

#include "DefaultsStore.h"
#include "EngineNumber.h"
#include "MpvEngine.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// All fields lie in one map under this key. With another key, records already saved would no
// longer be found and the defaults would come back.
const QString recordKey = QStringLiteral("playerSettings");

constexpr std::array<PlayerSettings::Components, 4> presetComponents{{
    {1.0, 1.0, 1.0, 1.0},
    {1.0, 0.93, 0.35, 1.0},
    {0.55, 0.9, 1.0, 1.0},
    {0.6, 1.0, 0.6, 1.0},
}};

// The store reads every JSON number as a double; a value set in this run keeps the type it was
// given, so any number will do.
std::optional<double> storedDouble(const QVariant& value)
{
    if (!DefaultsStore::isNumber(value)) {
        return std::nullopt;
    }
    return value.toDouble();
}

// The type is checked before converting because QVariant would also turn a number or a boolean
// into text.
std::optional<QString> storedString(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString();
}

// Strict for the same reason as storedString: toBool would accept the number 1 or a non-empty word
// as true. Anything but a real boolean leaves the choice to the caller's default.
std::optional<bool> storedBool(const QVariant& value)
{
    if (value.typeId() != QMetaType::Bool) {
        return std::nullopt;
    }
    return value.toBool();
}

// The shortest decimal that QColor keeps as the same 16-bit component, so that a colour picked
// as 0.93 is stored as 0.93 and not as 0.9300069.
double shortestComponent(quint16 component)
{
    // For 0.93 QColor holds 60948, and 60948 / 65535 is about 0.930007. One digit gives 0.9, which
    // maps to another component; two digits give 0.93, which maps back to 60948 and is returned.
    const double exact = component / 65535.0;
    double scale = 10;
    // Five digits are enough: candidates then lie 0.00001 apart, closer than the 0.0000153 between
    // two components, so the nearest one rounds back to the same component.
    for (int digits = 1; digits <= 5; ++digits, scale *= 10) {
        const double candidate = std::round(exact * scale) / scale;
        // The check goes through QColor itself, so it rounds just as toColor will. Red stands for
        // whichever channel the component came from.
        if (QColor::fromRgbF(static_cast<float>(candidate), 0, 0).rgba64().red() == component) {
            return candidate;
        }
    }
    return exact;
}

// The list has the shape colorFrom reads: four numbers in the order red, green, blue, opacity.
QVariantList storedColor(const PlayerSettings::Components& color)
{
    return {color[0], color[1], color[2], color[3]};
}

} // namespace

// These names are in saved records, so changing one makes older records fall back to the outline
// style. The return after the switch covers a value outside the enumeration.
QString PlayerSettings::rawValue(SubtitleBorderStyle style)
{
    switch (style) {
    case SubtitleBorderStyle::outline:
        return QStringLiteral("outline");
    case SubtitleBorderStyle::shadow:
        return QStringLiteral("shadow");
    case SubtitleBorderStyle::box:
        return QStringLiteral("box");
    }
    return QStringLiteral("outline");
}

// Searches with rawValue, so both directions share one set of names. A new style must also join
// allBorderStyles, or its saved name would not be recognised on the next load.
std::optional<PlayerSettings::SubtitleBorderStyle>
PlayerSettings::borderStyleFromRawValue(const QString& raw)
{
    for (SubtitleBorderStyle style : allBorderStyles) {
        if (rawValue(style) == raw) {
            return style;
        }
    }
    return std::nullopt;
}

QList<QColor> PlayerSettings::colorPresets()
{
    QList<QColor> colors;
    for (const Components& preset : presetComponents) {
        colors.append(toColor(preset));
    }
    return colors;
}

QVariantList PlayerSettings::colorPresetValues() const
{
    QVariantList values;
    for (const QColor& color : colorPresets()) {
        values.append(color);
    }
    return values;
}

// The store is kept by reference and used by each later save, so it must outlive this object.
PlayerSettings::PlayerSettings(DefaultsStore& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults)
{
    // Fields are read straight into the members: loading must not write anything back.
    const QVariant stored = defaults.value(recordKey);
    // Something other than a map under the key counts as an empty record: each lookup below then
    // gives an invalid QVariant, and the defaults apply.
    const QVariantMap record =
        stored.typeId() == QMetaType::QVariantMap ? stored.toMap() : QVariantMap();

    m_autoHideDelay =
        storedDouble(record.value(QStringLiteral("autoHideDelay"))).value_or(defaultAutoHideDelay);
    m_subtitleFont =
        storedString(record.value(QStringLiteral("subtitleFont"))).value_or(defaultSubtitleFont());
    m_subtitleSize =
        storedDouble(record.value(QStringLiteral("subtitleSize"))).value_or(defaultSubtitleSize);
    m_subtitleColor = colorFrom(record.value(QStringLiteral("subtitleColor"))).value_or(white);
    m_subtitleOutlineColor =
        colorFrom(record.value(QStringLiteral("subtitleOutlineColor"))).value_or(black);
    // Without a stored name the member keeps its initial outline; a name that no style has ends
    // there too.
    if (const auto raw = storedString(record.value(QStringLiteral("subtitleBorderStyle")))) {
        m_subtitleBorderStyle =
            borderStyleFromRawValue(*raw).value_or(SubtitleBorderStyle::outline);
    }
    m_subtitleBold = storedBool(record.value(QStringLiteral("subtitleBold"))).value_or(false);
    m_subtitleOverridesStyled =
        storedBool(record.value(QStringLiteral("subtitleOverridesStyled"))).value_or(false);
    m_resumePlayback = storedBool(record.value(QStringLiteral("resumePlayback"))).value_or(true);
}

// The order matters: the field and the store are up to date before a signal goes out, so a
// listener reads the new value from either. The field's own signal comes before the general one.
// An equal value causes neither a write nor a signal, which also ends a two-way binding.
template <typename T>
void PlayerSettings::assign(T& field, const T& value, void (PlayerSettings::*notify)())
{
    if (field == value) {
        return;
    }
    field = value;
    save();
    Q_EMIT(this->*notify)();
    Q_EMIT changed();
}

// With red stored as 0.93, the getter gives a QColor holding 60948; setting that colour again
// matches toColor(field) and returns early. An invalid colour skips this comparison and reaches
// assign as opaque white.
void PlayerSettings::assignColor(Components& field, const QColor& color,
                                 void (PlayerSettings::*notify)())
{
    // Writing back the colour that was read must keep the stored doubles, not their 16-bit form.
    if (color.isValid() && color.toRgb() == toColor(field)) {
        return;
    }
    assign(field, components(color), notify);
}

void PlayerSettings::setAutoHideDelay(double seconds)
{
    assign(m_autoHideDelay, seconds, &PlayerSettings::autoHideDelayChanged);
}

void PlayerSettings::setSubtitleFont(const QString& family)
{
    assign(m_subtitleFont, family, &PlayerSettings::subtitleFontChanged);
}

void PlayerSettings::setSubtitleSize(double size)
{
    assign(m_subtitleSize, size, &PlayerSettings::subtitleSizeChanged);
}

void PlayerSettings::setSubtitleColor(const QColor& color)
{
    assignColor(m_subtitleColor, color, &PlayerSettings::subtitleColorChanged);
}

void PlayerSettings::setSubtitleOutlineColor(const QColor& color)
{
    assignColor(m_subtitleOutlineColor, color, &PlayerSettings::subtitleOutlineColorChanged);
}

void PlayerSettings::setSubtitleBorderStyle(SubtitleBorderStyle style)
{
    assign(m_subtitleBorderStyle, style, &PlayerSettings::subtitleBorderStyleChanged);
}

void PlayerSettings::setSubtitleBold(bool bold)
{
    assign(m_subtitleBold, bold, &PlayerSettings::subtitleBoldChanged);
}

void PlayerSettings::setSubtitleOverridesStyled(bool overrides)
{
    assign(m_subtitleOverridesStyled, overrides, &PlayerSettings::subtitleOverridesStyledChanged);
}

void PlayerSettings::setResumePlayback(bool resume)
{
    assign(m_resumePlayback, resume, &PlayerSettings::resumePlaybackChanged);
}

// Goes through the setters, so a field already at its default stays silent. If all seven differ,
// the record is saved seven times and changed is emitted seven times.
void PlayerSettings::resetSubtitleStyle()
{
    setSubtitleFont(defaultSubtitleFont());
    setSubtitleSize(defaultSubtitleSize);
    setSubtitleColor(toColor(white));
    setSubtitleOutlineColor(toColor(black));
    setSubtitleBorderStyle(SubtitleBorderStyle::outline);
    setSubtitleBold(false);
    setSubtitleOverridesStyled(false);
}

// The map is built from the members alone, and its keys must match those the constructor reads. A
// field left out here would return to its default at the next start.
void PlayerSettings::save()
{
    m_defaults.setValue(
        recordKey,
        QVariantMap{
            {QStringLiteral("autoHideDelay"), m_autoHideDelay},
            {QStringLiteral("subtitleFont"), m_subtitleFont},
            {QStringLiteral("subtitleSize"), m_subtitleSize},
            {QStringLiteral("subtitleColor"), storedColor(m_subtitleColor)},
            {QStringLiteral("subtitleOutlineColor"), storedColor(m_subtitleOutlineColor)},
            {QStringLiteral("subtitleBorderStyle"), rawValue(m_subtitleBorderStyle)},
            {QStringLiteral("subtitleBold"), m_subtitleBold},
            {QStringLiteral("subtitleOverridesStyled"), m_subtitleOverridesStyled},
            {QStringLiteral("resumePlayback"), m_resumePlayback},
        });
}

void PlayerSettings::apply(MpvEngine& engine) const
{
    engine.setProperty(QStringLiteral("sub-font"), m_subtitleFont);
    engine.setProperty(QStringLiteral("sub-font-size"), engineNumber(m_subtitleSize));
    engine.setProperty(QStringLiteral("sub-color"), mpvColor(m_subtitleColor));
    engine.setProperty(QStringLiteral("sub-bold"),
                       m_subtitleBold ? QStringLiteral("yes") : QStringLiteral("no"));
    // With "force" these settings win over the styles inside an ASS subtitle; with "scale" the
    // script keeps its own look.
    engine.setProperty(QStringLiteral("sub-ass-override"), m_subtitleOverridesStyled
                                                               ? QStringLiteral("force")
                                                               : QStringLiteral("scale"));

    if (!MpvEngine::clientApiAtLeast(2, 3)) {
        applyEdgeStyleBeforeApi23(engine);
        return;
    }
    // A property a style does not write keeps what an earlier style set.
    switch (m_subtitleBorderStyle) {
    case SubtitleBorderStyle::outline:
        engine.setProperty(QStringLiteral("sub-border-style"),
                           QStringLiteral("outline-and-shadow"));
        engine.setProperty(QStringLiteral("sub-outline-size"), QStringLiteral("2.6"));
        engine.setProperty(QStringLiteral("sub-outline-color"), mpvColor(m_subtitleOutlineColor));
        // Written although it is zero, because the shadow style leaves an offset of 2.4 behind.
        engine.setProperty(QStringLiteral("sub-shadow-offset"), QStringLiteral("0"));
        break;
    case SubtitleBorderStyle::shadow:
        engine.setProperty(QStringLiteral("sub-border-style"),
                           QStringLiteral("outline-and-shadow"));
        engine.setProperty(QStringLiteral("sub-outline-size"), QStringLiteral("0.8"));
        engine.setProperty(QStringLiteral("sub-outline-color"), mpvColor(m_subtitleOutlineColor));
        engine.setProperty(QStringLiteral("sub-shadow-offset"), QStringLiteral("2.4"));
        // Here the back colour tints the shadow, while the box style fills its box with it.
        // Without this line a switch from box to shadow would keep the box's opacity of 0.62.
        engine.setProperty(QStringLiteral("sub-back-color"), QStringLiteral("0.0/0.0/0.0/0.8"));
        break;
    case SubtitleBorderStyle::box:
        engine.setProperty(QStringLiteral("sub-border-style"), QStringLiteral("background-box"));
        engine.setProperty(QStringLiteral("sub-outline-size"), QStringLiteral("5"));
        engine.setProperty(QStringLiteral("sub-shadow-offset"), QStringLiteral("0"));
        engine.setProperty(QStringLiteral("sub-back-color"), QStringLiteral("0.0/0.0/0.0/0.62"));
        break;
    }
}

// Before mpv 0.38 there is no "sub-border-style": the outline is the "border", the shadow has
// its own colour, and any visible back colour draws a box. So the back colour is cleared for
// the two styles without a box, or a box chosen once would never go away.
void PlayerSettings::applyEdgeStyleBeforeApi23(MpvEngine& engine) const
{
    // Opacity comes last in the colour text, so this is black that does not show.
    const QString noBox = QStringLiteral("0.0/0.0/0.0/0.0");
    switch (m_subtitleBorderStyle) {
    case SubtitleBorderStyle::outline:
        engine.setProperty(QStringLiteral("sub-border-size"), QStringLiteral("2.6"));
        engine.setProperty(QStringLiteral("sub-border-color"), mpvColor(m_subtitleOutlineColor));
        engine.setProperty(QStringLiteral("sub-shadow-offset"), QStringLiteral("0"));
        engine.setProperty(QStringLiteral("sub-back-color"), noBox);
        break;
    case SubtitleBorderStyle::shadow:
        engine.setProperty(QStringLiteral("sub-border-size"), QStringLiteral("0.8"));
        engine.setProperty(QStringLiteral("sub-border-color"), mpvColor(m_subtitleOutlineColor));
        engine.setProperty(QStringLiteral("sub-shadow-offset"), QStringLiteral("2.4"));
        engine.setProperty(QStringLiteral("sub-shadow-color"), QStringLiteral("0.0/0.0/0.0/0.8"));
        engine.setProperty(QStringLiteral("sub-back-color"), noBox);
        break;
    case SubtitleBorderStyle::box:
        engine.setProperty(QStringLiteral("sub-border-size"), QStringLiteral("5"));
        engine.setProperty(QStringLiteral("sub-shadow-offset"), QStringLiteral("0"));
        engine.setProperty(QStringLiteral("sub-back-color"), QStringLiteral("0.0/0.0/0.0/0.62"));
        break;
    }
}

// A colour is taken whole or not at all: three numbers, or four entries with one that is text,
// give nullopt, and the constructor then uses white or black. The range is not checked here;
// toColor clamps when it builds a QColor.
std::optional<PlayerSettings::Components> PlayerSettings::colorFrom(const QVariant& stored)
{
    if (stored.typeId() != QMetaType::QVariantList) {
        return std::nullopt;
    }
    const QVariantList list = stored.toList();
    if (list.size() != 4) {
        return std::nullopt;
    }
    Components color{};
    for (std::size_t i = 0; i < color.size(); ++i) {
        const auto component = storedDouble(list.at(static_cast<qsizetype>(i)));
        if (!component) {
            return std::nullopt;
        }
        color[i] = *component;
    }
    return color;
}

// toRgb comes first because a QColor may be held in another model, such as HSV. Each 16-bit
// channel then becomes its shortest decimal.
PlayerSettings::Components PlayerSettings::components(const QColor& color)
{
    if (!color.isValid()) {
        return white;
    }
    const QRgba64 rgba = color.toRgb().rgba64();
    return {shortestComponent(rgba.red()), shortestComponent(rgba.green()),
            shortestComponent(rgba.blue()), shortestComponent(rgba.alpha())};
}

// std::to_chars ignores the locale, so the decimal sign is a point even where the user's language
// writes a comma. The second preset becomes "1.000/0.930/0.350/1.000".
QString PlayerSettings::mpvColor(const Components& color)
{
    QStringList parts;
    for (const double component : color) {
        std::array<char, 32> buffer{};
        const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), component,
                                          std::chars_format::fixed, 3);
        if (result.ec == std::errc{}) {
            parts.append(QString::fromLatin1(buffer.data(),
                                             static_cast<qsizetype>(result.ptr - buffer.data())));
        } else {
            // Reached when the text does not fit in 32 characters: 1e40, for example, needs 45
            // with its three decimals. QString::number has no such limit and also writes a point.
            parts.append(QString::number(component, 'f', 3));
        }
    }
    return parts.join(u'/');
}

// Clamping keeps the result an ordinary valid RGB colour: outside 0…1, fromRgbF gives an extended
// RGB colour or, for the opacity, an invalid one.
QColor PlayerSettings::toColor(const Components& color)
{
    const auto clamped = [&](std::size_t i) {
        return static_cast<float>(std::clamp(color[i], 0.0, 1.0));
    };
    return QColor::fromRgbF(clamped(0), clamped(1), clamped(2), clamped(3));
}

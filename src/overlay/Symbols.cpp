/*
 * Turns symbol names into characters of the embedded icon font. One fixed table feeds both a hash,
 * built at the first lookup, and the ordered list of names; a glyph's text comes from going from
 * name to codepoint to a one-character string. That string shows the intended icon only when drawn
 * in the family returned here, so a view needs both.
 */
#include "Symbols.h"

#include <QDebug>
#include <QFontDatabase>
#include <QHash>

namespace {

struct Entry {
    const char* name;
    char16_t codepoint;
};

// Symbol name on the left, Material Icons glyph (with its icon name) on the right.
constexpr Entry table[] = {
    {"play.fill", 0xe037},                          // play_arrow
    {"pause.fill", 0xe034},                         // pause
    {"backward.end.fill", 0xe045},                  // skip_previous
    {"forward.end.fill", 0xe044},                   // skip_next
    {"gobackward.10", 0xe059},                      // replay_10
    {"goforward.10", 0xe056},                       // forward_10
    {"speaker.slash.fill", 0xe04f},                 // volume_off
    {"speaker.wave.1.fill", 0xe04e},                // volume_mute: the speaker alone
    {"speaker.wave.2.fill", 0xe04d},                // volume_down: one wave
    {"speaker.wave.3.fill", 0xe050},                // volume_up: two waves
    {"list.bullet.rectangle", 0xe0ee},              // list_alt
    {"captions.bubble", 0xe048},                    // subtitles
    {"list.and.film", 0xe05f},                      // playlist_play
    {"info.circle", 0xe88f},                        // info_outline
    {"arrow.up.left.and.arrow.down.right", 0xe5d0}, // fullscreen
    {"arrow.down.right.and.arrow.up.left", 0xe5d1}, // fullscreen_exit
    {"checkmark", 0xe5ca},                          // check
    {"xmark", 0xe5cd},                              // close
    {"xmark.circle.fill", 0xe5c9},                  // cancel
    {"plus", 0xe145},                               // add
    {"minus", 0xe15b},                              // remove
    {"film", 0xe02c},                               // movie
    {"film.stack", 0xe04a},                         // video_library
    {"folder", 0xe2c7},                             // folder
    {"folder.badge.plus", 0xe2cc},                  // create_new_folder
    {"exclamationmark.triangle.fill", 0xe002},      // warning
    {"keyboard", 0xe312},                           // keyboard
    {"gearshape", 0xe8b8},                          // settings
};

// Filled from the table once, at the first call. A name entered twice would keep its last
// codepoint here, while names() would list it twice.
const QHash<QString, char16_t>& lookup()
{
    static const QHash<QString, char16_t> map = [] {
        QHash<QString, char16_t> result;
        for (const Entry& entry : table) {
            result.insert(QString::fromLatin1(entry.name), entry.codepoint);
        }
        return result;
    }();
    return map;
}

} // namespace

QString Symbols::family()
{
    // The lambda runs once, so a failed load is remembered too: later calls return the empty
    // family without another attempt or a second warning.
    static const QString loaded = [] {
        const int id =
            QFontDatabase::addApplicationFont(QStringLiteral(":/brontel/fonts/MaterialIcons.ttf"));
        // A font that fails to load has the id -1, for which this list is empty.
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            qWarning("The symbol font could not be loaded; icons will be missing.");
            return QString();
        }
        return families.first();
    }();
    return loaded;
}

std::optional<char16_t> Symbols::codepoint(const QString& name)
{
    const auto found = lookup().constFind(name);
    if (found == lookup().constEnd()) {
        return std::nullopt;
    }
    return *found;
}

QStringList Symbols::names()
{
    QStringList result;
    for (const Entry& entry : table) {
        result << QString::fromLatin1(entry.name);
    }
    return result;
}

QString Symbols::glyph(const QString& name)
{
    // An empty name is a quiet way to ask for no icon; only an unknown name is logged.
    if (name.isEmpty()) {
        return QString();
    }
    const auto found = codepoint(name);
    if (!found) {
        qWarning() << "No symbol is named" << name;
        return QString();
    }
    // The table's codepoints each fit one UTF-16 unit, so a single QChar is enough: "xmark" gives
    // U+E5CD.
    return QString(QChar(*found));
}

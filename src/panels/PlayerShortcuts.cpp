/*
 * Holds the shortcut help as a fixed table and hands it to QML as plain variant data. C++ callers
 * read the table by reference, while the QML property gets a copy that nests the same rows in
 * lists and maps, in the same order. Nothing here handles a key press, so changing a row alters
 * only the text shown.
 */
#include "PlayerShortcuts.h"

#include <QVariantMap>

// Built at the first call and shared by later ones, so the reference stays valid until static
// objects are destroyed at exit. Each row gives the keys first and the action second; both are
// strings, so a swapped pair would still compile.
const QList<PlayerShortcuts::Group>& PlayerShortcuts::groups()
{
    // Key names as this platform writes them; the arrows are U+2190 to U+2193 and the minus
    // in the delay rows is U+2212.
    static const QList<Group> table = {
        {QStringLiteral("Playback"),
         {
             {QStringLiteral("Space"), QStringLiteral("Play / pause")},
             {QStringLiteral("← / →"), QStringLiteral("Back / forward 10 s")},
             {QStringLiteral("Shift+← / Shift+→"), QStringLiteral("Back / forward 3 s")},
             {QStringLiteral("Alt+← / Alt+→"), QStringLiteral("Back / forward 1 min")},
             {QStringLiteral("E"), QStringLiteral("Next frame (pauses)")},
             {QStringLiteral("[  /  ]"), QStringLiteral("Slower / faster")},
             {QStringLiteral("="), QStringLiteral("Normal speed")},
             {QStringLiteral("L"), QStringLiteral("Loop current video")},
             {QStringLiteral("T"), QStringLiteral("Show time")},
         }},
        {QStringLiteral("Queue & chapters"),
         {
             {QStringLiteral("N / P"), QStringLiteral("Next / previous in queue")},
             {QStringLiteral("Ctrl+→ / Ctrl+←"), QStringLiteral("Next / previous in queue")},
             {QStringLiteral("Shift+N / Shift+P"), QStringLiteral("Next / previous chapter")},
             {QStringLiteral("C"), QStringLiteral("Chapter list")},
             {QStringLiteral("Q"), QStringLiteral("Queue")},
             {QStringLiteral("O / Ctrl+O"), QStringLiteral("Open videos")},
         }},
        {QStringLiteral("Audio & subtitles"),
         {
             {QStringLiteral("↑ / ↓"), QStringLiteral("Volume up / down")},
             {QStringLiteral("Scroll"), QStringLiteral("Volume")},
             {QStringLiteral("M"), QStringLiteral("Mute")},
             {QStringLiteral("B"), QStringLiteral("Next audio track")},
             {QStringLiteral("V"), QStringLiteral("Next subtitle track (incl. off)")},
             {QStringLiteral("G / H"), QStringLiteral("Subtitle delay −/+ 50 ms")},
             {QStringLiteral("J / K"), QStringLiteral("Audio delay −/+ 50 ms")},
             {QStringLiteral("U"), QStringLiteral("Subtitles & audio panel")},
         }},
        {QStringLiteral("Window"),
         {
             {QStringLiteral("F, double-click"), QStringLiteral("Full screen")},
             {QStringLiteral("Esc"),
              QStringLiteral("Close panel, leave full screen, or close player")},
             {QStringLiteral("S, Ctrl+W"), QStringLiteral("Stop and close player")},
             {QStringLiteral("I"), QStringLiteral("Playback info")},
             {QStringLiteral("?"), QStringLiteral("This list")},
         }},
    };
    return table;
}

// Converts the table anew on each call. Item and Group are plain structs whose fields QML cannot
// read, so each becomes a map with string keys.
QVariantList PlayerShortcuts::groupsForQml()
{
    QVariantList result;
    for (const Group& group : groups()) {
        QVariantList items;
        for (const Item& item : group.items) {
            // QML finds the values by these key names: the first row becomes keys "Space" and
            // action "Play / pause". A key renamed only here would read as undefined there.
            items << QVariantMap{{QStringLiteral("keys"), item.keys},
                                 {QStringLiteral("action"), item.action}};
        }
        // The rows go in as one nested list, so the result has one entry for each group.
        result << QVariantMap{{QStringLiteral("title"), group.title},
                              {QStringLiteral("items"), items}};
    }
    return result;
}

import QtQuick
import Brontel.Overlay

// An icon of the symbol font, named by its symbol name ("play.fill").
Text {
    property string symbol
    // The size of the text the symbol stands beside.
    property real size: 13

    text: Symbols.glyph(symbol)
    font.family: Symbols.family
    // The icon font's glyphs sit inside a padded square, so they are drawn a little larger
    // than text to match it in weight.
    font.pixelSize: Math.round(size * 1.35)
    color: Theme.primary
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}

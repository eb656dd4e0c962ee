#pragma once

class QQmlEngine;

// Makes the Brontel.Overlay QML module (the glass pieces, the formatters, the symbol font and
// the player's views) importable in an engine. The module is linked in statically, so an
// engine finds it only through this.
void prepareOverlayQml(QQmlEngine& engine);

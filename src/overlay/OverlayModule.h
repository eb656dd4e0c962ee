#pragma once

class QQmlEngine;

// Makes the Brontel.Overlay QML module (the glass pieces, the formatters, the symbol font and
// the player's views) importable in an engine. The module is linked in statically, so an
// engine finds it only through this.
void prepareOverlayQml(QQmlEngine& engine);

// The program's one QML engine, which every window, overlay and panel is built on, so that
// they share its type cache, compiled units and images. It is made on first use, with the
// overlay's and the panels' modules importable, and belongs to the application object: it goes
// first thing when the application does, after the windows and overlays, whose owners are
// gone by then. Main thread only.
QQmlEngine& sharedQmlEngine();

#pragma once

class QQmlEngine;

// Makes the Brontel.Panels QML module (the player's panels and the shortcut list) importable
// in an engine. The module is linked in statically, so an engine finds it only through this.
void preparePanelsQml(QQmlEngine& engine);

#pragma once

class QQmlEngine;

// Makes the Brontel.Settings QML module (the settings window and the subtitle style controls)
// importable in an engine. The module is linked in statically, so an engine finds it only
// through this.
void prepareSettingsQml(QQmlEngine& engine);

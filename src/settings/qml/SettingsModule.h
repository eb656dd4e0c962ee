#pragma once

class QQmlEngine;

// Makes the Brontel.Settings QML module (the settings window and the subtitle style controls)
// importable in an engine. The module is linked in statically, so an engine finds it only
// through this.
void prepareSettingsQml(QQmlEngine& engine);

// Registers the module's types for the whole process without an engine, so that a view of
// another engine (the tracks panel's style controls, in a player's overlay) can load them.
void registerSettingsQmlTypes();

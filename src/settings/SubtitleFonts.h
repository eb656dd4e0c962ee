#pragma once

#include <QString>

// The subtitle families offered by name come from another platform; a font configuration of
// the program's own gives each a face that is installed here, for Qt and for the engine alike.
namespace SubtitleFonts {

// The program's font configuration: in its data directory, or beside the binary in a build
// tree. Empty when there is none.
QString configFile();

// Points fontconfig at `file` unless the user has chosen a configuration of their own. Runs
// before anything has loaded fonts: before the application object and the engine exist.
void use(const QString& file);

} // namespace SubtitleFonts

#pragma once

namespace platform {

// Must run before the QGuiApplication exists: the engine's textures are shared with every
// Qt Quick window, which only works on OpenGL with application-wide context sharing.
void prepareApplication();

} // namespace platform

#pragma once

namespace platform {

// Must run before the QGuiApplication exists: the engine's textures are shared with every
// Qt Quick window, which only works on OpenGL with application-wide context sharing. It also
// sets the process's memory allocator up before any other thread starts.
void prepareApplication();

} // namespace platform

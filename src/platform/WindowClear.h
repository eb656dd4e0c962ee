#pragma once

class QOpenGLContext;

// Qt Quick clears a window's framebuffer before every frame, and the engine's picture then
// overwrites every pixel of it. On a software rasteriser that clear is the dearest part of the
// window's frame: it alone sends the rasteriser's threads through the whole window, where the
// picture's copy is one memory copy. Where the picture covers the window, the clear of its
// colour is left out; everywhere else, and on real GPUs, nothing changes.
namespace windowClear {

// Runs with `context` current, before any window of its share group draws: the windows' contexts
// share one table of OpenGL functions, which this changes once. Does nothing unless `context`
// renders in software.
void install(QOpenGLContext* context);
bool installed();

// Runs on a window's render thread with its context current, as a frame is prepared: when
// `covered`, the next clear of that context's own framebuffer in this frame leaves the colour
// as it is. Clears of offscreen targets and of other contexts are never touched.
void coverNextClear(bool covered);
// Colour clears left out so far, in the whole process.
int skippedClears();

bool softwareRasterised(QOpenGLContext* context);

} // namespace windowClear

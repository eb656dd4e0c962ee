#pragma once

#include <QLoggingCategory>

class QWindow;
class VideoSurfaceItem;

Q_DECLARE_LOGGING_CATEGORY(launchTrace)

// Timestamps of the launch's steps, in milliseconds since the process started, written to
// stderr when the category is on: QT_LOGGING_RULES="brontel.launch.debug=true".
namespace LaunchTrace {

void mark(const char* step);
// Marks the window's first frame, from the render thread.
void markFirstFrame(QWindow* window, const char* name);
// Marks the first frame of video the surface puts on screen, from the render thread.
void markFirstVideoFrame(VideoSurfaceItem* surface, const char* name);

} // namespace LaunchTrace

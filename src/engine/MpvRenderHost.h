#pragma once

#include <QString>

#include <functional>
#include <optional>

struct mpv_handle;

// Whatever draws the engine's frames (the platform layer's render context). It is attached
// right after the engine initialises and detached before libmpv is destroyed, because a
// render context must never outlive its engine.
class MpvRenderHost {
public:
    virtual ~MpvRenderHost() = default;
    // Returns why the frames cannot be drawn, if that is known at once: the engine then does
    // not start. A renderer still being made when this returns calls `failed` instead, on the
    // main thread, for each file it stopped because no frame could be drawn.
    virtual std::optional<QString> engineStarted(mpv_handle* handle,
                                                 std::function<void(const QString&)> failed) = 0;
    // The engine is going down; libmpv stays whole until `released` runs, once, on the main
    // thread, when every use of the handle is given up. It may run before this returns.
    virtual void engineStopping(std::function<void()> released) = 0;
};

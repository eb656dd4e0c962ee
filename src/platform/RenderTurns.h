#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class QOpenGLContext;

// Mesa's software rasteriser on Wayland crashes, once in some hundreds of sessions, when one
// context presents a Qt Quick window's frame while the engine's context draws. There, every
// window's frame and the engine's render take turns; everywhere else nothing takes turns and
// nothing waits.
class RenderTurns {
public:
    // One holder has the turn at a time, and may take it again while it has it. A turn not
    // given back within `patience` is taken anyway: a holder whose frame's end never came
    // slows the others once, and never stops them.
    void take(const void* holder, std::chrono::milliseconds patience);
    // Does nothing unless `holder` has the turn.
    void give(const void* holder);
    const void* holder() const;

    static RenderTurns& shared();
    // Runs on the main thread, once the application object exists and before any window:
    // from then on every Qt Quick window's frames take turns, whenever turns are needed. Does
    // nothing off Wayland unless turns are needed already.
    static void watchWindows();
    // Runs on the engine's render thread, with `context` current, before its first draw.
    static void decideFor(QOpenGLContext* context);
    static bool needed();
    static void setNeeded(bool needed);

    // The engine's render thread's turn for one draw, when turns are needed.
    class EngineTurn {
    public:
        explicit EngineTurn(const void* engine);
        ~EngineTurn();
        EngineTurn(const EngineTurn&) = delete;
        EngineTurn& operator=(const EngineTurn&) = delete;

    private:
        const void* m_engine;
    };

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_given;
    const void* m_holder = nullptr;
};

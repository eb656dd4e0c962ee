#pragma once

#include "MpvApi.h"

#include <QString>

#include <memory>
#include <thread>

// Writes the engine's log file from a client handle of its own, on a thread of its own.
// libmpv's own log file makes every thread that logs wait while its buffer is full, and
// libmpv 0.35 can miss the wake-up that ends the wait, leaving the whole engine stuck (it
// was seen stuck creating the renderer); a client's message buffer drops lines instead.
class EngineLog {
public:
    // Truncates the file and follows the engine's messages at the level libmpv's own log file
    // uses until the engine shuts down. Returns nothing, and writes nothing, when the file
    // cannot be opened or the engine takes no more clients.
    static std::shared_ptr<EngineLog> start(const std::shared_ptr<MpvApi>& api, mpv_handle* engine,
                                            const QString& path);

    explicit EngineLog(std::thread writer) : m_writer(std::move(writer)) {}
    // A log whose engine was never terminated goes on with libmpv to the end of the process.
    ~EngineLog();
    EngineLog(const EngineLog&) = delete;
    EngineLog& operator=(const EngineLog&) = delete;

    // Waits for the last lines; only after the engine's terminate has returned.
    void finish();

private:
    std::thread m_writer;
};

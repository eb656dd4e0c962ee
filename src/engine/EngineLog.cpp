#include "EngineLog.h"

#include <QFile>

#include <chrono>
#include <cstdio>

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Runs on the log thread.
void write(std::FILE* file, double seconds, const mpv_event_log_message& message)
{
    const char level = message.level && *message.level ? *message.level : '?';
    std::fprintf(file, "[%8.3f][%c][%s] %s", seconds, level, message.prefix ? message.prefix : "",
                 message.text ? message.text : "\n");
    // Flushed line by line, as the log is read most after a crash.
    std::fflush(file);
}

} // namespace

std::shared_ptr<EngineLog> EngineLog::start(const std::shared_ptr<MpvApi>& api, mpv_handle* engine,
                                            const QString& path)
{
    File file(std::fopen(QFile::encodeName(path).constData(), "wb"));
    if (!file) {
        return nullptr;
    }
    mpv_handle* client = api->createClient(engine, "log");
    if (!client) {
        return nullptr;
    }
    api->requestLogMessages(client, "debug");
    return std::make_shared<EngineLog>(std::thread([api, client, file = std::move(file)] {
        const auto started = std::chrono::steady_clock::now();
        bool shuttingDown = false;
        for (;;) {
            // Events come before messages: once the engine says it shuts down, what it
            // logged before is still waiting.
            const mpv_event* event = api->waitEvent(client, shuttingDown ? 0 : -1);
            if (event->event_id == MPV_EVENT_SHUTDOWN) {
                shuttingDown = true;
            } else if (event->event_id == MPV_EVENT_LOG_MESSAGE) {
                const std::chrono::duration<double> elapsed =
                    std::chrono::steady_clock::now() - started;
                write(file.get(), elapsed.count(),
                      *static_cast<const mpv_event_log_message*>(event->data));
            } else if (event->event_id == MPV_EVENT_NONE && shuttingDown) {
                break;
            }
        }
        // The engine's terminate waits for every client to let go.
        api->destroy(client);
    }));
}

EngineLog::~EngineLog()
{
    if (m_writer.joinable()) {
        m_writer.detach();
    }
}

void EngineLog::finish()
{
    if (m_writer.joinable()) {
        m_writer.join();
    }
}

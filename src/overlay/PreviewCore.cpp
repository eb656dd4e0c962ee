#include "PreviewCore.h"

#include "EngineNumber.h"
#include "MpvApi.h"
#include "MpvEngine.h"

#include <mpv/render.h>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// What the preview instance is set up with: nothing but the picture, decoded in software with
// one thread and a small read-ahead, paused, and never looking for files of its own.
constexpr std::pair<const char*, const char*> previewOptions[] = {
    {"vo", "libmpv"},
    {"ao", "null"},
    {"aid", "no"},
    {"sid", "no"},
    {"audio-file-auto", "no"},
    {"sub-auto", "no"},
    {"hwdec", "no"},
    {"vd-lavc-threads", "1"},
    {"hr-seek", "no"},
    {"pause", "yes"},
    {"keep-open", "yes"},
    {"idle", "yes"},
    {"cache", "no"},
    {"demuxer-readahead-secs", "1"},
    {"demuxer-max-bytes", "4MiB"},
    {"demuxer-max-back-bytes", "1MiB"},
    {"sws-scaler", "bilinear"},
    {"osd-level", "0"},
    {"input-default-bindings", "no"},
    {"load-scripts", "no"},
    {"ytdl", "no"},
    {"osc", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"config", "no"},
    {"terminal", "no"},
    {"resume-playback", "no"},
    {"save-position-on-quit", "no"},
};

constexpr std::uint64_t widthReply = 1;
constexpr std::uint64_t heightReply = 2;
// A file that has no picture never draws one; its request is given up after this.
constexpr auto frameTimeout = std::chrono::seconds(2);
// Nor does a file that never finishes loading or seeking hold the thread up for good.
constexpr auto jobTimeout = std::chrono::seconds(15);

std::atomic<int> liveCount = 0;

// Threads of destroyed cores, joined once they are done or when the process ends.
class RetiredThreads {
public:
    ~RetiredThreads() { joinAll(); }

    void add(std::thread thread, std::shared_ptr<std::atomic<bool>> finished)
    {
        std::vector<std::thread> done;
        {
            std::lock_guard lock(m_mutex);
            for (auto it = m_threads.begin(); it != m_threads.end();) {
                if (it->second->load()) {
                    done.push_back(std::move(it->first));
                    it = m_threads.erase(it);
                } else {
                    ++it;
                }
            }
            m_threads.emplace_back(std::move(thread), std::move(finished));
        }
        for (std::thread& t : done) {
            t.join();
        }
    }

    void joinAll()
    {
        std::vector<std::pair<std::thread, std::shared_ptr<std::atomic<bool>>>> threads;
        {
            std::lock_guard lock(m_mutex);
            threads.swap(m_threads);
        }
        for (auto& entry : threads) {
            entry.first.join();
        }
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<std::thread, std::shared_ptr<std::atomic<bool>>>> m_threads;
};

RetiredThreads& retired()
{
    static RetiredThreads threads;
    return threads;
}

} // namespace

struct PreviewCore::Shared {
    struct Request {
        QString path;
        double time = 0;
    };

    Shared(Delivery delivery, Options opts, std::shared_ptr<MpvApi> mpv)
        : api(std::move(mpv)), options(opts), onPicture(std::move(delivery))
    {
    }

    const std::shared_ptr<MpvApi> api;
    const Options options;
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
    std::atomic<int> commands = 0;

    // Held while a picture is handed over, so that none is once the core is gone, and apart
    // from the other, so that a slow receiver never holds up requests.
    std::mutex deliveryMutex;
    Delivery onPicture;

    std::mutex mutex;
    std::condition_variable wake;
    // Guarded by the mutex from here on.
    bool stop = false;
    bool failed = false;
    bool mpvWoke = false;
    bool frameWoke = false;
    std::optional<Request> pending;
    QString cachePath;
    // Most recently used first.
    std::list<std::pair<double, QImage>> cache;

    void insert(const Picture& picture);
    void run();
};

void PreviewCore::Shared::insert(const Picture& picture)
{
    if (picture.path != cachePath) {
        return;
    }
    cache.remove_if([&picture](const auto& entry) { return entry.first == picture.time; });
    cache.emplace_front(picture.time, picture.image);
    while (int(cache.size()) > std::max(options.cacheSize, 1)) {
        cache.pop_back();
    }
}

namespace {

// Everything the preview thread keeps about its libmpv instance. Runs on the preview thread.
class Worker {
public:
    using Shared = PreviewCore::Shared;

    explicit Worker(Shared& shared) : m_shared(shared), m_api(*shared.api) {}

    bool start()
    {
        m_handle = m_api.create();
        if (!m_handle) {
            return false;
        }
        ++liveCount;
        for (const auto& [name, value] : previewOptions) {
            const int result = m_api.setOptionString(m_handle, name, value);
            if (result < 0 &&
                !(result == MPV_ERROR_OPTION_NOT_FOUND && MpvEngine::isLuaOption(name))) {
                return false;
            }
        }
        if (m_api.initialize(m_handle) < 0) {
            return false;
        }
        m_api.observeProperty(m_handle, widthReply, "dwidth", MPV_FORMAT_INT64);
        m_api.observeProperty(m_handle, heightReply, "dheight", MPV_FORMAT_INT64);

        char software[] = MPV_RENDER_API_TYPE_SW;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, software},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (mpv_render_context_create(&m_render, m_handle, params) < 0) {
            m_render = nullptr;
            return false;
        }
        mpv_render_context_set_update_callback(
            m_render,
            [](void* context) {
                auto* shared = static_cast<Shared*>(context);
                std::lock_guard lock(shared->mutex);
                shared->frameWoke = true;
                shared->wake.notify_all();
            },
            &m_shared);
        m_api.setWakeupCallback(
            m_handle,
            [](void* context) {
                auto* shared = static_cast<Shared*>(context);
                std::lock_guard lock(shared->mutex);
                shared->mpvWoke = true;
                shared->wake.notify_all();
            },
            &m_shared);
        return true;
    }

    // The render context goes before the instance, as libmpv requires.
    void finish()
    {
        if (m_render) {
            mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
            mpv_render_context_free(m_render);
            m_render = nullptr;
        }
        if (m_handle) {
            m_api.setWakeupCallback(m_handle, nullptr, nullptr);
            m_api.terminateDestroy(m_handle);
            m_handle = nullptr;
            --liveCount;
        }
    }

    void loop()
    {
        std::unique_lock lock(m_shared.mutex);
        for (;;) {
            // One seek at a time: libmpv still reports the restart of a seek overtaken by the
            // next one, so with two in flight a frame cannot be told apart from the other's.
            // A newer request waits in the one slot, replacing any older one there.
            const auto ready = [this] {
                return m_shared.stop || (m_shared.pending && !m_job) || m_shared.mpvWoke ||
                       m_shared.frameWoke;
            };
            if (m_job) {
                m_shared.wake.wait_until(lock, m_deadline, ready);
            } else {
                m_shared.wake.wait(lock, ready);
            }
            if (m_shared.stop) {
                return;
            }
            std::optional<Shared::Request> next;
            if (!m_job) {
                next = std::exchange(m_shared.pending, std::nullopt);
            }
            const bool frame = std::exchange(m_shared.frameWoke, false);
            m_shared.mpvWoke = false;
            lock.unlock();

            if (next) {
                begin(std::move(*next));
            }
            // A frame is drawn before the events that came with it are read: libmpv holds
            // a seek's landing frame until it is drawn and only then reports the restart, so a
            // reply read after a frame can only belong to a command newer than that frame.
            if (frame) {
                renderFrame();
            }
            drainEvents();
            if (m_job && Clock::now() >= m_deadline) {
                m_job.reset();
            }
            lock.lock();
        }
    }

private:
    void begin(Shared::Request request)
    {
        m_job = std::move(request);
        m_deadline = Clock::now() + jobTimeout;
        m_restarted = false;
        m_replied = false;
        const QByteArray time = engineNumber(m_job->time).toUtf8();
        if (m_loadedPath != m_job->path) {
            // Loading straight at the time saves a seek after the load.
            m_loadedPath = m_job->path;
            m_width = 0;
            m_height = 0;
            const QByteArray path = m_job->path.toUtf8();
            const QByteArray options = "start=" + time;
            send({"loadfile", path.constData(), "replace", options.constData()});
        } else {
            send({"seek", time.constData(), "absolute+keyframes"});
        }
    }

    void send(std::initializer_list<const char*> arguments)
    {
        std::vector<const char*> args(arguments);
        args.push_back(nullptr);
        m_awaitedReply = ++m_sequence;
        ++m_shared.commands;
        m_api.commandAsync(m_handle, m_awaitedReply, args.data());
    }

    void drainEvents()
    {
        for (;;) {
            mpv_event* event = m_api.waitEvent(m_handle, 0);
            if (!event || event->event_id == MPV_EVENT_NONE) {
                return;
            }
            switch (event->event_id) {
            // A file that cannot be opened needs nothing of its own: its request draws no
            // picture and ends with the next one or its deadline, and a seek in it fails.
            case MPV_EVENT_COMMAND_REPLY:
                if (event->reply_userdata == m_awaitedReply) {
                    if (event->error < 0) {
                        m_job.reset();
                    } else {
                        m_replied = true;
                        m_renderedSinceReply = false;
                    }
                }
                break;
            case MPV_EVENT_PLAYBACK_RESTART:
                // libmpv reports the restart once the frame the seek lands on has been handed
                // to the renderer: drawn by now, or waiting still if this thread was too slow
                // for libmpv to wait for it (a frame waiting replaces any older one).
                if (m_job && m_replied) {
                    m_restarted = true;
                    m_deadline = Clock::now() + frameTimeout;
                    renderFrame();
                    if (m_job && m_renderedSinceReply) {
                        deliver();
                    }
                }
                break;
            case MPV_EVENT_PROPERTY_CHANGE: {
                const auto* change = static_cast<mpv_event_property*>(event->data);
                if (change->format == MPV_FORMAT_INT64 && change->data) {
                    const auto value = *static_cast<std::int64_t*>(change->data);
                    (event->reply_userdata == widthReply ? m_width : m_height) = value;
                }
                break;
            }
            default:
                break;
            }
        }
    }

    QSize pictureSize() const
    {
        const int width = std::max(m_shared.options.width, 2);
        const double aspect =
            m_width > 0 && m_height > 0 ? double(m_width) / double(m_height) : 16.0 / 9.0;
        return QSize(width, std::clamp(int(std::lround(width / aspect)), 1, width * 4));
    }

    // Every new frame is rendered, wanted or not: libmpv's video output waits for its frames
    // to be drawn before it takes the next one.
    void renderFrame()
    {
        if (!(mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME)) {
            return;
        }
        const QSize size = pictureSize();
        if (m_image.size() != size) {
            m_image = QImage(size, QImage::Format_RGBX8888);
        }
        int dimensions[2] = {size.width(), size.height()};
        char format[] = "rgb0";
        std::size_t stride = std::size_t(m_image.bytesPerLine());
        // Nothing here is shown at a display time, so the render never waits for one.
        int block = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_SW_SIZE, dimensions},
            {MPV_RENDER_PARAM_SW_FORMAT, format},
            {MPV_RENDER_PARAM_SW_STRIDE, &stride},
            {MPV_RENDER_PARAM_SW_POINTER, m_image.bits()},
            {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (mpv_render_context_render(m_render, params) < 0 || !m_job || !m_replied) {
            return;
        }
        m_renderedSinceReply = true;
        if (m_restarted) {
            deliver();
        }
    }

    void deliver()
    {
        const PreviewCore::Picture picture{m_job->path, m_job->time, m_image.copy()};
        m_job.reset();
        {
            std::lock_guard lock(m_shared.mutex);
            m_shared.insert(picture);
        }
        std::lock_guard delivering(m_shared.deliveryMutex);
        if (m_shared.onPicture) {
            m_shared.onPicture(picture);
        }
    }

    Shared& m_shared;
    MpvApi& m_api;
    mpv_handle* m_handle = nullptr;
    mpv_render_context* m_render = nullptr;
    QString m_loadedPath;
    std::optional<Shared::Request> m_job;
    std::uint64_t m_sequence = 0;
    std::uint64_t m_awaitedReply = 0;
    bool m_replied = false;
    bool m_restarted = false;
    // A frame was drawn after libmpv took the job's command: once the restart is reported, the
    // newest such frame is the one the seek landed on.
    bool m_renderedSinceReply = false;
    // When the job in progress is given up.
    Clock::time_point m_deadline;
    std::int64_t m_width = 0;
    std::int64_t m_height = 0;
    QImage m_image;
};

} // namespace

// Runs on the preview thread.
void PreviewCore::Shared::run()
{
    // Linux keeps a nice value per thread, and the threads libmpv starts from here inherit it.
    const auto tid = id_t(syscall(SYS_gettid));
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, tid);
    if (errno == 0) {
        setpriority(PRIO_PROCESS, tid, std::min(current + options.niceness, 19));
    }
    pthread_setname_np(pthread_self(), "preview");

    Worker worker(*this);
    if (worker.start()) {
        worker.loop();
    } else {
        std::lock_guard lock(mutex);
        failed = true;
        pending.reset();
    }
    worker.finish();
    finished->store(true);
}

PreviewCore::PreviewCore(Delivery onPicture, Options options, std::shared_ptr<MpvApi> api)
    : m_shared(std::make_shared<Shared>(std::move(onPicture), options,
                                        api ? std::move(api) : MpvApi::real()))
{
    m_shared->thread = std::thread([shared = m_shared] { shared->run(); });
}

PreviewCore::~PreviewCore()
{
    {
        std::lock_guard delivering(m_shared->deliveryMutex);
        m_shared->onPicture = nullptr;
    }
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stop = true;
        m_shared->wake.notify_all();
    }
    retired().add(std::move(m_shared->thread), m_shared->finished);
}

void PreviewCore::request(const QString& path, double time)
{
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->failed) {
        return;
    }
    if (path != m_shared->cachePath) {
        m_shared->cache.clear();
        m_shared->cachePath = path;
    }
    m_shared->pending = Shared::Request{path, time};
    m_shared->wake.notify_all();
}

void PreviewCore::cancelPending()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->pending.reset();
}

std::optional<QImage> PreviewCore::cached(const QString& path, double time) const
{
    std::lock_guard lock(m_shared->mutex);
    if (path != m_shared->cachePath) {
        return std::nullopt;
    }
    auto& cache = m_shared->cache;
    const auto it = std::find_if(cache.begin(), cache.end(),
                                 [time](const auto& entry) { return entry.first == time; });
    if (it == cache.end()) {
        return std::nullopt;
    }
    cache.splice(cache.begin(), cache, it);
    return cache.front().second;
}

bool PreviewCore::hasFailed() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->failed;
}

int PreviewCore::commandsSent() const
{
    return m_shared->commands.load();
}

double PreviewCore::bucket(double time, double duration)
{
    // About one picture per pixel of a wide timeline.
    const double step = std::max(1.0, duration / 600);
    const double clamped = std::clamp(time, 0.0, std::max(duration, 0.0));
    return std::floor(clamped / step) * step;
}

int PreviewCore::liveInstances()
{
    return liveCount.load();
}

void PreviewCore::joinRetired()
{
    retired().joinAll();
}

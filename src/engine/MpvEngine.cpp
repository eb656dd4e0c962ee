/*
 * Owns the libmpv handle from initialize to terminate and carries commands one way and events the
 * other. A wake-up from libmpv is posted to the application's thread, where drainEvents empties
 * the queue, has each event decoded and hands it to onEvent. Wake-ups and renderer failures reach
 * the engine through a shared target whose engine pointer is cleared at shutdown, so that late
 * ones find nothing to call. Shutdown blocks, so it runs on a thread of its own after the render
 * host, if there is one, has let go.
 */
#include "MpvEngine.h"

#include "EngineLog.h"
#include "MpvDecode.h"
#include "MpvRenderHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <vector>

MpvEngine::MpvEngine(std::shared_ptr<MpvApi> api, QObject* parent)
    : QObject(parent), m_api(std::move(api))
{
}

MpvEngine::~MpvEngine()
{
    // libmpv stays alive until terminate, but it must not wake a target that is gone.
    if (m_handle) {
        m_api->setWakeupCallback(m_handle, nullptr, nullptr);
    }
}

// Looks for device nodes such as dri/renderD128, nvidia0 or video0 under the given directory. A
// directory that does not exist lists nothing and so counts as no device.
bool MpvEngine::hasDecodingDevice(const QString& devices)
{
    const QDir root(devices);
    // Device nodes are neither regular files nor directories; without QDir::System they would not
    // be listed.
    const QDir::Filters entries = QDir::System | QDir::Files | QDir::NoDotAndDotDot;
    return !QDir(root.filePath(QStringLiteral("dri")))
                .entryList({QStringLiteral("renderD*"), QStringLiteral("card*")}, entries)
                .isEmpty() ||
           !root.entryList({QStringLiteral("nvidia*"), QStringLiteral("video*")}, entries)
                .isEmpty();
}

// One thread more than there are cores, held between 2 and 8: 1 core gives 2, 4 give 5, and 16
// give 8.
int MpvEngine::decodingThreads(int cores)
{
    return std::clamp(cores + 1, 2, 8);
}

std::vector<MpvEngine::Option> MpvEngine::optionTable()
{
    // Looked at once: a decoding device does not come and go while the program runs.
    static const bool decodingDevice = hasDecodingDevice(QStringLiteral("/dev"));
    return {
        {"vo", QStringLiteral("libmpv")},
        {"gpu-api", QStringLiteral("opengl")},
        {"gpu-context", QStringLiteral("auto")},
        {"hwdec", decodingDevice ? QStringLiteral("auto-safe") : QStringLiteral("no")},
        {"target-colorspace-hint", QStringLiteral("yes")},
        {"hdr-compute-peak", QStringLiteral("auto")},
        {"force-window", QStringLiteral("no")},
        {"border", QStringLiteral("no")},
        {"keepaspect-window", QStringLiteral("yes")},
        {"autofit-larger", QStringLiteral("80%x80%")},
        {"native-fs", QStringLiteral("yes")},
        {"title", QStringLiteral("${media-title}")},
        {"window-dragging", QStringLiteral("no")},
        {"cursor-autohide", QStringLiteral("no")},
        {"input-default-bindings", QStringLiteral("no")},
        {"input-vo-keyboard", QStringLiteral("no")},
        {"osc", QStringLiteral("no")},
        {"osd-level", QStringLiteral("0")},
        {"load-scripts", QStringLiteral("no")},
        // libmpv's own statistics page, console and profile switcher start with it whatever
        // load-scripts says: three Lua threads, and a font set-up for their text that holds
        // up the first file by about 20 ms. Nothing here shows them.
        {"load-stats-overlay", QStringLiteral("no")},
        {"load-osd-console", QStringLiteral("no")},
        {"load-auto-profiles", QStringLiteral("no")},
        {"ytdl", QStringLiteral("no")},
        {"keep-open", QStringLiteral("yes")},
        {"idle", QStringLiteral("yes")},
        {"config", QStringLiteral("no")},
        {"terminal", QStringLiteral("no")},
        {"volume", QStringLiteral("100")},
        {"sub-auto", QStringLiteral("fuzzy")},
        {"vd-lavc-threads", QString::number(decodingThreads(QThread::idealThreadCount()))},
        {"msg-level", QStringLiteral("all=info")},
    };
}

// Names the options that exist only in a libmpv built with Lua. When one of them is unknown, the
// feature it turns off is not there either, so initialize carries on.
bool MpvEngine::isLuaOption(const char* name)
{
    for (const char* key :
         {"osc", "ytdl", "load-stats-overlay", "load-osd-console", "load-auto-profiles"}) {
        if (qstrcmp(name, key) == 0) {
            return true;
        }
    }
    return false;
}

// Must run before the handle is created, as libmpv checks the locale then. A driver file already
// named in the environment is kept; otherwise the first one found is used, with the shared
// directory tried before the program's own.
void MpvEngine::prepareEnvironment()
{
    if (qEnvironmentVariableIsEmpty("VK_DRIVER_FILES")) {
        const QString relative = QStringLiteral("vulkan/icd.d/MoltenVK_icd.json");
        const QString appDir = QCoreApplication::applicationDirPath();
        for (const QString& dir : {appDir + QStringLiteral("/../share/brontel"), appDir}) {
            QFileInfo driver(QDir(dir).filePath(relative));
            if (driver.exists()) {
                qputenv("VK_DRIVER_FILES", QFile::encodeName(driver.absoluteFilePath()));
                break;
            }
        }
    }
    // Only what differs is written: a second call changes nothing, which threads that read the
    // environment by then rely on.
    if (qgetenv("MPVBUNDLE") != "true") {
        qputenv("MPVBUNDLE", "true");
    }
    // libmpv refuses to start under any other numeric locale.
    if (const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
        !numeric || std::strcmp(numeric, "C") != 0) {
        std::setlocale(LC_NUMERIC, "C");
    }
}

// Returns nothing on success and the error text on failure; a call while an engine is running
// succeeds without doing anything. The new handle stays local until the options, the start and the
// observers are done, so the early failures leave the object as it was and a later call can try
// again.
std::optional<QString> MpvEngine::initialize(const QString& diagnosticsDirectory)
{
    if (m_handle) {
        return std::nullopt;
    }
    prepareEnvironment();

    mpv_handle* handle = m_api->create();
    if (!handle) {
        return QStringLiteral("Could not create the playback engine");
    }
    const auto describe = [](int code) {
        return mpvDecode::errorMessage(code).value_or(QString());
    };

    // Started first, so that what libmpv says about the options is in it too.
    std::shared_ptr<EngineLog> log = EngineLog::start(
        m_api, handle, QDir(diagnosticsDirectory).filePath(QStringLiteral("mpv.log")));
    // Terminating comes first because the log thread ends only when the engine shuts down; waiting
    // for it before that would never return. The log is null when its file or its client could not
    // be had, and the engine then runs without one.
    const auto destroyNow = [&] {
        m_api->terminateDestroy(handle);
        if (log) {
            log->finish();
        }
    };
    for (const Option& option : optionTable()) {
        const int result =
            m_api->setOptionString(handle, option.name, option.value.toUtf8().constData());
        if (result >= 0) {
            continue;
        }
        // Both conditions are needed: a Lua option that is known but refuses its value still fails
        // the start, as does any other option that is unknown.
        if (result == MPV_ERROR_OPTION_NOT_FOUND && isLuaOption(option.name)) {
            continue;
        }
        destroyNow();
        return QString::fromLatin1(option.name) + QStringLiteral(": ") + describe(result);
    }

    if (const int result = m_api->initialize(handle); result < 0) {
        destroyNow();
        return describe(result);
    }

    for (MpvProperty property : allMpvProperties()) {
        // The property's number travels as the reply id, from which mpvDecode::event finds the
        // property again.
        m_api->observeProperty(handle, mpvPropertyRaw(property), mpvPropertyName(property),
                               static_cast<mpv_format>(mpvPropertyFormat(property)));
    }

    m_handle = handle;
    // Set before the callback is installed, so that the first wake-up already finds an engine.
    m_wakeupTarget->engine = this;
    // Warnings arrive as events in the same queue; mpvDecode::event looks among them for the
    // hardware decoding message.
    m_api->requestLogMessages(handle, "warn");
    m_api->setWakeupCallback(handle, &MpvEngine::wakeup, m_wakeupTarget.get());
    // Without its renderer libmpv would play the sound with no picture, and say nothing.
    if (m_renderHost) {
        // Holds the shared target and not the engine itself, so a failure reported after shutdown
        // has cleared the pointer is dropped.
        const auto failed = [target = m_wakeupTarget](const QString& error) {
            MpvEngine* engine = target->engine;
            if (engine && engine->onEvent) {
                engine->onEvent(MpvEvents::RendererFailed{error});
            }
        };
        if (auto error = m_renderHost->engineStarted(handle, failed)) {
            // Undone before the handle is destroyed, so that neither a queued wake-up nor a later
            // command can use it.
            m_handle = nullptr;
            m_wakeupTarget->engine = nullptr;
            m_api->setWakeupCallback(handle, nullptr, nullptr);
            destroyNow();
            return error;
        }
    }
    m_log = std::move(log);
    return std::nullopt;
}

// libmpv may call this from any of its threads and allows no calls into its API from here, so it
// only posts the draining to the application's thread. The strong reference taken from the raw
// context keeps the target alive until the posted call has run, even if the engine has gone by
// then.
void MpvEngine::wakeup(void* context)
{
    if (!context) {
        return;
    }
    auto target = static_cast<WakeupTarget*>(context)->shared_from_this();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [target] {
            if (MpvEngine* engine = target->engine) {
                engine->drainEvents();
            }
        },
        Qt::QueuedConnection);
}

void MpvEngine::drainEvents()
{
    // The handle is checked again on every round because onEvent may call terminate. A timeout of
    // 0 returns at once with MPV_EVENT_NONE when the queue is empty, and each event is decoded
    // before the next wait overwrites it.
    while (m_handle) {
        mpv_event* raw = m_api->waitEvent(m_handle, 0);
        if (!raw || raw->event_id == MPV_EVENT_NONE) {
            return;
        }
        if (auto event = mpvDecode::event(*raw)) {
            onEvent(*event);
        }
    }
}

// Asks the library loaded at run time, which may be newer or older than the headers compiled
// against. The major number sits in the high bits, so a plain comparison orders versions
// correctly.
bool MpvEngine::clientApiAtLeast(unsigned long major, unsigned long minor)
{
    return mpv_client_api_version() >= MPV_MAKE_VERSION(major, minor);
}

QStringList MpvEngine::loadfileCommand(const QString& path, const QString& mode,
                                       const QString& options)
{
    // From client API 2.3 on, loadfile takes an index before the options. An older library would
    // read "-1" as the options, and a newer one would read the options as the index if it were
    // left out.
    static const bool takesIndex = clientApiAtLeast(2, 3);
    QStringList arguments{QStringLiteral("loadfile"), path, mode};
    if (takesIndex) {
        arguments << QStringLiteral("-1");
    }
    arguments << options;
    return arguments;
}

// Does nothing without an engine. The command is only queued; if it fails, that comes back later
// through drainEvents as CommandFailed, which does not say which command it was, as all are sent
// with id 0.
void MpvEngine::command(const QStringList& arguments)
{
    if (!m_handle) {
        return;
    }
    // Owns the UTF-8 bytes that argv points to, so it must live until commandAsync has returned;
    // libmpv makes its own copy by then.
    std::vector<QByteArray> copies;
    copies.reserve(static_cast<std::size_t>(arguments.size()));
    std::vector<const char*> argv;
    argv.reserve(copies.capacity() + 1);
    for (const QString& argument : arguments) {
        copies.push_back(argument.toUtf8());
        argv.push_back(copies.back().constData());
    }
    // libmpv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    m_api->commandAsync(m_handle, 0, argv.data());
}

void MpvEngine::setProperty(const QString& name, const QString& value)
{
    if (!m_handle) {
        return;
    }
    m_api->setPropertyAsync(m_handle, 0, name.toUtf8().constData(), value.toUtf8().constData());
}

// Without an engine the completion runs at once, inside this call; otherwise it is queued to the
// application's thread after libmpv has shut down. Callers must be ready for both.
void MpvEngine::terminate(std::function<void()> completion)
{
    if (!m_handle) {
        if (completion) {
            completion();
        }
        return;
    }
    // Taking the handle first makes commands, property changes and a second terminate see no
    // engine from here on, while the old one is still shutting down.
    mpv_handle* handle = std::exchange(m_handle, nullptr);
    m_wakeupTarget->engine = nullptr;
    m_api->setWakeupCallback(handle, nullptr, nullptr);
    // Carries all that the shutdown needs by value, because the host may run it after this object
    // has been deleted; the guarded pointer tells whether it has.
    auto destroy = [self = QPointer<MpvEngine>(this), api = m_api, handle,
                    log = std::exchange(m_log, nullptr),
                    completion = std::move(completion)]() mutable {
        auto run = [api, handle, log, completion = std::move(completion)]() mutable {
            api->terminateDestroy(handle);
            if (log) {
                // The engine has shut down, so the log thread writes what is left and ends.
                log->finish();
            }
            // Posted to the application object and not to the engine, so that it is still
            // delivered when the engine has been deleted meanwhile.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [completion = std::move(completion)] {
                    if (completion) {
                        completion();
                    }
                },
                Qt::QueuedConnection);
        };
        if (self) {
            // Blocking here would hold up the calling thread. Being a jthread, it is joined when
            // the engine is deleted, so the deletion waits for the shutdown to end.
            self->m_destroyer = std::jthread(std::move(run));
        } else {
            // Nothing is left to own a thread: the host let go only as the engine was gone.
            run();
        }
    };
    if (m_renderHost) {
        // libmpv requires its render context to be freed before the handle is destroyed, so the
        // host is given the destruction to run instead of it starting here.
        m_renderHost->engineStopping(std::move(destroy));
    } else {
        destroy();
    }
}

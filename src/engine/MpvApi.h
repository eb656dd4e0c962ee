#pragma once

#include <mpv/client.h>

#include <memory>

// The one seam between the engine session and libmpv. The real implementation forwards each
// call to libmpv; tests derive from it to refuse an option or fail creation.
class MpvApi {
public:
    virtual ~MpvApi() = default;

    virtual mpv_handle* create() { return mpv_create(); }
    virtual int setOptionString(mpv_handle* h, const char* name, const char* value)
    {
        return mpv_set_option_string(h, name, value);
    }
    virtual int initialize(mpv_handle* h) { return mpv_initialize(h); }
    virtual mpv_handle* createClient(mpv_handle* h, const char* name)
    {
        return mpv_create_client(h, name);
    }
    virtual void destroy(mpv_handle* h) { mpv_destroy(h); }
    virtual int observeProperty(mpv_handle* h, std::uint64_t id, const char* name,
                                mpv_format format)
    {
        return mpv_observe_property(h, id, name, format);
    }
    virtual int requestLogMessages(mpv_handle* h, const char* level)
    {
        return mpv_request_log_messages(h, level);
    }
    virtual void setWakeupCallback(mpv_handle* h, void (*cb)(void*), void* context)
    {
        mpv_set_wakeup_callback(h, cb, context);
    }
    virtual mpv_event* waitEvent(mpv_handle* h, double timeout)
    {
        return mpv_wait_event(h, timeout);
    }
    virtual int commandAsync(mpv_handle* h, std::uint64_t id, const char** args)
    {
        return mpv_command_async(h, id, args);
    }
    virtual int setPropertyAsync(mpv_handle* h, std::uint64_t id, const char* name,
                                 const char* value)
    {
        return mpv_set_property_async(h, id, name, MPV_FORMAT_STRING, &value);
    }
    // Runs on a background thread: it blocks until libmpv has shut down.
    virtual void terminateDestroy(mpv_handle* h) { mpv_terminate_destroy(h); }

    static std::shared_ptr<MpvApi> real() { return std::make_shared<MpvApi>(); }
};

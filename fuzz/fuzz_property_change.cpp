/*
 * Turns fuzzer bytes into libmpv records and hands them to mpvDecode, first as a lone property
 * payload, then as one whole event. The lone payload is only decoded, to see that it does not
 * crash; the event's result goes to checkEvent, which aborts when it contradicts the raw record.
 * The event's kind, error code, data and error-text function are drawn separately, so unlikely
 * combinations occur too.
 */
#include "MpvDecode.h"
#include "MpvRecords.h"

#include <cstdlib>
#include <cstring>

namespace {

using namespace MpvEvents;

// libmpv's own texts most of the time; now and then none or an empty one, which the decoder
// must replace with its own.
const char* describeNothing(int)
{
    return nullptr;
}
const char* describeEmpty(int)
{
    return "";
}

// Roughly 15 draws in 16 pick a listed kind; the rest take any number the enum can hold, so that
// unlisted ids are tried as well.
int eventId(FuzzedDataProvider& input)
{
    static constexpr int known[] = {MPV_EVENT_NONE,
                                    MPV_EVENT_SHUTDOWN,
                                    MPV_EVENT_LOG_MESSAGE,
                                    MPV_EVENT_GET_PROPERTY_REPLY,
                                    MPV_EVENT_SET_PROPERTY_REPLY,
                                    MPV_EVENT_COMMAND_REPLY,
                                    MPV_EVENT_START_FILE,
                                    MPV_EVENT_END_FILE,
                                    MPV_EVENT_FILE_LOADED,
                                    MPV_EVENT_IDLE,
                                    MPV_EVENT_TICK,
                                    MPV_EVENT_CLIENT_MESSAGE,
                                    MPV_EVENT_VIDEO_RECONFIG,
                                    MPV_EVENT_AUDIO_RECONFIG,
                                    MPV_EVENT_SEEK,
                                    MPV_EVENT_PLAYBACK_RESTART,
                                    MPV_EVENT_PROPERTY_CHANGE,
                                    MPV_EVENT_QUEUE_OVERFLOW,
                                    MPV_EVENT_HOOK};
    // mpv_event_id holds 0 to 31.
    if (input.ConsumeIntegralInRange(0, 15) == 0) {
        return input.ConsumeIntegralInRange(0, 31);
    }
    return input.PickValueInArray(known);
}

// An empty result passes for every event, and so do decoded kinds other than the three tested
// here.
void checkEvent(const mpv_event& raw, const std::optional<MpvEvent>& decoded)
{
    if (!decoded) {
        return;
    }
    if (auto* change = std::get_if<Property>(&*decoded)) {
        if (raw.event_id != MPV_EVENT_PROPERTY_CHANGE ||
            mpvPropertyRaw(change->property) != raw.reply_userdata) {
            std::abort();
        }
    } else if (auto* end = std::get_if<EndFile>(&*decoded)) {
        // Relies on the decoder yielding EndFile only for an end-file event that has its record:
        // raw.data is null in some runs.
        auto* record = static_cast<const mpv_event_end_file*>(raw.data);
        // An error text exactly when the file ended in an error, and never an empty one.
        const bool failed = record->reason == MPV_END_FILE_REASON_ERROR;
        if (end->error.has_value() != failed || (end->error && end->error->isEmpty())) {
            std::abort();
        }
        // Reason EOF must give reachedEnd and no error, reason ERROR an error and no reachedEnd,
        // and any other reason neither.
        if (end->reachedEnd != (record->reason == MPV_END_FILE_REASON_EOF) ||
            end->entryId != record->playlist_entry_id) {
            std::abort();
        }
    } else if (auto* failed = std::get_if<CommandFailed>(&*decoded)) {
        if (raw.error >= 0 || failed->message.isEmpty()) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Each draw uses up input, so reordering draws changes what a saved input means. Exhausted
    // input yields the low end of each range: empty data gives event 0, no record and
    // describeNothing.
    FuzzedDataProvider input(data, size);
    MpvRecords records(input);

    // One bare property change: format and payload.
    const int format = records.anyFormat();
    (void)mpvDecode::propertyValue(format, records.payload(format));

    // One whole event, with the record libmpv would attach to its kind (or none at all).
    mpv_event raw{};
    raw.event_id = static_cast<mpv_event_id>(eventId(input));
    raw.error = input.ConsumeBool() ? 0 : input.ConsumeIntegral<int>();
    raw.reply_userdata = input.ConsumeBool() ? input.ConsumeIntegralInRange<std::uint64_t>(0, 40)
                                             : input.ConsumeIntegral<std::uint64_t>();

    // Declared outside the switch because raw.data points at one of them until checkEvent has run.
    mpv_event_log_message message{};
    mpv_event_end_file end{};
    mpv_event_start_file start{};
    mpv_event_property change{};
    if (input.ConsumeIntegralInRange(0, 15) != 0) {
        switch (raw.event_id) {
        case MPV_EVENT_LOG_MESSAGE:
            message.prefix = records.text();
            message.level = records.text();
            message.text = records.text();
            // The highest level, 70, needs seven bits, so 127 is the largest value that can be
            // cast without undefined behaviour.
            message.log_level = static_cast<mpv_log_level>(input.ConsumeIntegralInRange(0, 127));
            raw.data = &message;
            break;
        case MPV_EVENT_END_FILE:
            // Errors come up in about 9 of 16 draws: half directly, plus one in eight of the rest.
            // The bound 7 again keeps the cast within the enum's bits.
            end.reason = static_cast<mpv_end_file_reason>(input.ConsumeBool()
                                                              ? MPV_END_FILE_REASON_ERROR
                                                              : input.ConsumeIntegralInRange(0, 7));
            end.error = input.ConsumeIntegral<int>();
            end.playlist_entry_id = input.ConsumeIntegral<std::int64_t>();
            raw.data = &end;
            break;
        case MPV_EVENT_START_FILE:
            start.playlist_entry_id = input.ConsumeIntegral<std::int64_t>();
            raw.data = &start;
            break;
        case MPV_EVENT_PROPERTY_CHANGE:
            change.name = records.text();
            change.format = records.recordFormat();
            // The format is drawn first, since the payload has to match it.
            change.data = records.payload(change.format);
            raw.data = &change;
            break;
        default:
            // These kinds get no struct of their own; a decoder that starts reading one needs a
            // case here.
            raw.data = records.scalar();
            break;
        }
    }

    // Five draws in eight keep libmpv's function; the null pointer tests a missing function, not
    // just a missing text.
    mpvDecode::ErrorText describe = mpv_error_string;
    switch (input.ConsumeIntegralInRange(0, 7)) {
    case 0:
        describe = describeNothing;
        break;
    case 1:
        describe = describeEmpty;
        break;
    case 2:
        describe = nullptr;
        break;
    default:
        break;
    }
    checkEvent(raw, mpvDecode::event(raw, describe));
    return 0;
}

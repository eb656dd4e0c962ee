/*
 * Turns libmpv's C records into values that own their data, so that they outlive the next wait for
 * an event, which invalidates the record. An event is sorted by its id; a property change goes on
 * to propertyValue, and from there to nodeValue when it holds a tree, which calls itself for
 * nested lists and maps. Missing or unknown data comes out as none or absent, not as a failure.
 */
#include "MpvDecode.h"

#include <cstring>

namespace mpvDecode {

MpvValue propertyValue(int format, const void* data)
{
    if (!data) {
        return MpvValue::none();
    }
    switch (format) {
    case MPV_FORMAT_STRING: {
        // For a string the data points to the char pointer, not to the characters, hence the extra
        // dereference.
        auto* text = *static_cast<const char* const*>(data);
        return text ? MpvValue::string(QString::fromUtf8(text)) : MpvValue::none();
    }
    case MPV_FORMAT_FLAG:
        return MpvValue::flag(*static_cast<const int*>(data) != 0);
    case MPV_FORMAT_INT64:
        return MpvValue::integer(*static_cast<const std::int64_t*>(data));
    case MPV_FORMAT_DOUBLE:
        return MpvValue::number(*static_cast<const double*>(data));
    case MPV_FORMAT_NODE:
        if (auto tree = nodeValue(*static_cast<const mpv_node*>(data))) {
            return MpvValue::node(std::move(*tree));
        }
        return MpvValue::none();
    default:
        return MpvValue::none();
    }
}

namespace {

// libmpv never produces these; they decode as empty rather than be read.
bool malformed(const mpv_node_list* list)
{
    return list->num < 0 || (list->num > 0 && !list->values);
}

} // namespace

std::optional<MpvNode> nodeValue(const mpv_node& node)
{
    switch (node.format) {
    case MPV_FORMAT_STRING:
        if (!node.u.string) {
            return std::nullopt;
        }
        return MpvNode{QString::fromUtf8(node.u.string)};
    case MPV_FORMAT_FLAG:
        return MpvNode{node.u.flag != 0};
    case MPV_FORMAT_INT64:
        return MpvNode{static_cast<std::int64_t>(node.u.int64)};
    case MPV_FORMAT_DOUBLE:
        return MpvNode{node.u.double_};
    // Elements that cannot be decoded are left out, so later ones move up: of three items with an
    // undecodable second, the third lands at index 1.
    case MPV_FORMAT_NODE_ARRAY: {
        MpvNodeList items;
        const mpv_node_list* list = node.u.list;
        if (!list || malformed(list)) {
            return MpvNode{std::move(items)};
        }
        items.reserve(static_cast<std::size_t>(list->num));
        for (int i = 0; i < list->num; ++i) {
            if (auto item = nodeValue(list->values[i])) {
                items.push_back(std::move(*item));
            }
        }
        return MpvNode{std::move(items)};
    }
    case MPV_FORMAT_NODE_MAP: {
        MpvNodeMap entries;
        const mpv_node_list* list = node.u.list;
        // A map needs its keys as well as its values; without the key array the whole map decodes
        // as empty.
        if (!list || malformed(list) || !list->keys) {
            return MpvNode{std::move(entries)};
        }
        for (int i = 0; i < list->num; ++i) {
            if (!list->keys[i]) {
                continue;
            }
            if (auto item = nodeValue(list->values[i])) {
                // When a key occurs twice, the later entry wins.
                entries.insert_or_assign(QString::fromUtf8(list->keys[i]), std::move(*item));
            }
        }
        return MpvNode{std::move(entries)};
    }
    default:
        return std::nullopt;
    }
}

std::optional<QString> errorMessage(int code, ErrorText describe)
{
    if (code >= 0) {
        return std::nullopt;
    }
    // A null describe function, or a null or empty text from it, falls back to a message with the
    // number, such as "Playback engine error (-5)" for -5.
    const char* text = describe ? describe(code) : nullptr;
    if (text && *text) {
        return QString::fromUtf8(text);
    }
    return QStringLiteral("Playback engine error (%1)").arg(code);
}

std::optional<MpvEvent> event(const mpv_event& raw, ErrorText describe)
{
    using namespace MpvEvents;
    switch (raw.event_id) {
    case MPV_EVENT_SHUTDOWN:
        return Shutdown{};
    case MPV_EVENT_LOG_MESSAGE: {
        auto* message = static_cast<const mpv_event_log_message*>(raw.data);
        // The prefix must be exactly "vd", while the phrase may stand anywhere in the text, in
        // this letter case. Other log lines are ignored.
        if (message && message->prefix && message->text &&
            std::strcmp(message->prefix, "vd") == 0 &&
            std::strstr(message->text, "hardware decoding")) {
            return HardwareDecodeError{};
        }
        return std::nullopt;
    }
    case MPV_EVENT_COMMAND_REPLY:
        // Only a negative code makes an event; a command that succeeded is reported by nothing
        // here.
        if (auto text = errorMessage(raw.error, describe)) {
            return CommandFailed{*text};
        }
        return std::nullopt;
    case MPV_EVENT_START_FILE: {
        auto* start = static_cast<const mpv_event_start_file*>(raw.data);
        return StartFile{start ? start->playlist_entry_id : 0};
    }
    case MPV_EVENT_END_FILE: {
        auto* end = static_cast<const mpv_event_end_file*>(raw.data);
        if (!end) {
            return std::nullopt;
        }
        // An end without an error carries no message, and its flag is true only when the file
        // played to its end, not when it was stopped or replaced.
        if (end->reason != MPV_END_FILE_REASON_ERROR) {
            return EndFile{std::nullopt, end->reason == MPV_END_FILE_REASON_EOF,
                           end->playlist_entry_id};
        }
        // The reason alone decides that this is an error: should the code be 0 or above,
        // errorMessage has no text and the general one stands in.
        return EndFile{
            errorMessage(end->error, describe).value_or(QStringLiteral("Playback failed")), false,
            end->playlist_entry_id};
    }
    case MPV_EVENT_FILE_LOADED:
        return FileLoaded{};
    case MPV_EVENT_PLAYBACK_RESTART:
        return PlaybackRestart{};
    case MPV_EVENT_PROPERTY_CHANGE: {
        // The reply id is the number MpvEngine::initialize passed when it began to observe the
        // property, so it identifies the property without comparing names.
        auto property = mpvPropertyFromRaw(raw.reply_userdata);
        auto* change = static_cast<const mpv_event_property*>(raw.data);
        if (!property || !change) {
            return std::nullopt;
        }
        return Property{*property, propertyValue(*change)};
    }
    default:
        return std::nullopt;
    }
}

} // namespace mpvDecode

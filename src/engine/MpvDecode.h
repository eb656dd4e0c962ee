#pragma once

#include "MpvEvent.h"

#include <mpv/client.h>

#include <optional>

// Decoding of libmpv's records into the program's values. Pure functions, so tests can hand
// them any record, well-formed or not.
namespace mpvDecode {

// One property-change record. Unavailable or undecodable values are none.
MpvValue propertyValue(int format, const void* data);
inline MpvValue propertyValue(const mpv_event_property& change)
{
    return propertyValue(change.format, change.data);
}

// One node; absent for formats that carry no tree. Malformed containers (a negative count, or
// no values with a positive count) decode as empty.
std::optional<MpvNode> nodeValue(const mpv_node& node);

// The text of a libmpv error code; absent for codes of 0 and above.
using ErrorText = const char* (*)(int);
std::optional<QString> errorMessage(int code, ErrorText describe = mpv_error_string);

// One libmpv event to the program's event, or absent when the program ignores it.
std::optional<MpvEvent> event(const mpv_event& raw, ErrorText describe = mpv_error_string);

} // namespace mpvDecode

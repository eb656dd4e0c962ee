/*
 * Ties each MpvProperty to the libmpv name and format it is observed under, and turns raw numbers
 * back into properties. The enum's raw value is the key throughout: it is the table position plus
 * one, so the rows must stay in the enum's order, which nothing checks at compile time. Too few
 * rows would still compile and leave a null name at the end.
 */
#include "MpvProperty.h"

namespace {

using enum MpvFormat;

// The only place the observed libmpv property names are written down.
constexpr std::array<MpvPropertyInfo, mpvPropertyCount> propertyTable{{
    {"media-title", string},
    {"time-pos", double_},
    {"duration", double_},
    {"pause", flag},
    {"volume", double_},
    {"fullscreen", flag},
    {"vo-configured", flag},
    {"paused-for-cache", flag},
    {"width", int64},
    {"height", int64},
    {"container-fps", double_},
    {"estimated-vf-fps", double_},
    {"video-format", string},
    {"hwdec-current", string},
    {"file-format", string},
    {"decoder-frame-drop-count", int64},
    {"frame-drop-count", int64},
    {"video-params/gamma", string},
    {"video-params/colormatrix", string},
    {"current-tracks/video/dolby-vision-profile", int64},
    {"video-target-params/gamma", string},
    {"video-target-params/primaries", string},
    {"path", string},
    {"track-list", node},
    {"chapter-list", node},
    {"chapter", int64},
    {"playlist", node},
    {"speed", double_},
    {"mute", flag},
    {"sub-delay", double_},
    {"audio-delay", double_},
    {"loop-file", string},
    {"eof-reached", flag},
}};

constexpr std::array<MpvProperty, mpvPropertyCount> makeAllCases()
{
    std::array<MpvProperty, mpvPropertyCount> cases{};
    for (std::size_t i = 0; i < mpvPropertyCount; ++i) {
        // Index 0 gives raw value 1 and index 32 gives 33, so the enum must stay free of gaps.
        cases[i] = static_cast<MpvProperty>(i + 1);
    }
    return cases;
}

constexpr auto allCases = makeAllCases();

} // namespace

const MpvPropertyInfo& mpvPropertyInfo(MpvProperty property)
{
    // There is no range check: raw 0 would wrap to a huge index. Numbers from outside go through
    // mpvPropertyFromRaw first.
    return propertyTable[static_cast<std::size_t>(property) - 1];
}

std::optional<MpvProperty> mpvPropertyFromRaw(std::uint64_t raw)
{
    if (raw == 0 || raw > mpvPropertyCount) {
        return std::nullopt;
    }
    return static_cast<MpvProperty>(raw);
}

const std::array<MpvProperty, mpvPropertyCount>& allMpvProperties()
{
    return allCases;
}

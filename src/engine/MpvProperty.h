#pragma once

#include <array>
#include <cstdint>
#include <optional>

// The engine properties the program observes. The raw value is the 1-based position in
// registration order and doubles as the observation's reply identifier.
enum class MpvProperty : std::uint64_t {
    mediaTitle = 1,
    timePos,
    duration,
    pause,
    volume,
    fullscreen,
    voConfigured,
    pausedForCache,
    width,
    height,
    containerFps,
    estimatedFps,
    videoFormat,
    hwdecCurrent,
    fileFormat,
    decoderDrops,
    outputDrops,
    gamma,
    colormatrix,
    dolbyVisionProfile,
    targetGamma,
    targetPrimaries,
    path,
    trackList,
    chapterList,
    chapter,
    playlist,
    speed,
    mute,
    subDelay,
    audioDelay,
    loopFile,
    // With "keep-open" a file that has ended stays paused on its last frame and says so only
    // here: Space plays it again, and resuming forgets its position.
    eofReached,
};

inline constexpr std::size_t mpvPropertyCount = 33;

// libmpv format numbers, so callers above the engine need no libmpv header.
enum class MpvFormat : int { none = 0, string = 1, flag = 3, int64 = 4, double_ = 5, node = 6 };

struct MpvPropertyInfo {
    const char* name;
    MpvFormat format;
};

const MpvPropertyInfo& mpvPropertyInfo(MpvProperty property);
inline const char* mpvPropertyName(MpvProperty property)
{
    return mpvPropertyInfo(property).name;
}
inline MpvFormat mpvPropertyFormat(MpvProperty property)
{
    return mpvPropertyInfo(property).format;
}
inline std::uint64_t mpvPropertyRaw(MpvProperty property)
{
    return static_cast<std::uint64_t>(property);
}
std::optional<MpvProperty> mpvPropertyFromRaw(std::uint64_t raw);
const std::array<MpvProperty, mpvPropertyCount>& allMpvProperties();

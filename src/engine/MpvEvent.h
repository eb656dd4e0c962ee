#pragma once

#include "MpvProperty.h"
#include "MpvValue.h"

#include <cstdint>
#include <optional>
#include <variant>

// One event handed from the engine session to the playback model.
namespace MpvEvents {
struct Property {
    MpvProperty property;
    MpvValue value;
    bool operator==(const Property&) const = default;
};
struct EndFile {
    std::optional<QString> error;
    // Played to its end, as opposed to stopped, replaced or failed.
    bool reachedEnd = false;
    // The playlist entry that ended, as its StartFile named it.
    std::int64_t entryId = 0;
    bool operator==(const EndFile&) const = default;
};
struct CommandFailed {
    QString message;
    bool operator==(const CommandFailed&) const = default;
};
struct StartFile {
    std::int64_t entryId = 0;
    bool operator==(const StartFile&) const = default;
};
struct FileLoaded {
    bool operator==(const FileLoaded&) const = default;
};
struct PlaybackRestart {
    bool operator==(const PlaybackRestart&) const = default;
};
struct Shutdown {
    bool operator==(const Shutdown&) const = default;
};
struct HardwareDecodeError {
    bool operator==(const HardwareDecodeError&) const = default;
};
// The frames cannot be drawn, found once the engine ran: its file was stopped.
struct RendererFailed {
    QString error;
    bool operator==(const RendererFailed&) const = default;
};
} // namespace MpvEvents

using MpvEvent =
    std::variant<MpvEvents::Property, MpvEvents::EndFile, MpvEvents::CommandFailed,
                 MpvEvents::StartFile, MpvEvents::FileLoaded, MpvEvents::PlaybackRestart,
                 MpvEvents::Shutdown, MpvEvents::HardwareDecodeError, MpvEvents::RendererFailed>;

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/support/EnumText.h"
#include "core/support/FileUrl.h"
#include "core/support/JsonFwd.h"
#include "core/support/Uuid.h"

namespace vistrel {

// Sound placed on the project's timeline. Only project files create audio tracks; volume and
// mute are carried in the document.
struct AudioTrack {
    enum class TrackType { systemAudio, microphone, imported };

    Uuid id = Uuid::random();
    std::string name;
    std::optional<Url> sourceURL;
    double startTime = 0;
    double duration = 0;
    double volume = 1;
    bool isMuted = false;
    TrackType type = TrackType::systemAudio;

    friend bool operator==(const AudioTrack&, const AudioTrack&) = default;
};

// "systemAudio", "microphone", "imported"; reading matches exactly (case-sensitive).
template <>
struct EnumTextTable<AudioTrack::TrackType> {
    static constexpr std::array<std::pair<AudioTrack::TrackType, std::string_view>, 3> rows = {{
        {AudioTrack::TrackType::systemAudio, "systemAudio"},
        {AudioTrack::TrackType::microphone, "microphone"},
        {AudioTrack::TrackType::imported, "imported"},
    }};
};
inline std::optional<AudioTrack::TrackType> audioTrackTypeFromRawValue(std::string_view text) {
    return fromRawValue<AudioTrack::TrackType>(text);
}

namespace json {
// Keys "duration", "id", "isMuted", "name", "sourceURL", "startTime", "type", "volume";
// "sourceURL" left out when absent and read as absent when missing or null.
Value toJson(const AudioTrack& track);
AudioTrack asAudioTrack(const Value& value, const std::string& path);
}  // namespace json

}  // namespace vistrel

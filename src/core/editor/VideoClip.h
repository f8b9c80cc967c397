#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/editor/ClipTransform.h"
#include "core/editor/VideoEffect.h"
#include "core/support/EnumText.h"
#include "core/support/FileUrl.h"
#include "core/support/JsonFwd.h"
#include "core/support/Uuid.h"

namespace vistrel {

// A movie placed on the project's timeline. No rule ties the fields together (times may be
// negative, out − in need not equal the duration, opacity need not lie in 0…1).
struct VideoClip {
    enum class TrackType { screen, webcam, imported };

    Uuid id = Uuid::random();  // identity, kept across saves
    std::string name;
    std::optional<Url> sourceURL;  // the movie file; absent when the clip has none
    double startTime = 0;          // seconds on the project's timeline
    double duration = 0;           // seconds on the timeline
    double inPoint = 0;            // seconds into the source
    double outPoint = 0;
    TrackType type = TrackType::screen;
    double opacity = 1;
    ClipTransform transform;
    std::vector<VideoEffect> effects;
    std::optional<Url> cursorMetadataURL;  // the clip's cursor.json; absent when it has none

    // The clip the system makes around a recording: a new id, starting at 0 on the timeline
    // and in the source, out point = duration, kind screen, opaque, identity transform, no
    // effects and no cursor track.
    static VideoClip screenRecording(std::string name, std::optional<Url> sourceURL, double duration);

    friend bool operator==(const VideoClip&, const VideoClip&) = default;
};

// "screen", "webcam", "imported"; reading matches exactly (case-sensitive).
template <>
struct EnumTextTable<VideoClip::TrackType> {
    static constexpr std::array<std::pair<VideoClip::TrackType, std::string_view>, 3> rows = {{
        {VideoClip::TrackType::screen, "screen"},
        {VideoClip::TrackType::webcam, "webcam"},
        {VideoClip::TrackType::imported, "imported"},
    }};
};
inline std::optional<VideoClip::TrackType> videoClipTrackTypeFromRawValue(std::string_view text) {
    return fromRawValue<VideoClip::TrackType>(text);
}

namespace json {
// Keys "cursorMetadataURL", "duration", "effects", "id", "inPoint", "name", "opacity",
// "outPoint", "sourceURL", "startTime", "transform", "type"; the two URLs are left out when
// absent and read as absent when missing or null, every other key is required.
Value toJson(const VideoClip& clip);
VideoClip asVideoClip(const Value& value, const std::string& path);
}  // namespace json

}  // namespace vistrel

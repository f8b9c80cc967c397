#pragma once

// `recording_info.json`: which display a recording shows and which part of it, in global
// screen points with the origin at the bottom left of the primary display.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/support/Geometry.h"

namespace vistrel {

// The rate the capture engine records the screen at unless told otherwise; also the rate of
// recordings whose folder does not name theirs.
inline constexpr int kCaptureFrameRate = 50;

struct RecordingInfo {
    std::int64_t displayID = 0;
    std::int64_t displayWidth = 0;   // points
    std::int64_t displayHeight = 0;  // points
    Rect screenBounds;               // the display's frame, or the recorded area
    std::optional<Rect> cropRect;    // the recorded area of an area recording
    // The desktop's interface scale while recording (2: everything drawn at twice the size),
    // which the exported cursor is drawn at. Folders from before it was written read as 1.
    double displayScale = 1;
    // The frames per second the screen was captured at: the exports build every picture at this
    // rate, since the movie holds only the pictures that changed. Older folders have none.
    std::optional<double> frameRate = {};

    friend bool operator==(const RecordingInfo&, const RecordingInfo&) = default;
};

// Pretty-printed JSON, keys in field order, "cropRect" and "frameRate" only when present,
// "displayScale" always.
std::string encodeRecordingInfo(const RecordingInfo& info);

// Lenient about rectangles: "screenBounds" with fewer than two pairs of two numbers reads as
// (0, 0, displayWidth, displayHeight); such a "cropRect" reads as absent. Missing integers or a
// missing or mistyped "screenBounds" throw json::DecodingError. A missing "displayScale" (or
// one that is no positive number) reads as 1; a missing "frameRate" (or one that is no positive
// number) as none.
RecordingInfo decodeRecordingInfo(std::string_view bytes);

// The recording_info.json of a recording folder; none when the file is missing or does not
// decode (the reason goes to `problem`): callers then fall back to what the movie and the
// cursor track tell.
std::optional<RecordingInfo> readRecordingInfo(const std::filesystem::path& recordingFolder,
                                               const std::function<void(const std::string&)>& problem = {});

// The part of the display the movie shows: the crop rectangle of an area recording, else the
// screen bounds.
inline Rect recordedArea(const RecordingInfo& info) {
    return info.cropRect ? *info.cropRect : info.screenBounds;
}

}  // namespace vistrel

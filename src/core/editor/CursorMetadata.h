#pragma once

// The recorded cursor track of one recording (`cursor.json` in the recording folder): its
// value types, its file form, the pointer state at any time and the list of clicks.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/EnumText.h"

#include "core/support/Geometry.h"  // Point and its JSON form
#include "core/support/JsonFwd.h"  // json::Value

namespace vistrel {

// The pointer shape shown at a sample. Stored by its raw text, equal to the case name.
enum class CursorType {
    arrow,
    iBeam,
    hand,
    crosshair,
    resizeHorizontal,
    resizeVertical,
    resizeDiagonal,
    notAllowed,
    contextMenu,
};

// "arrow", "iBeam", … (the case name).
template <>
struct EnumTextTable<CursorType> {
    static constexpr std::array<std::pair<CursorType, std::string_view>, 9> rows = {{
        {CursorType::arrow, "arrow"},
        {CursorType::iBeam, "iBeam"},
        {CursorType::hand, "hand"},
        {CursorType::crosshair, "crosshair"},
        {CursorType::resizeHorizontal, "resizeHorizontal"},
        {CursorType::resizeVertical, "resizeVertical"},
        {CursorType::resizeDiagonal, "resizeDiagonal"},
        {CursorType::notAllowed, "notAllowed"},
        {CursorType::contextMenu, "contextMenu"},
    }};
};

// Every shape in declaration order.
inline constexpr auto allCursorTypes = allCases<CursorType>();
// The shape whose raw text is exactly `text`; none for any other text.
inline std::optional<CursorType> cursorTypeFromRawValue(std::string_view text) {
    return fromRawValue<CursorType>(text);
}

struct CursorMetadata {
    // One sample. Positions are global screen points with the origin at the bottom-left corner
    // of the main display, y growing upwards.
    struct CursorFrame {
        double timestamp = 0;  // seconds since the start of the recording
        Point position;
        CursorType type = CursorType::arrow;
        bool isClicking = false;           // true only on the sample taken at a button press
        std::optional<Point> scrollDelta;  // on samples taken at a scroll event
        std::optional<double> swayAngle;   // radians; only the smoother sets it
    };

    // The pointer state at a time (see `position`). A missing sway angle reads as 0.
    struct State {
        Point position;
        CursorType type = CursorType::arrow;
        bool isClicking = false;
        double swayAngle = 0;
    };

    // One button press: the first sample of each run of clicking samples.
    struct ClickEvent {
        double timestamp = 0;
        Point position;
    };

    // In the order appended: ascending timestamps, except that a timer sample and an event
    // sample taken at nearly the same instant may stand the other way round. Never re-sorted.
    std::vector<CursorFrame> frames;

    // The pointer state at `time` (seconds): the nearest sample outside the track, otherwise a
    // smoothstep blend of the two samples around it (position and sway blended, the earlier
    // sample's shape, clicking when either sample is). None when the track is empty.
    // Logarithmic, no allocation.
    std::optional<State> position(double time) const;

    // One record per rising edge of `isClicking`, in track order.
    std::vector<ClickEvent> clickEvents() const;

    // The bytes of `cursor.json` (pretty-printed, keys in field order), and back.
    // encode throws json::EncodingError when a number is not finite; decode throws
    // json::DecodingError naming the offending value and never returns a partial track.
    std::string encode() const;
    static CursorMetadata decode(std::string_view bytes);

    // Writes the file atomically (a failed write leaves any existing file untouched).
    // Throws json::EncodingError (nothing written) or std::system_error.
    void write(const std::filesystem::path& file) const;
    // Throws std::system_error when the file cannot be read, json::DecodingError when it does
    // not hold a cursor track.
    static CursorMetadata read(const std::filesystem::path& file);
};

// The index of the first of `frames` whose timestamp is not below `time`, or of the last one
// when there is none (0 for no frames): the binary search behind `CursorMetadata::position`.
size_t firstFrameNotBefore(const std::vector<CursorMetadata::CursorFrame>& frames, double time);

namespace json {
Value toJson(CursorType type);  // its raw text
CursorType asCursorType(const Value& value, const std::string& path);

// {"frames": [{"timestamp", "position", "type", "isClicking", ["scrollDelta"], ["swayAngle"]},
// …]}: absent optionals are left out; on reading they may be missing or null, every other key
// is required and unknown keys are ignored.
Value toJson(const CursorMetadata::CursorFrame& frame);
Value toJson(const CursorMetadata& metadata);
CursorMetadata::CursorFrame asCursorFrame(const Value& value, const std::string& path);
CursorMetadata asCursorMetadata(const Value& value, const std::string& path);
}  // namespace json

}  // namespace vistrel

#pragma once

// What the editor window derives from its project and the small rules of its controls, as
// plain functions of their inputs (no widgets): the transport, the timeline zoom, the
// inspector's choices, additions and read-outs, the preview's camera.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/editor/OrvaneProject.h"
#include "core/rendering/CameraTransform.h"

namespace vistrel::views::editor {

// ---- Derived from the project ----

// The first clip's duration; none without clips (later clips and audio tracks do not count).
std::optional<double> totalDuration(const OrvaneProject& project);
// The name of the first screen (webcam) clip, "Screen" ("Webcam") when there is none.
std::string screenClipName(const OrvaneProject& project);
std::string webcamClipName(const OrvaneProject& project);
// One (name, kind word) per audio track: "system", "mic" or "imported".
struct AudioTrackInfo {
    std::string name;
    std::string type;
};
std::vector<AudioTrackInfo> audioTrackInfo(const OrvaneProject& project);
// The duration the timeline shows: totalDuration, else 60.
double timelineDuration(const OrvaneProject& project);

// ---- Transport and timeline zoom ----

double skipBack(double currentTime);                                     // max(t − 10, 0)
double skipForward(double currentTime, std::optional<double> duration);  // min(t + 10, duration)
double zoomOut(double zoomLevel);                                        // max(z − 0.25, 0.5)
double zoomIn(double zoomLevel);                                         // min(z + 0.25, 4)
std::string zoomPercentText(double zoomLevel);                           // "100%"

// ---- Inspector ----

struct InspectorSection {
    enum class Kind { regionEditor, keyframeEditor, overview };
    Kind kind = Kind::overview;
    std::size_t index = 0;  // the region's or the keyframe's position
    friend bool operator==(const InspectorSection&, const InspectorSection&) = default;
};
// A selected region that exists wins; else a keyframe index below the count; else the overview.
InspectorSection inspectorSection(const OrvaneProject& project,
                                  const std::optional<Uuid>& selectedZoomRegionId,
                                  std::optional<int> selectedKeyframeIndex);

// The region "Add Zoom Region" makes at `currentTime`: 2 seconds long where the project (60 s
// when it is empty) leaves room, ending at its end otherwise; never empty or reversed:
// at or past the end it spans the last half second. Centred, at the project's automatic zoom
// level and easing, 0.3 s ramps.
ZoomRegion zoomRegionAt(const OrvaneProject& project, double currentTime);
// Appends the region, sorts the regions by start (stable) and returns its id.
Uuid addZoomRegion(OrvaneProject& project, double currentTime);
// Appends a centred keyframe at scale 1 (ease in-out) and sorts the keyframes by time (stable).
void addKeyframe(OrvaneProject& project, double currentTime);

// A count and its noun, singular for one: "1 region", "0 regions", "3 regions"; "1 keyframe".
std::string regionCountText(std::size_t count);
std::string keyframeCountText(std::size_t count);
std::string keyframeHeading(std::size_t index);             // "KEYFRAME 1" for position 0
std::string secondsText(double seconds);                    // "%.2fs"
std::string decimalText(double value);                      // "%.2f"
std::string easingName(EasingCurve curve);                  // "Ease In Out"
std::string formatValue(const char* format, double value);  // printf-style, locale-free

// ---- Preview ----

// The camera at time t from the keyframes in stored order: the first keyframe's values before
// it, the last one's after it, and between two keyframes their blend shaped by the earlier
// one's easing (unclamped). Centred at scale 1 without keyframes.
rendering::CameraTransform interpolateCameraTransform(const std::vector<CameraKeyframe>& keyframes, double t);
// "Scale: 1.25x" and "Center: (0.55, 0.45)".
std::pair<std::string, std::string> cameraReadout(const rendering::CameraTransform& camera);

}  // namespace vistrel::views::editor

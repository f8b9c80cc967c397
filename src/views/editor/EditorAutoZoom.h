#pragma once

// The editor's "Auto Zoom": zoom regions from the first clip's cursor track, computed off the
// main thread.

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/editor/AutoZoomService.h"
#include "core/editor/ZoomRegion.h"
#include "core/support/Geometry.h"

namespace vistrel::views::editor {

// The editor's settings of the service: the project's automatic zoom level and duration, a
// 1 s hold, ease in-out, 0.3 s between zooms, clicks classified.
AutoZoomService::Configuration autoZoomConfiguration(double zoomLevel, double zoomDuration);

// The area the cursor positions are normalised against: the recording's recording_info.json
// beside the cursor file (its crop rectangle, else its screen bounds), or, when that file is
// missing or unreadable, (0, 0) and the project's resolution.
Rect autoZoomScreenBounds(const std::filesystem::path& cursorFile, const Size& resolution);

// Reads the cursor file and generates the regions. The track is bounded by the movie it was
// recorded with (`movieDuration` seconds): a damaged or hand-edited timestamp far outside it is left
// out (with a log line) instead of giving a zoom there. Throws std::system_error when the file
// cannot be read and json::DecodingError when it is not a cursor track. Safe on any thread.
std::vector<ZoomRegion> generateAutoZoomRegions(const std::filesystem::path& cursorFile, double zoomLevel,
                                                double zoomDuration, const Size& resolution,
                                                double movieDuration);

// The generated regions as the editor writes them into the project: each end clipped to the
// first clip's duration (`movieEnd`), since a click near the end of the recording gives a region
// that runs past it, and a region left shorter than the timeline's shortest region (half a
// second) by that, or starting at or after the end, dropped. Without a first clip the regions
// stay as they are. Hand edits on the timeline keep their own limits.
std::vector<ZoomRegion> fitAutoZoomRegions(std::vector<ZoomRegion> regions, std::optional<double> movieEnd);

// What the window says after "Auto Zoom", in one sentence: that the first clip has no cursor
// track, why its track could not be read, that it held no click (no region), or how many
// regions were made.
std::string autoZoomNoTrackText();
std::string autoZoomFailureText(const std::exception& error, const std::filesystem::path& cursorFile);
std::string autoZoomResultText(std::size_t regionCount);

}  // namespace vistrel::views::editor

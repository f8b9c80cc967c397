#pragma once

// Builds a recording's Final Cut Pro timeline as a value of the Cutlane FCPXML model (version
// 1.11): the same timeline the application's own writer (FCPXMLGenerator) produces for the
// container-clip layout with the transform zoom, built a second time through the library so the
// self-test can compare the two documents. The screen movie sits on a container clip with two
// audio lanes, the optional cursor movie above it, the zoom adjustment clip whose transform
// follows the cursor, and the optional webcam picture in picture. No callout zoom, captions or
// background; the project's zoom regions are not consulted.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/editor/CursorMetadata.h"
#include "core/editor/OrvaneProject.h"
#include "core/support/Geometry.h"
#include "core/timeline/TimelineExportSettings.h"

// The model types are only named here: the whole model is many seconds of compiling for every file
// that includes this header (the application's entry point among them), and most only need the
// configuration. Files that use a built document include "cutlane/model/FCPXML.h".
namespace cutlane {
struct FCPXML;
struct KeyframeAnimation;
struct Param;
class Time;
struct Video;
}  // namespace cutlane

namespace vistrel {

class FCPXMLTimelineBuilder {
public:
    struct Configuration {
        std::string libraryName = "OrvaneVistrel Export";  // kept; written nowhere
        std::string eventName;                             // the event's name
        std::int64_t frameRate = 50;                       // frames per second; denominator of every time
        Size resolution{1920, 1080};                       // pixels
        std::int64_t audioSampleRate = 48000;              // Hz of the assets that carry audio
    };

    explicit FCPXMLTimelineBuilder(Configuration configuration);

    const Configuration& configuration() const { return configuration_; }
    // The number of the next "r" identifier: 1 for a new builder; each `build` continues from it.
    std::int64_t nextResourceId() const { return nextResourceId_; }

    // The timeline of a project. Screen bounds without a positive, finite width and height count as
    // absent (the zoom then stays centred). Throws cutlane::FCPXMLError (invalidValue) when a
    // length or a size cannot be turned into whole frames or pixels (not finite, beyond 64 bits)
    // and when the frame rate is not positive.
    cutlane::FCPXML build(const OrvaneProject& project, const std::filesystem::path& screenVideoURL,
                          const std::optional<std::filesystem::path>& webcamVideoURL,
                          const std::optional<std::filesystem::path>& cursorVideoURL,
                          const std::optional<CursorMetadata>& cursorMetadata,
                          const std::optional<Rect>& screenBounds, const TimelineExportSettings& settings);

    // The webcam picture-in-picture filter's four parameters for the settings' corner and size.
    static std::vector<cutlane::Param> buildPIPParams(const TimelineExportSettings& settings);

private:
    std::string nextId();
    // The exact time of whole frames: seconds × frame rate truncated towards zero, over the rate.
    cutlane::Time frameTime(double seconds) const;

    cutlane::Video buildZoomAdjustmentClip(const std::string& adjustmentEffectId,
                                           const cutlane::Time& duration,
                                           const std::optional<CursorMetadata>& cursorMetadata,
                                           const std::optional<Rect>& screenBounds,
                                           const TimelineExportSettings& settings) const;
    cutlane::KeyframeAnimation buildPositionKeyframes(double clipDuration, double mediaStartOffset,
                                                      const std::optional<CursorMetadata>& cursorMetadata,
                                                      const std::optional<Rect>& screenBounds,
                                                      double zoomLevel) const;
    cutlane::KeyframeAnimation buildScaleKeyframes(double clipDuration, double mediaStartOffset,
                                                   double zoomLevel) const;

    Configuration configuration_;
    std::int64_t nextResourceId_ = 1;
};

}  // namespace vistrel

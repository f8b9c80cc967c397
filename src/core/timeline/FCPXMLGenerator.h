#pragma once

// Writes the Final Cut Pro timeline (FCPXML 1.11) of one recording as an XML element tree of
// its own: the screen movie as the main clip, with the cursor layer, the webcam picture in
// picture, the automatic zoom adjustment clip, captions and a background connected to it.
// Media are referenced in place by absolute file URLs.
//
// Three callers use it the same way: the timeline export (ExportService), the basic FCPXML the
// capture engine leaves in every recording folder, and the FCPXML migration self-test. One
// instance writes one document at a time; `generateTimelineXML` may be called again for the
// next document (identifiers start at "r1" each time).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/editor/CursorMetadata.h"
#include "core/editor/OrvaneProject.h"
#include "core/editor/TranscriptCue.h"
#include "core/editor/ZoomRegion.h"
#include "core/support/Geometry.h"
#include "core/timeline/TimelineExportSettings.h"
#include "core/timeline/XmlElement.h"

namespace vistrel {

// How many audio tracks the movies carry. The recorder's screen movie holds the system
// audio and the second audio input, the webcam movie the microphone; callers that have
// probed the files pass what is really there, so that no clip refers to a missing source.
struct TimelineAudioTracks {
    std::int64_t screen = 2;
    std::int64_t webcam = 1;
};

class FCPXMLGenerator {
public:
    struct Configuration {
        std::string libraryName = "OrvaneVistrel Export";  // written nowhere
        std::string eventName;                             // the event's name
        std::int64_t frameRate = 50;                       // frames per second of the timeline
        Size resolution{1920, 1080};                       // pixels
        bool includeTransformKeyframes = true;             // read by nothing
        std::int64_t audioSampleRate = 48000;              // Hz
        // The screen movie's pixel size, where known. Final Cut fits a clip of another shape
        // than the sequence into its frame (scaled uniformly, centred, bars on two sides); the
        // zoom's position and the callout's origin point into the area it takes. None: the
        // recording bounds' shape, else the screen is taken to fill the frame.
        std::optional<Size> screenSize;
    };

    using AudioTracks = TimelineAudioTracks;

    // The webcam picture's edges as fractions of the frame (0 at the left and bottom edges).
    struct PiPCorners {
        double right = 0;
        double top = 0;
        double left = 0;
        double bottom = 0;
    };

    // The generator's error type. Each case has a fixed English description (`what()`).
    class ValidationError : public std::runtime_error {
    public:
        enum class Kind { missingElement, invalidAttribute, invalidTimecode, missingRecordingFile };
        static ValidationError missingElement(std::string_view text);
        static ValidationError invalidAttribute(std::string_view element, std::string_view attribute);
        static ValidationError invalidTimecode(std::string_view text);
        // "Recording incomplete — missing file: <name>"
        static ValidationError missingRecordingFile(std::string_view fileName);
        Kind kind() const { return kind_; }

    private:
        ValidationError(Kind kind, const std::string& description)
            : std::runtime_error(description), kind_(kind) {}
        Kind kind_;
    };

    explicit FCPXMLGenerator(Configuration configuration);

    const Configuration& configuration() const { return configuration_; }

    // The part of the frame the screen clip takes in Final Cut (pixels, origin at the bottom
    // left): the screen movie (else the recording bounds) fitted into the frame; the whole frame
    // for a screen of the frame's shape or of no known shape. The cursor layer is drawn there.
    Rect screenClipArea(const std::optional<Rect>& screenBounds) const;

    // The whole document's text (UTF-8, pretty printed, compact empty elements): the root
    // element holding `resources`, then `library`. Media paths must be absolute.
    std::string generateTimelineXML(const OrvaneProject& project, const std::filesystem::path& screenVideoURL,
                                    const std::optional<std::filesystem::path>& webcamVideoURL,
                                    const std::optional<std::filesystem::path>& cursorVideoURL,
                                    const std::optional<CursorMetadata>& cursorMetadata,
                                    const std::optional<Rect>& screenBounds,
                                    const TimelineExportSettings& settings,
                                    const std::vector<TranscriptCue>& captionCues,
                                    const AudioTracks& audioTracks = {});

    // The document's pieces, for callers that assemble it themselves (the capture engine):
    // root, then resources (this resets the identifiers to "r1"), then library, each appended
    // to the root, then `serializeDocument(root)`. Both take the same `audioTracks`.
    XmlElement createRootElement() const;  // <fcpxml version="1.11">
    XmlElement createTimelineResourcesElement(const OrvaneProject& project,
                                              const std::filesystem::path& screenVideoURL,
                                              const std::optional<std::filesystem::path>& webcamVideoURL,
                                              const std::optional<std::filesystem::path>& cursorVideoURL,
                                              const TimelineExportSettings& settings,
                                              const AudioTracks& audioTracks = {});
    XmlElement createTimelineLibraryElement(const OrvaneProject& project, bool hasWebcam, bool hasCursor,
                                            const std::optional<CursorMetadata>& cursorMetadata,
                                            const std::optional<Rect>& screenBounds,
                                            const TimelineExportSettings& settings,
                                            const std::vector<TranscriptCue>& captionCues,
                                            const AudioTracks& audioTracks = {}) const;
    static std::string serializeDocument(const XmlElement& root);

    // Time values: a whole number of frames over the frame rate's time base; 24, 30 and 60
    // frames per second are written as the NTSC rates (…/24000s, …/30000s, …/60000s).
    std::string frameDuration() const;
    std::string formatTime(double seconds) const;
    // Frames per second used to count caption frames (the NTSC rate for 24, 30 and 60).
    double framesPerSecondForCounting() const;

    // "r g b" with six decimals each; alpha is dropped. A colour without a usable sRGB form
    // (a non-finite component) gives "0 0 0".
    static std::string fcpColorValue(const CodableColor& color);
    // Pixel size of an image file from its header; none when the file is not a readable image
    // or either side is not positive.
    static std::optional<Size> imagePixelSize(const std::filesystem::path& url);
    // <param name=… key=… value=…/>
    static XmlElement calloutParam(std::string_view name, std::string_view key, std::string_view value);

    // Resources.
    XmlElement createMultiTrackAssetElement(std::string_view name, const std::filesystem::path& url,
                                            double duration, bool hasVideo, std::int64_t audioTrackCount);
    XmlElement createAssetElement(std::string_view name, const std::filesystem::path& url, double duration,
                                  bool hasVideo, bool hasAudio);
    std::vector<XmlElement> createBackgroundResources(const TimelineExportSettings& settings);

    // Timeline structure.
    XmlElement createTimelineCursorClip(std::string_view refId, std::string_view name, double duration,
                                        std::int64_t lane) const;
    XmlElement createTimelineWebcamClip(std::string_view refId, std::string_view pipEffectId,
                                        std::string_view name, double duration,
                                        const TimelineExportSettings& settings, std::int64_t lane) const;
    static PiPCorners pipCornerCoordinates(WebcamPosition position, double scale);

    // Zoom clips.
    XmlElement createUnifiedTransformZoomClip(const std::vector<ZoomRegion>& zoomRegions,
                                              std::string_view adjustmentEffectId, std::int64_t lane,
                                              const std::optional<CursorMetadata>& cursorMetadata,
                                              const std::optional<Rect>& screenBounds,
                                              const TimelineExportSettings& settings,
                                              double projectDuration) const;
    XmlElement createUnifiedCalloutClip(const std::vector<ZoomRegion>& zoomRegions,
                                        std::string_view adjustmentEffectId, std::string_view calloutEffectId,
                                        std::int64_t lane,
                                        const std::optional<CursorMetadata>& cursorMetadata,
                                        const std::optional<Rect>& screenBounds,
                                        const TimelineExportSettings& settings) const;
    static std::vector<ZoomRegion> trimmedRegionsForClip(const std::vector<ZoomRegion>& zoomRegions,
                                                         double clipStart, double clipDuration);
    XmlElement createTransformPositionKeyframes(double clipStart, double clipDuration,
                                                double mediaStartOffset,
                                                const std::optional<CursorMetadata>& cursorMetadata,
                                                const std::optional<Rect>& screenBounds, double zoomLevel,
                                                const std::vector<ZoomRegion>& regions) const;
    XmlElement createRegionDrivenPositionParam(double clipStart, double clipDuration, double mediaStartOffset,
                                               const std::optional<CursorMetadata>& cursorMetadata,
                                               const std::optional<Rect>& screenBounds,
                                               const std::vector<ZoomRegion>& regions) const;
    XmlElement createUnifiedCursorKeyframes(double clipStart, double clipDuration, double mediaStartOffset,
                                            const std::optional<CursorMetadata>& cursorMetadata,
                                            const std::optional<Rect>& screenBounds,
                                            const TimelineExportSettings& settings) const;

    // Captions and background.
    void appendCaptions(XmlElement& parent, const std::vector<TranscriptCue>& cues, double timelineDuration,
                        const TimelineExportSettings& settings) const;
    XmlElement createCaptionElement(std::string_view text, std::int64_t lane, std::int64_t offsetFrames,
                                    std::int64_t durationFrames, std::string_view role,
                                    std::string_view styleId) const;
    static std::int64_t nextFreeLane(const XmlElement& element);
    std::optional<XmlElement> createBackgroundClip(double duration,
                                                   const TimelineExportSettings& settings) const;

    // The sequence's audio rate text: 48000 → "48k", 44100 → "44.1k".
    static std::string audioRateText(std::int64_t sampleRate);

private:
    std::string nextId();

    Configuration configuration_;
    std::int64_t nextResourceId_ = 1;
    std::optional<std::string> backgroundRefId_;
};

}  // namespace vistrel

#pragma once

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/editor/CodableColor.h"
#include "core/editor/TranscriptCue.h"
#include "core/editor/ZoomRegion.h"
#include "core/media/MovieFacts.h"
#include "core/support/Geometry.h"
#include "core/timeline/TimelineExportSettings.h"

namespace vistrel {

namespace media {
class Image;
using ImageRef = std::shared_ptr<Image>;
}  // namespace media

// Writes the finished movie of a quick export: a picture every 1 / frameRate s from 0 to the base
// movie's end, each the base movie's picture shown then (media::FrameGrid) cropped to the zoom of
// that time, placed on a background, with the webcam inset and the caption of that time drawn
// over it, encoded as H.264 at that constant rate; the audio is copied packet for packet (never
// re-encoded).
//
// Pipeline (one render):
//   FrameReader thread ─[decoded BGRA, 6]─> FrameGrid ─> this thread (zoom, webcam, caption, audio copy)
//     ─[compose jobs, 1 per worker]─> compose workers (QPainter on premultiplied QImages)
//     ─[in order, at most workers + 2 frames in flight]─> this thread ─[pictures, 8]─> H.264 encoder thread
//     ─> muxer
// Every queue is bounded and a full queue makes its producer wait (nothing is dropped); a
// failure or cancellation aborts them all. Output pictures come from one pool, allocated once.
class QuickExportCompositor {
public:
    enum class FileType { mpeg4, quickTimeMovie };
    // The uniform type identifier of a file type ("public.mpeg-4", "com.apple.quicktime-movie").
    static std::string_view rawValue(FileType type);

    struct Configuration {
        Size outputSize;  // pixels; each side is rounded to the nearest even number
        // The movie's constant rate; 0/1: the one recording::exportFrameRate gives for the base
        // movie alone.
        media::Rational frameRate{0, 1};
        FileType fileType = FileType::mpeg4;
        int64_t videoBitRate = 0;  // H.264 average bit rate, bit/s
        std::vector<ZoomRegion> zoomRegions;
        BackgroundStyle backgroundStyle = BackgroundStyle::none;
        CodableColor backgroundColor;
        CodableColor backgroundGradientStartColor;  // bottom edge
        CodableColor backgroundGradientEndColor;    // top edge
        std::optional<std::filesystem::path> backgroundImageURL;
        double paddingScale = 1;  // share of the frame the recording takes on a background
        std::optional<std::filesystem::path> webcamURL;
        WebcamPosition webcamPosition = WebcamPosition::bottomRight;
        double webcamScale = 0;  // inset width ÷ output width
        bool webcamRoundCorners = false;
        std::vector<TranscriptCue> captionCues;
        // When set and the file exists, its audio replaces the base movie's.
        std::optional<std::filesystem::path> mixedAudioURL;
        // A movie whose audio tracks are copied as tracks of their own after the base movie's
        // when no mixed audio replaces them (the webcam microphone); its picture is not read.
        std::optional<std::filesystem::path> extraAudioURL;
    };

    class CompositorError : public std::runtime_error {
    public:
        enum class Kind { readerSetupFailed, writerSetupFailed, noVideoTrack };
        static CompositorError readerSetupFailed(std::optional<std::string> underlying);
        static CompositorError writerSetupFailed(std::optional<std::string> underlying);
        static CompositorError noVideoTrack();
        Kind kind() const { return kind_; }
        friend bool operator==(const CompositorError& a, const CompositorError& b) {
            return a.kind_ == b.kind_ && std::string_view(a.what()) == b.what();
        }

    private:
        CompositorError(Kind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
        Kind kind_;
    };

    // Scale (1 = none) and centre in fractions of the source (x from the left, y from the bottom).
    struct ZoomState {
        double scale = 1;
        Point center{0.5, 0.5};
    };

    // Fractions in 0…1 that never go back.
    using Progress = std::function<void(double)>;

    // Where the time of the last render went (the benchmark prints it).
    struct RenderStats {
        int64_t frames = 0;
        int composeThreads = 0;
        bool encoderPictures = false;  // composed on the decoded 4:2:0 pictures, not on BGRA
        double wallSeconds = 0;
        double waitingForDecoder = 0;  // this thread waiting for decoded pictures
        double composeBusy = 0;        // summed over the compose workers
        double waitingForCompose = 0;  // this thread waiting for the oldest frame in flight
        double waitingForEncoder = 0;  // this thread waiting for room in the encoder queue
        std::size_t decodeQueueHighWater = 0;
        std::size_t encodeQueueHighWater = 0;
    };

    explicit QuickExportCompositor(Configuration configuration);
    ~QuickExportCompositor();

    // Renders `baseVideo` into `to` (replacing what is there). Throws CompositorError,
    // media::MediaError where a movie cannot be probed, media::CancelledError. A movie that
    // cannot be read to its end fails the render; nothing is left under `to` then. A failure is
    // logged once, as one line with what it names (for a full disk: the file and the cause).
    void render(const std::filesystem::path& baseVideo, const std::filesystem::path& to,
                const Progress& progress = {}, std::stop_token cancel = {});

    const Configuration configuration;
    // Made at the start of every render for its even output size; null when there is none.
    QImage backgroundImage;
    RenderStats lastRenderStats() const { return stats_; }

    // Frame composition, one step at a time. Geometry is in pixels with the origin at the
    // bottom left, y upwards.
    static int evenSide(double side);
    ZoomState zoomState(double t) const;
    // The part of a source of ew × eh shown at `state`: never smaller than 2 × 2, inside the source.
    static Rect cropRect(const ZoomState& state, double ew, double eh);
    // Where the (cropped) recording goes in a W × H frame.
    Rect targetRect(int width, int height) const;
    bool hasBackground() const;
    Rect webcamRect(int width, int height, int webcamWidth, int webcamHeight) const;
    const TranscriptCue* captionCue(double t) const;
    std::optional<std::string> captionText(double t) const;
    static double captionFontSize(int height);
    // The caption box and its text, drawn once; `origin` receives where the picture's top-left
    // corner goes in the frame (top-left origin, whole pixels).
    static QImage drawCaption(const std::string& text, int width, int height, QPoint* origin);
    QImage makeBackgroundImage(int width, int height) const;
    // What is drawn over a frame: the webcam picture (already at about the inset's pixel size,
    // corners cut) stretched into `webcamRect`, then the caption picture.
    struct Overlays {
        const media::Image* webcam = nullptr;
        Rect webcamRect;
        const QImage* caption = nullptr;
        QPoint captionOrigin;
    };
    // One output frame from one source frame (both BGRA, premultiplied).
    void composeFrame(const media::Image& source, double t, const Overlays& overlays,
                      media::Image& output) const;
    // The same on yuv420p pictures, for a render without background and webcam (the zoomed region
    // scaled onto the whole picture, the caption laid over it). A frame without zoom or caption is
    // the source picture itself: `output` then becomes `source`, which is never drawn on (later
    // frames may show it again).
    void composeEncoderPicture(const media::ImageRef& source, double t, const QImage* caption,
                               QPoint captionOrigin, media::ImageRef& output) const;
    // Cuts the inset's rounded corners out of a webcam picture (in place).
    void roundWebcamCorners(media::Image& picture, const Rect& insetRect) const;

private:
    // The render; `failureLogged` is set once a failure has been logged on the way.
    void renderMovie(const std::filesystem::path& baseVideo, const std::filesystem::path& to,
                     const Progress& progress, std::stop_token cancel, bool& failureLogged);

    RenderStats stats_;
};

template <>
struct EnumTextTable<QuickExportCompositor::FileType> {
    static constexpr std::array<std::pair<QuickExportCompositor::FileType, std::string_view>, 2> rows = {{
        {QuickExportCompositor::FileType::mpeg4, "public.mpeg-4"},
        {QuickExportCompositor::FileType::quickTimeMovie, "com.apple.quicktime-movie"},
    }};
};

}  // namespace vistrel

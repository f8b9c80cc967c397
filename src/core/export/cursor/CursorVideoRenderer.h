#pragma once

#include <QColor>
#include <QRect>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "core/editor/CursorMetadata.h"
#include "core/editor/CursorSmoothingLevel.h"
#include "core/media/MovieFacts.h"
#include "core/recording/KeyboardEvents.h"
#include "core/support/Geometry.h"
#include "core/timeline/TimelineExportSettings.h"

class QPainter;

namespace vistrel {

namespace media {
class MovieWriter;
class PartialFile;
}  // namespace media

// Turns a recorded cursor track into video: the cursor alone on a transparent background
// (`render`, ProRes 4444 with alpha) or drawn over every frame of the screen movie
// (`renderComposite`, H.264 with the audio copied). One renderer serves one export.
// The application's screens in global points with the origin at the primary display's bottom
// left, y upwards; empty without a GUI application.
std::vector<Rect> applicationScreenFrames();

class CursorVideoRenderer {
public:
    struct Configuration {
        int frameRate = 50;                // frames per second of the cursor layer
        Size resolution{1920, 1080};       // pixel size of the cursor layer
        std::optional<Rect> screenBounds;  // screen points shown (bottom-left origin); none = infer
        // The part of the picture the recorded screen takes (pixels, origin at the bottom left):
        // the timeline fits a screen of another shape into its frame with bars on two sides, and
        // the cursor layer maps the bounds onto that area. None: the whole picture.
        std::optional<Rect> screenArea;
        double cursorScale = 1.5;
        // The recorded desktop's interface scale (recording_info.json): the pointer was that
        // many times its 1× size on screen, so the sprite is drawn at cursorScale × displayScale.
        double displayScale = 1;
        CursorSmoothingLevel smoothingLevel = CursorSmoothingLevel::cinematic;
        bool showClickHighlight = true;
        double clickHighlightRadius = 30;                                   // pixels
        QColor clickHighlightColor = QColor::fromRgbF(1.0, 0.8, 0.0, 0.4);  // yellow at alpha 0.4
        bool enableCursorSway = false;
        bool showKeyboardShortcuts = true;
        // The burnt-in movie's constant rate (renderComposite); 0/1: the one
        // recording::exportFrameRate gives for the source alone.
        media::Rational compositeFrameRate{0, 1};
    };

    class CursorRenderError : public std::runtime_error {
    public:
        enum class Kind { writingFailed, writerSetupFailed, metadataNotFound };
        CursorRenderError(Kind kind, std::string underlying = {});
        Kind kind() const { return kind_; }
        const std::string& underlying() const { return underlying_; }

    private:
        Kind kind_;
        std::string underlying_;
    };

    // Fractions in 0…1 that never go back.
    using Progress = std::function<void(double)>;

    CursorVideoRenderer();
    explicit CursorVideoRenderer(Configuration configuration);

    // The cursor's look as the export options set it (scale, smoothing, click highlight, sway);
    // the rest keeps its defaults.
    static Configuration configurationFor(const TimelineExportSettings& settings);

    // The cursor layer: floor(duration × frameRate) frames at i / frameRate s, written as a
    // QuickTime movie (ProRes 4444, yuva444p10le, ap4h, BT.709). Throws CursorRenderError,
    // std::invalid_argument (frame rate or duration unusable), media::CancelledError. Nothing is
    // left under `to` unless the movie is complete.
    void render(const CursorMetadata& metadata, double duration, const std::filesystem::path& to,
                const Progress& progress = {}, std::stop_token cancel = {});

    // The cursor burnt into a copy of `sourceVideo`: same size (padded to even), a picture every
    // 1 / compositeFrameRate s from 0 to the source's end, each the source picture shown then
    // (media::FrameGrid) with the cursor of that time, H.264 High at 50 Mbit/s, audio packets
    // copied unchanged. A damaged source is an error (media::MediaError) and leaves no output.
    void renderComposite(const CursorMetadata& metadata, const std::filesystem::path& sourceVideo,
                         const std::filesystem::path& to, const Progress& progress = {},
                         std::stop_token cancel = {});
    // The same, written in place into `into`, a temporary file the caller made and holds (the
    // quick export's); after a failure what was written stays there for the caller to remove.
    void renderComposite(const CursorMetadata& metadata, const std::filesystem::path& sourceVideo,
                         const media::PartialFile& into, const Progress& progress = {},
                         std::stop_token cancel = {});

    // The screens (frames in global points, bottom-left origin) used to infer the bounds; by
    // default those of the running application.
    void setScreens(std::vector<Rect> screens) { screens_ = std::move(screens); }

    // Steps, public so that they can be checked one by one.
    Rect inferScreenBounds(const CursorMetadata& metadata);
    void loadKeyboardEvents(const std::filesystem::path& near);
    std::vector<CursorMetadata::CursorFrame> displayTrack(const CursorMetadata& metadata) const;

    // Frame drawing. Points are in the frame's pixel space with the origin at the bottom left
    // (y up), as the cursor track's coordinates; `frameHeight` turns them into image rows.
    // The drawing functions return the area they may have touched (image pixels, rows downwards).
    std::optional<double> rippleProgress(double t, bool isClicking);
    QRectF drawClickHighlight(QPainter& painter, double x, double y, double progress, int frameHeight) const;
    std::optional<std::pair<std::string, double>> keyboardBadgeState(double t);
    QRectF drawKeyboardBadge(QPainter& painter, const std::string& combo, double x, double y, double progress,
                             int frameHeight) const;

    // What one composed frame shows; equal descriptions mean equal pictures.
    struct FrameLook {
        bool cursor = false;
        int64_t x = 0, y = 0;  // 1/64 pixel
        int type = 0;
        int64_t sway = 0;
        int64_t ripple = -1;
        std::string badge;
        int64_t badgeAlpha = 0;
        friend bool operator==(const FrameLook&, const FrameLook&) = default;
    };
    // Draws the cursor of `state` at time t into a W × H picture (highlight, sprite, badge), the
    // screen bounds mapped onto the screen area (the whole picture without one). A cursor outside
    // the screen bounds is drawn on the nearest edge of that area, without a ring for a press
    // there.
    // `drawn`, when given, receives the pixels the drawing may have touched (within the picture).
    FrameLook composeFrame(QPainter& painter, int width, int height, double t,
                           const CursorMetadata::State& state, QRect* drawn = nullptr);

    Configuration configuration;

    // Renderer state between frames.
    std::optional<double> activeClickStartTime;
    bool wasClicking = false;
    // The running ripple's press lay outside the screen bounds (on another monitor): the movie
    // does not show where it happened, so no ring is drawn for it.
    bool activeClickOutside = false;
    static constexpr double clickRippleDuration = 0.45;
    std::vector<KeyboardShortcutEvent> keyboardEvents;  // from keyboard_events.json
    std::size_t nextKeyboardEventIndex = 0;
    std::optional<std::string> activeShortcutCombo;
    std::optional<double> activeShortcutStartTime;
    static constexpr double keyboardBadgeDuration = 1.4;

private:
    using WriterMaker = std::function<std::unique_ptr<media::MovieWriter>()>;
    void renderCompositeInto(const CursorMetadata& metadata, const std::filesystem::path& sourceVideo,
                             const std::filesystem::path& to, const WriterMaker& makeWriter,
                             const Progress& progress, std::stop_token cancel);
    CursorMetadata prepareTrack(const CursorMetadata& metadata, const std::filesystem::path& output,
                                bool diagnostics);
    std::vector<Rect> screens() const;
    // The size in pixels the screen bounds are drawn at: the screen area's, else the picture's.
    Size screenPixelSize() const;

    std::optional<std::vector<Rect>> screens_;
};

}  // namespace vistrel

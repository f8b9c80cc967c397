#pragma once

// The editor timeline's geometry and gestures as plain functions: the mapping between time and
// horizontal position, the ruler's ticks and labels, the lanes' vertical layout, the zoom-region
// bars and handles, and the drag formulas. Positions are in content coordinates: x = 0 is the
// left edge of the (possibly scrolled) content, y = 0 the top of the lanes below the ruler.

#include <optional>
#include <string>
#include <vector>

#include "core/editor/ZoomRegion.h"
#include "core/support/Geometry.h"
#include "core/support/Uuid.h"

namespace vistrel::views::timeline {

inline constexpr double headerColumnWidth = 90;  // label column at the left; time starts here
inline constexpr double pointsPerSecond = 50;    // at zoom level 1
inline constexpr double clipInset = 94;          // clips of the lanes begin here
inline constexpr double laneGap = 4;
inline constexpr double trackHeight = 36;       // screen and webcam lanes
inline constexpr double zoomTrackHeight = 40;   // zoom-region lane
inline constexpr double audioTrackHeight = 32;  // each audio lane
inline constexpr double headerHeight = 24;      // each header band
inline constexpr double rulerHeight = 24;
inline constexpr double minimumBarWidth = 20;
inline constexpr double minimumDragDistance = 10;   // a press becomes a drag after this many points
inline constexpr double minimumRegionLength = 0.5;  // seconds kept against the edge not dragged
inline constexpr int maximumWaveformBars = 500;

// The mapping for one layout: the shown duration and the content width.
struct Scale {
    double duration = 0;
    double contentWidth = 0;

    // 90 + (w − 90) × t ÷ duration; 90 for every t when the duration or the time span is empty.
    double x(double t) const;
    // The inverse; 0 for every x under the same condition. Neither clamps.
    double t(double x) const;
    bool isEmpty() const { return !(duration > 0) || !(contentWidth - headerColumnWidth > 0); }
};

// max(available width, duration × 50 × zoom level).
double contentWidth(double availableWidth, double duration, double zoomLevel);

struct TimeMarker {
    double time;
    double x;
    bool isMajor;  // every 5 seconds: tall and labelled
};
// One marker per second up to 60 seconds of duration, one per 5 seconds beyond; none for a
// negative duration, the single marker at 0 for a duration of 0.
std::vector<TimeMarker> timeMarkers(const Scale& scale);
// "%ds" below a minute, "%d:%02d" from a minute on (the seconds truncated; no hour field).
std::string formatRulerTime(double time);

// Vertical layout of the lanes below the ruler (i counts audio tracks from 0): zoom 0 … 40,
// screen 44 … 80, webcam 84 … 120, audio i from 124 + 36 i, 32 tall; each header band covers
// its lane's span, with the label in the 90-point column beside it.
struct Band {
    double top;
    double height;
};
Band zoomHeaderBand();
Band zoomLane();
Band screenHeaderBand();
Band screenLane();
Band webcamHeaderBand();
Band webcamLane();
Band audioHeaderBand(int i);
Band audioLane(int i);
// Grey level of audio band i: max(0.07 − 0.01 i, 0.04).
double audioBandGrey(int i);

// Width of the screen and webcam clips (x(duration) − 90, or 0 for an empty mapping).
double videoClipWidth(const Scale& scale);
// Width of an audio clip before its 20-point minimum, and its waveform bar count.
double audioClipWidth(const Scale& scale);
int waveformBarCount(double clipWidth);

// One zoom-region bar, in lane coordinates (x from the zoom lane's leading edge at x = 90).
// Both ends are kept within the lane, and a bar of the least width is kept inside its end, so
// every region has a bar to click whatever times it holds.
struct BarGeometry {
    double start;  // s = x(startTime) − 90
    double end;    // e = x(endTime) − 90
    double width;  // max(e − s, 20)
    double height = zoomTrackHeight - 8;
    double top = 4;
    // The handles, 4 points wide and 28 tall, inside the bar's two ends.
    double startHandleLeft() const { return start + 2; }
    double endHandleLeft() const { return start + width - 6; }
};
BarGeometry barGeometry(const Scale& scale, const ZoomRegion& region);

struct Rgb {
    double red, green, blue;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
// Colour of a bar from its zoom level: ≥ 2 deep blue, ≥ 1.5 mid blue, below that light blue.
Rgb barColor(double zoomLevel);
// "%.1fx".
std::string zoomLevelLabel(double zoomLevel);
// The colour of a clip's name: its lane colour lifted 60 % towards white, so the name stands
// out from the lane's own fill (blue on blue, orange on an orange waveform could not be read).
Rgb laneLabelColor(const Rgb& laneColor);
// Left edge of a ruler label centred on its tick, kept within the content (0 … w): the last
// label, at the content's very end, is drawn against the edge instead of being cut by it.
double rulerLabelLeft(double markerX, double labelWidth, double contentWidth);

// What a press in the zoom lane hit, topmost bar first (later regions are drawn on top).
struct ZoomLaneHit {
    enum class Part { bar, startHandle, endHandle };
    Uuid id;
    Part part;
};
// `laneX`, `laneY` in lane coordinates (x from 90, y from the lane's top).
std::optional<ZoomLaneHit> hitZoomLane(const Scale& scale, const std::vector<ZoomRegion>& regions,
                                       double laneX, double laneY);

// Drags, computed from the region as it stood at the press and the pointer's travel dx since
// the press (content points). Each returns the region's new start and end.
struct Span {
    double start;
    double end;
};
// Start edge: max(min(end − 0.5, t(s + 90 + dx)), 0); the end stays. s and e are the edges as
// drawn (kept within the lane).
Span resizeStart(const Scale& scale, Span atPress, double dx);
// End edge: min(max(t(e + 90 + dx), start + 0.5), duration); the start stays.
Span resizeEnd(const Scale& scale, Span atPress, double dx);
// Move: the length kept, the start max(min(start + Δt, duration − length), 0).
Span moveRegion(const Scale& scale, Span atPress, double dx);
// Playhead: max(min(t(pointer x), duration), 0).
double playheadTime(const Scale& scale, double pointerX);
// The playhead's x: x(currentTime).
double playheadX(const Scale& scale, double currentTime);

}  // namespace vistrel::views::timeline

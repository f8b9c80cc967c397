#include "views/editor/TimelineGeometry.h"

#include "views/components/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vistrel::views::timeline {

double Scale::x(double time) const {
    if (isEmpty()) return headerColumnWidth;
    return headerColumnWidth + (contentWidth - headerColumnWidth) * time / duration;
}

double Scale::t(double xPosition) const {
    if (isEmpty()) return 0;
    return duration * (xPosition - headerColumnWidth) / (contentWidth - headerColumnWidth);
}

double contentWidth(double availableWidth, double duration, double zoomLevel) {
    return std::max(availableWidth, duration * pointsPerSecond * zoomLevel);
}

std::vector<TimeMarker> timeMarkers(const Scale& scale) {
    std::vector<TimeMarker> markers;
    if (!std::isfinite(scale.duration)) return markers;
    const double step = scale.duration > 60 ? 5 : 1;
    // Whole steps counted, so a long duration does not gather rounding from repeated additions.
    for (long i = 0;; ++i) {
        const double t = static_cast<double>(i) * step;
        if (!(t <= scale.duration)) break;
        markers.push_back({t, scale.x(t), std::fmod(t, 5.0) == 0});
    }
    return markers;
}

std::string formatRulerTime(double time) {
    const long s = std::isfinite(time) ? static_cast<long>(time) : 0;
    char text[32];
    if (s < 60)
        std::snprintf(text, sizeof text, "%lds", s);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

// The lanes stack from the top with a gap between each two; every header band spans its own
// lane's height, so each label stands beside the lane it names.
Band zoomLane() { return {0, zoomTrackHeight}; }
Band screenLane() { return {zoomTrackHeight + laneGap, trackHeight}; }
Band webcamLane() { return {zoomTrackHeight + trackHeight + 2 * laneGap, trackHeight}; }
Band audioLane(int i) {
    return {zoomTrackHeight + 2 * trackHeight + 3 * laneGap + i * (audioTrackHeight + laneGap),
            audioTrackHeight};
}
Band zoomHeaderBand() { return zoomLane(); }
Band screenHeaderBand() { return screenLane(); }
Band webcamHeaderBand() { return webcamLane(); }
Band audioHeaderBand(int i) { return audioLane(i); }
double audioBandGrey(int i) { return std::max(0.07 - 0.01 * i, 0.04); }

double videoClipWidth(const Scale& scale) {
    return scale.isEmpty() ? 0 : scale.x(scale.duration) - headerColumnWidth;
}

double audioClipWidth(const Scale& scale) {
    if (scale.duration > 0) return std::max(0.0, scale.x(scale.duration) - headerColumnWidth);
    return scale.contentWidth - clipInset;
}

int waveformBarCount(double clipWidth) {
    const double n = std::floor(clipWidth * 0.25);
    if (!(n > 0)) return 0;
    return static_cast<int>(std::min<double>(n, maximumWaveformBars));
}

namespace {

// A lane offset of a time, kept within the lane (0 … w − 90): a time before 0 or past the end,
// however far (a hand-made file may hold 1e308 seconds), lands on the lane's edge.
double laneOffset(const Scale& scale, double time) {
    if (scale.isEmpty()) return 0;
    const double offset = scale.x(time) - headerColumnWidth;
    if (std::isnan(offset)) return 0;
    return std::clamp(offset, 0.0, scale.contentWidth - headerColumnWidth);
}

}  // namespace

BarGeometry barGeometry(const Scale& scale, const ZoomRegion& region) {
    BarGeometry bar{};
    bar.start = laneOffset(scale, region.startTime);
    bar.end = laneOffset(scale, region.endTime);
    // A bar of its least width that would run past the lane's end is drawn against it.
    const double laneWidth = scale.isEmpty() ? 0 : scale.contentWidth - headerColumnWidth;
    if (laneWidth >= minimumBarWidth) bar.start = std::min(bar.start, laneWidth - minimumBarWidth);
    bar.width = std::max(bar.end - bar.start, minimumBarWidth);
    return bar;
}

Rgb barColor(double zoomLevel) {
    if (zoomLevel >= 2.0) return {0.3, 0.5, 1.0};
    if (zoomLevel >= 1.5) return {0.4, 0.6, 0.95};
    return {0.5, 0.7, 0.9};
}

std::string zoomLevelLabel(double zoomLevel) { return formatDouble("%.1fx", zoomLevel); }

Rgb laneLabelColor(const Rgb& c) {
    return {c.red + (1 - c.red) * 0.6, c.green + (1 - c.green) * 0.6, c.blue + (1 - c.blue) * 0.6};
}

double rulerLabelLeft(double markerX, double labelWidth, double contentWidth) {
    return std::clamp(markerX - labelWidth / 2, 0.0, std::max(0.0, contentWidth - labelWidth - 1));
}

std::optional<ZoomLaneHit> hitZoomLane(const Scale& scale, const std::vector<ZoomRegion>& regions,
                                       double laneX, double laneY) {
    for (auto region = regions.rbegin(); region != regions.rend(); ++region) {
        const BarGeometry bar = barGeometry(scale, *region);
        if (laneY < bar.top || laneY > bar.top + bar.height) continue;
        if (laneX < bar.start || laneX > bar.start + bar.width) continue;
        // The handles are 4 points wide; their hit area reaches 2 points beyond each side.
        if (laneX <= bar.startHandleLeft() + 6)
            return ZoomLaneHit{region->id, ZoomLaneHit::Part::startHandle};
        if (laneX >= bar.endHandleLeft() - 2) return ZoomLaneHit{region->id, ZoomLaneHit::Part::endHandle};
        return ZoomLaneHit{region->id, ZoomLaneHit::Part::bar};
    }
    return std::nullopt;
}

Span resizeStart(const Scale& scale, Span atPress, double dx) {
    // The edge as drawn: a start outside the lane is dragged from the lane's edge.
    const double s = laneOffset(scale, atPress.start);
    const double t = scale.t(s + headerColumnWidth + dx);
    return {std::max(std::min(atPress.end - minimumRegionLength, t), 0.0), atPress.end};
}

Span resizeEnd(const Scale& scale, Span atPress, double dx) {
    const double e = laneOffset(scale, atPress.end);
    const double t = scale.t(e + headerColumnWidth + dx);
    return {atPress.start, std::min(std::max(t, atPress.start + minimumRegionLength), scale.duration)};
}

Span moveRegion(const Scale& scale, Span atPress, double dx) {
    const double delta = scale.t(dx + headerColumnWidth) - scale.t(headerColumnWidth);
    const double length = atPress.end - atPress.start;
    const double start = std::max(std::min(atPress.start + delta, scale.duration - length), 0.0);
    return {start, start + length};
}

double playheadTime(const Scale& scale, double pointerX) {
    return std::max(std::min(scale.t(pointerX), scale.duration), 0.0);
}

double playheadX(const Scale& scale, double currentTime) { return scale.x(currentTime); }

}  // namespace vistrel::views::timeline

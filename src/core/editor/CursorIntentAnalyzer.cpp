#include "core/editor/CursorIntentAnalyzer.h"

#include <algorithm>
#include <cmath>

#include "core/editor/CursorFrameIndex.h"

namespace vistrel {
namespace {

using Frame = CursorMetadata::CursorFrame;
using MeaningfulPoint = CursorIntentAnalyzer::MeaningfulPoint;
using Reason = MeaningfulPoint::Reason;

MeaningfulPoint pointFrom(const Frame& frame, Reason reason, bool isClicking) {
    return {frame.timestamp, frame.position, frame.type, reason, isClicking};
}

void sortByTime(std::vector<MeaningfulPoint>& points) {
    std::stable_sort(points.begin(), points.end(), [](const MeaningfulPoint& a, const MeaningfulPoint& b) {
        return a.timestamp < b.timestamp;
    });
}

// Ease-out cubic into a click, ease-in-out cubic into anything else.
double ease(double u, bool intoClick) {
    if (intoClick) {
        const double rest = 1 - u;
        return 1 - rest * rest * rest;
    }
    if (u < 0.5) return 4 * u * u * u;
    const double rest = 2 - 2 * u;
    return 1 - rest * rest * rest / 2;
}

}  // namespace

std::vector<Frame> CursorIntentAnalyzer::analyze(const std::vector<Frame>& frames) const {
    if (frames.size() < 3) return frames;
    const std::vector<MeaningfulPoint> points = findMeaningfulPoints(frames);
    if (points.size() < 2) return frames;
    return generateSmoothPath(points, frames);
}

std::vector<MeaningfulPoint> CursorIntentAnalyzer::findMeaningfulPoints(
    const std::vector<Frame>& frames) const {
    std::vector<MeaningfulPoint> points;
    if (frames.empty()) return points;

    points.push_back(pointFrom(frames.front(), Reason::start, frames.front().isClicking));
    bool wasClicking = false;
    for (const Frame& frame : frames) {
        if (frame.isClicking && !wasClicking) points.push_back(pointFrom(frame, Reason::click, true));
        wasClicking = frame.isClicking;
    }

    points = addSettlingPoints(std::move(points), frames);

    // The last point appended (rests come after the clicks), not the latest in time.
    const Frame& last = frames.back();
    if (points.back().timestamp < last.timestamp - 0.1)
        points.push_back(pointFrom(last, Reason::end, last.isClicking));

    sortByTime(points);
    return points;
}

std::vector<MeaningfulPoint> CursorIntentAnalyzer::addSettlingPoints(std::vector<MeaningfulPoint> points,
                                                                     const std::vector<Frame>& frames) const {
    if (points.empty() || frames.empty()) return points;
    std::vector<MeaningfulPoint> sorted = points;
    sortByTime(sorted);

    const CursorFrameIndex index(frames);
    std::vector<Frame> scratch;
    const auto searchGap = [&](double from, double to) {
        if (!(to - from > 0.5)) return;
        const std::span<const Frame> between = index.between(from, to, scratch);
        for (const MeaningfulPoint& rest : findSettlingInFrames(between)) points.push_back(rest);
    };
    for (size_t i = 0; i + 1 < sorted.size(); ++i) searchGap(sorted[i].timestamp, sorted[i + 1].timestamp);
    // The stretch after the last press (or after the start, without presses) up to the last
    // frame holds rests too: without them the path would glide from that point straight to the
    // end, however long the pointer stayed in one place meanwhile.
    searchGap(sorted.back().timestamp, frames.back().timestamp);
    return points;
}

std::vector<MeaningfulPoint> CursorIntentAnalyzer::findSettlingInFrames(std::span<const Frame> frames) const {
    std::vector<MeaningfulPoint> rests;
    const size_t m = frames.size();
    if (m < 11) return rests;

    const double radius = configuration.settlingDistanceThreshold;
    const double minimumDuration = configuration.settlingTimeThreshold;
    size_t anchor = 0;
    for (size_t j = 1; j < m; ++j) {
        const double dx = frames[j].position.x - frames[anchor].position.x;
        const double dy = frames[j].position.y - frames[anchor].position.y;
        if (std::sqrt(dx * dx + dy * dy) <= radius) continue;
        // The rest lasts from its anchor to the first frame outside the radius.
        if (frames[j].timestamp - frames[anchor].timestamp >= minimumDuration) {
            rests.push_back(pointFrom(frames[anchor + (j - anchor) / 2], Reason::settling, false));
        }
        anchor = j;
    }
    if (m - 1 > anchor && frames[m - 1].timestamp - frames[anchor].timestamp >= minimumDuration) {
        rests.push_back(pointFrom(frames[anchor + (m - 1 - anchor) / 2], Reason::settling, false));
    }
    return rests;
}

std::vector<Frame> CursorIntentAnalyzer::generateSmoothPath(const std::vector<MeaningfulPoint>& points,
                                                            const std::vector<Frame>& originalFrames) const {
    const size_t c = points.size();
    const double rate = configuration.outputFrameRate;
    // A rate that is not positive would never finish a segment.
    if (c < 2 || !(rate > 0) || !std::isfinite(rate)) return originalFrames;

    const double h = 1 / rate;
    const double tension = configuration.curveTension;
    std::vector<Frame> path;
    const double span = points.back().timestamp - points.front().timestamp;
    // Capped like the smoother's: the count only sizes the first allocation.
    if (span > 0 && std::isfinite(span))
        path.reserve(static_cast<size_t>(std::min(span * rate, 1e7)) + c + 1);

    for (size_t i = 0; i + 1 < c; ++i) {
        const MeaningfulPoint& startPoint = points[i];
        const MeaningfulPoint& endPoint = points[i + 1];
        const Point p1 = startPoint.position;
        const Point p2 = endPoint.position;
        const Point p0 = i == 0 ? p1 : points[i - 1].position;
        const Point p3 = i + 2 < c ? points[i + 2].position : p2;
        const double t1 = startPoint.timestamp;
        const double length = endPoint.timestamp - t1;
        if (!(length > 0) || !std::isfinite(length)) continue;
        const bool intoClick = endPoint.reason == Reason::click;

        for (double s = 0; s < length; s += h) {
            const double u = s / length;
            const double u2 = u * u;
            const double u3 = u2 * u;
            const double eased = ease(u, intoClick);
            // 0.7 · ((1 − τ) · line + τ · Catmull-Rom) + 0.3 · eased line, each taken relative
            // to P1 so that a segment starts exactly on its point.
            auto axis = [&](double a0, double a1, double a2, double a3) {
                const double delta = a2 - a1;
                const double catmullRom = 0.5 * ((a2 - a0) * u + (2 * a0 - 5 * a1 + 4 * a2 - a3) * u2 +
                                                 (3 * a1 - a0 - 3 * a2 + a3) * u3);
                return a1 + 0.7 * ((1 - tension) * delta * u + tension * catmullRom) + 0.3 * delta * eased;
            };
            Frame frame;
            frame.timestamp = t1 + s;
            frame.position = Point{axis(p0.x, p1.x, p2.x, p3.x), axis(p0.y, p1.y, p2.y, p3.y)};
            frame.type = originalFrames.empty()
                             ? startPoint.type
                             : originalFrames[firstFrameNotBefore(originalFrames, frame.timestamp)].type;
            frame.isClicking = startPoint.isClicking;
            path.push_back(frame);
        }
    }

    const MeaningfulPoint& last = points.back();
    Frame final;
    final.timestamp = last.timestamp;
    final.position = last.position;
    final.type = last.type;
    final.isClicking = last.isClicking;
    path.push_back(final);
    return path;
}

}  // namespace vistrel

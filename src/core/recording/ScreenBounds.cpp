#include "core/recording/ScreenBounds.h"

#include <algorithm>
#include <cmath>

namespace vistrel::recording {

namespace {

bool contains(const Rect& r, const Point& p) {
    return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y &&
           p.y < r.origin.y + r.size.height;
}

}  // namespace

ScreenBoundsGuess guessScreenBounds(const CursorMetadata& track, const std::vector<Rect>& screens,
                                    Size videoResolution, ScreenBoundsOptions options) {
    using Source = ScreenBoundsGuess::Source;
    if (track.frames.empty()) return {{{0, 0}, videoResolution}, Source::videoSize, {}};
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    for (const auto& f : track.frames) {
        minX = std::min(minX, f.position.x);
        maxX = std::max(maxX, f.position.x);
        minY = std::min(minY, f.position.y);
        maxY = std::max(maxY, f.position.y);
    }
    const Rect box{{minX, minY}, {maxX - minX, maxY - minY}};
    for (const Rect& s : screens) {
        if (minX >= s.origin.x - 50 && maxX <= s.origin.x + s.size.width + 50 && minY >= s.origin.y - 50 &&
            maxY <= s.origin.y + s.size.height + 50)
            return {s, Source::fittingScreen, box};
    }
    if (options.preferBusiestScreen) {
        std::size_t bestCount = 0;
        const Rect* best = nullptr;
        for (const Rect& s : screens) {
            std::size_t count = 0;
            for (const auto& frame : track.frames) count += contains(s, frame.position);
            if (count > bestCount) bestCount = count, best = &s;
        }
        if (best) return {*best, Source::busiestScreen, box, bestCount};
    }
    double w = 1.1 * (maxX - minX), h = 1.1 * (maxY - minY);
    const double aspect = videoResolution.width / videoResolution.height;
    if (w <= 0 && h <= 0) {
        // Every position at one point: a box of the movie's own size around it, so the mapping
        // never divides by zero.
        w = videoResolution.width;
        h = videoResolution.height;
    } else if (aspect < w / h) {
        h = w / aspect;
    } else {
        w = h * aspect;
    }
    return {{{(minX + maxX) / 2 - w / 2, (minY + maxY) / 2 - h / 2}, {w, h}}, Source::estimate, box};
}

}  // namespace vistrel::recording

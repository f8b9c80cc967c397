#include "core/editor/InteractionClassifier.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <stdexcept>
#include <string>

namespace vistrel {
namespace {

using Frame = CursorMetadata::CursorFrame;

// Two clicks closer than this (points) can form a double click.
constexpr double kDoubleClickDistance = 20;
// Fewer samples than this after a click say nothing about what followed it.
constexpr size_t kMinimumLookAheadSamples = 4;

}  // namespace

InteractionType InteractionClassifier::classify(size_t clickIndex,
                                                const std::vector<CursorMetadata::ClickEvent>& clicks,
                                                const std::vector<Frame>& frames) const {
    return classify(clickIndex, clicks, CursorFrameIndex(frames));
}

InteractionType InteractionClassifier::classify(size_t clickIndex,
                                                const std::vector<CursorMetadata::ClickEvent>& clicks,
                                                const CursorFrameIndex& frames) const {
    if (clickIndex >= clicks.size()) {
        throw std::out_of_range("Click index " + std::to_string(clickIndex) + " is outside the " +
                                std::to_string(clicks.size()) + " clicks of the track.");
    }
    const CursorMetadata::ClickEvent& click = clicks[clickIndex];
    const double t = click.timestamp;
    const Point p = click.position;

    if (clickIndex + 1 < clicks.size()) {
        const CursorMetadata::ClickEvent& next = clicks[clickIndex + 1];
        const double distance = std::hypot(next.position.x - p.x, next.position.y - p.y);
        if (next.timestamp - t < doubleClickInterval && distance < kDoubleClickDistance) {
            return InteractionType::doubleClick;
        }
    }

    std::vector<Frame> scratch;
    const std::span<const Frame> window = frames.between(t, t + lookAheadWindow, scratch);
    if (window.size() < kMinimumLookAheadSamples) return InteractionType::simpleClick;
    if (std::any_of(window.begin(), window.end(),
                    [](const Frame& f) { return f.type == CursorType::iBeam; })) {
        return InteractionType::textFieldFocus;
    }

    const Point q = window.back().position;
    const double dx = std::fabs(q.x - p.x);
    const double dy = std::fabs(q.y - p.y);
    if (!(std::sqrt(dx * dx + dy * dy) > movementThreshold)) return InteractionType::simpleClick;

    const double ratio = dy > 1 ? dx / dy : dx;
    if (ratio > directionRatio) return InteractionType::textSelection;
    if (ratio < 1 / directionRatio) return InteractionType::dropdownBrowse;
    return InteractionType::simpleClick;
}

}  // namespace vistrel

#pragma once

// Clip kinds that carry the retiming pair of children: an optional "conform-rate" and an optional
// "timeMap" (asset, audio and video clips, clips, multicam, reference and synchronised clips).

#include <concepts>
#include <optional>

namespace cutlane {

struct ConformRate;
struct TimeMap;

template <class T>
concept TimingParams = requires(T& element) {
    { element.conformRate } -> std::same_as<std::optional<ConformRate>&>;
    { element.timeMap } -> std::same_as<std::optional<TimeMap>&>;
};

}  // namespace cutlane

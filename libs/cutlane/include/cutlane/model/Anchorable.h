#pragma once

// Story elements that can be placed in a lane at an offset of their parent: asset, audio, video, title,
// caption, live-drawing and reference clips, clips, multicam and synchronised clips, auditions and
// secondary storylines. `lane` and `offset` are the element's own "lane" and "offset" attributes, so
// reading or writing them through the concept is reading or writing the element's attributes (an empty
// optional leaves the attribute out of the written element). Gaps and transitions are not anchorable.

#include <concepts>
#include <cstdint>
#include <optional>

namespace cutlane {

class Time;

template <class T>
concept Anchorable = requires(T& element) {
    { element.lane } -> std::same_as<std::optional<std::int64_t>&>;
    { element.offset } -> std::same_as<std::optional<Time>&>;
};

}  // namespace cutlane

#pragma once

// The element kinds an audition's candidates may be. Live drawings exist from FCPXML 1.11.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <variant>

#include "cutlane/xml/Box.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct AssetClip;
struct Audio;
struct Clip;
struct LiveDrawing;
struct RefClip;
struct SyncClip;
struct Title;
struct Video;

struct AuditionItem : std::variant<Box<AssetClip>, Box<Audio>, Box<Clip>, Box<LiveDrawing>, Box<RefClip>,
                                   Box<SyncClip>, Box<Title>, Box<Video>> {
    using Variant = std::variant<Box<AssetClip>, Box<Audio>, Box<Clip>, Box<LiveDrawing>, Box<RefClip>,
                                 Box<SyncClip>, Box<Title>, Box<Video>>;
    using Variant::Variant;
    static constexpr std::string_view description = "[audition item]";
    static constexpr std::array<std::size_t, 8> trialOrder{1, 7, 6, 4, 0, 2, 5, 3};
    CUTLANE_ITEMS(AuditionItem)
};

}  // namespace cutlane

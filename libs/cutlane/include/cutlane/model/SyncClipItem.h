#pragma once

// The element kinds that may be the content of a "sync-clip". Live drawings exist from FCPXML 1.11.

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
struct Audition;
struct Clip;
struct Gap;
struct LiveDrawing;
struct MCClip;
struct RefClip;
struct Spine;
struct SyncClip;
struct Title;
struct Video;

struct SyncClipItem
    : std::variant<Box<AssetClip>, Box<Audio>, Box<Audition>, Box<Clip>, Box<Gap>, Box<LiveDrawing>,
                   Box<MCClip>, Box<RefClip>, Box<Spine>, Box<SyncClip>, Box<Title>, Box<Video>> {
    using Variant =
        std::variant<Box<AssetClip>, Box<Audio>, Box<Audition>, Box<Clip>, Box<Gap>, Box<LiveDrawing>,
                     Box<MCClip>, Box<RefClip>, Box<Spine>, Box<SyncClip>, Box<Title>, Box<Video>>;
    using Variant::Variant;
    static constexpr std::string_view description = "[sync-clip item]";
    static constexpr std::array<std::size_t, 12> trialOrder{8, 1, 11, 3, 10, 6, 7, 9, 0, 2, 4, 5};
    CUTLANE_ITEMS(SyncClipItem)
};

}  // namespace cutlane

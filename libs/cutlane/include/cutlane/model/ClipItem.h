#pragma once

// The element kinds that may be the one content item of a "clip", a storyline or a gap included. Live
// drawings exist from FCPXML 1.11.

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
struct SyncClip;
struct Spine;
struct Title;
struct Video;
struct AnchorItem;
struct SpineItem;

struct ClipItem
    : std::variant<Box<AssetClip>, Box<Audio>, Box<Audition>, Box<Clip>, Box<Gap>, Box<LiveDrawing>,
                   Box<MCClip>, Box<RefClip>, Box<SyncClip>, Box<Spine>, Box<Title>, Box<Video>> {
    using Variant =
        std::variant<Box<AssetClip>, Box<Audio>, Box<Audition>, Box<Clip>, Box<Gap>, Box<LiveDrawing>,
                     Box<MCClip>, Box<RefClip>, Box<SyncClip>, Box<Spine>, Box<Title>, Box<Video>>;
    using Variant::Variant;
    static constexpr std::string_view description = "[clip item]";
    static constexpr std::array<std::size_t, 12> trialOrder{9, 1, 11, 3, 10, 6, 7, 8, 0, 2, 4, 5};
    CUTLANE_ITEMS(ClipItem)
    // The case of the same kind; nothing for a kind this enumeration lacks.
    static std::optional<ClipItem> from(const AnchorItem& item);
    // The case of the same kind; nothing for a kind this enumeration lacks.
    static std::optional<ClipItem> from(const SpineItem& item);
};

}  // namespace cutlane

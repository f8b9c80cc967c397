#pragma once

// The element kinds that may stand in a storyline ("spine"), one element each. Live drawings exist from
// FCPXML 1.11; written for an earlier version they are left out.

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
struct Title;
struct Transition;
struct Video;
struct AnchorItem;
struct ClipItem;
struct MCAngleItem;

struct SpineItem
    : std::variant<Box<AssetClip>, Box<Audio>, Box<Audition>, Box<Clip>, Box<Gap>, Box<LiveDrawing>,
                   Box<MCClip>, Box<RefClip>, Box<SyncClip>, Box<Title>, Box<Transition>, Box<Video>> {
    using Variant =
        std::variant<Box<AssetClip>, Box<Audio>, Box<Audition>, Box<Clip>, Box<Gap>, Box<LiveDrawing>,
                     Box<MCClip>, Box<RefClip>, Box<SyncClip>, Box<Title>, Box<Transition>, Box<Video>>;
    using Variant::Variant;
    static constexpr std::string_view description = "[spine item]";
    static constexpr std::array<std::size_t, 12> trialOrder{1, 11, 3, 9, 6, 7, 8, 0, 2, 4, 5, 10};
    CUTLANE_ITEMS(SpineItem)
    // The case of the same kind; nothing for a kind this enumeration lacks.
    static std::optional<SpineItem> from(const AnchorItem& item);
    // The case of the same kind; nothing for a kind this enumeration lacks.
    static std::optional<SpineItem> from(const ClipItem& item);
    // The case of the same kind; nothing for a kind this enumeration lacks.
    static std::optional<SpineItem> from(const MCAngleItem& item);
};

}  // namespace cutlane

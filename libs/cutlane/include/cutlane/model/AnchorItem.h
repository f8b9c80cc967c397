#pragma once

// The element kinds that may be anchored to (connected to) a story element, one element each; each
// places itself by its own lane and offset. Captions exist from FCPXML 1.8 and live drawings from 1.11;
// written for an earlier version they are left out.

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
struct Caption;
struct Clip;
struct LiveDrawing;
struct MCClip;
struct RefClip;
struct Spine;
struct SyncClip;
struct Title;
struct Video;
struct ClipItem;
struct SpineItem;

struct AnchorItem
    : std::variant<Box<AssetClip>, Box<Audio>, Box<Audition>, Box<Caption>, Box<Clip>, Box<LiveDrawing>,
                   Box<MCClip>, Box<RefClip>, Box<Spine>, Box<SyncClip>, Box<Title>, Box<Video>> {
    using Variant =
        std::variant<Box<AssetClip>, Box<Audio>, Box<Audition>, Box<Caption>, Box<Clip>, Box<LiveDrawing>,
                     Box<MCClip>, Box<RefClip>, Box<Spine>, Box<SyncClip>, Box<Title>, Box<Video>>;
    using Variant::Variant;
    static constexpr std::string_view description = "%anchor_item";
    static constexpr std::array<std::size_t, 12> trialOrder{1, 11, 4, 10, 3, 6, 7, 9, 0, 2, 8, 5};
    CUTLANE_ITEMS(AnchorItem)
    // The case of the same kind; nothing for a kind this enumeration lacks.
    static std::optional<AnchorItem> from(const ClipItem& item);
    // The case of the same kind; nothing for a kind this enumeration lacks.
    static std::optional<AnchorItem> from(const SpineItem& item);
};

}  // namespace cutlane

#pragma once

// Element "multicam" of a media resource: the angles of a multi-camera clip, each an "mc-angle" with its
// own storyline of story elements. Multicam clips pick angles by their angle identifier.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cutlane/model/ColorSpace.h"
#include "cutlane/model/Format.h"
#include "cutlane/model/FrameRate.h"
#include "cutlane/model/Metadata.h"
#include "cutlane/model/Time.h"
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
struct SpineItem;

// The story elements an angle may hold (the kinds of a storyline). Reading tries audio, video, clip,
// title, mc-clip, ref-clip, sync-clip, asset-clip, audition, gap, live-drawing, transition. A live drawing
// is left out of documents before 1.11, whose DTDs lack it.
struct MCAngleItem
    : std::variant<Box<AssetClip>, Box<Audio>, Box<Audition>, Box<Clip>, Box<Gap>, Box<LiveDrawing>,
                   Box<MCClip>, Box<RefClip>, Box<SyncClip>, Box<Title>, Box<Transition>, Box<Video>> {
    using Variant =
        std::variant<Box<AssetClip>, Box<Audio>, Box<Audition>, Box<Clip>, Box<Gap>, Box<LiveDrawing>,
                     Box<MCClip>, Box<RefClip>, Box<SyncClip>, Box<Title>, Box<Transition>, Box<Video>>;
    using Variant::Variant;
    static constexpr std::string_view description = "[mc-angle item]";
    static constexpr std::array<std::size_t, 12> trialOrder{1, 11, 3, 9, 6, 7, 8, 0, 2, 4, 5, 10};
    CUTLANE_ITEMS(MCAngleItem)

    // The case of the same kind (every kind of a storyline is one of an angle).
    static MCAngleItem from(const SpineItem& item);
};

struct MCAngle {
    std::optional<std::string> name{};
    std::optional<std::string> angleID{};
    std::optional<std::vector<MCAngleItem>> items = std::vector<MCAngleItem>{};

    CUTLANE_ELEMENT(MCAngle, "mc-angle")
};

struct Multicam {
    std::optional<IDREF<Format>> format{};
    std::optional<Time> duration{};
    std::optional<Time> tcStart{};
    std::optional<TcFormat> tcFormat{};
    std::optional<std::string> renderFormat{};
    std::optional<RenderColorSpace> renderColorSpace{};  // 1.6 only
    std::optional<std::vector<MCAngle>> angles = std::vector<MCAngle>{};
    std::optional<Metadata> metadata{};

    CUTLANE_ELEMENT(Multicam, "multicam")

    // The first angle with that identifier (by Unicode canonical equivalence), or nothing.
    const MCAngle* angle(std::string_view angleID) const;
};

CUTLANE_BOXED(Multicam)

}  // namespace cutlane

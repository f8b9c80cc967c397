#pragma once

// Resource "media": a multicam or a compound clip's sequence, named by reference clips and multicam clips.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "cutlane/model/DateTime.h"
#include "cutlane/model/ID.h"
#include "cutlane/model/Multicam.h"
#include "cutlane/model/Sequence.h"
#include "cutlane/xml/Box.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct Project;

// What a media holds: a multicam or a compound clip's sequence.
struct MediaItem : std::variant<Box<Multicam>, Box<Sequence>> {
    using Variant = std::variant<Box<Multicam>, Box<Sequence>>;
    using Variant::Variant;
    static constexpr std::string_view description = "[media item]";
    static constexpr std::array<std::size_t, 2> trialOrder{0, 1};
    CUTLANE_ITEMS(MediaItem)

    const Multicam* multicam() const;
    const Sequence* sequence() const;
    // The held element's format reference (throws when it was never set), duration, timecode start and
    // timecode format.
    const IDREF<Format>& format() const;
    const std::optional<Time>& duration() const;
    const std::optional<Time>& tcStart() const;
    const std::optional<TcFormat>& tcFormat() const;
};

struct Media {
    std::optional<ID> id{};
    std::optional<std::string> name{};
    std::optional<std::string> uid{};
    std::optional<IDREF<Project>> projectRef{};
    std::optional<DateTime> modDate{};
    std::optional<MediaItem> item{};

    CUTLANE_ELEMENT(Media, "media")

    const ID& resourceID() const { return xml::effective<&Media::id>(*this); }
};

}  // namespace cutlane

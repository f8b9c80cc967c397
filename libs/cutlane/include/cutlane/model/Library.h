#pragma once

// The two outer levels of a document's organisation: "library" (events and smart collections) and
// "event" (clips, projects and collections), with look-ups of events and projects by name.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cutlane/model/AssetClip.h"
#include "cutlane/model/Audition.h"
#include "cutlane/model/Clip.h"
#include "cutlane/model/CollectionFolder.h"
#include "cutlane/model/FCPXMLVersion.h"
#include "cutlane/model/MCClip.h"
#include "cutlane/model/Project.h"
#include "cutlane/model/RawValue.h"
#include "cutlane/model/RefClip.h"
#include "cutlane/model/SyncClip.h"
#include "cutlane/model/smartcollection/SmartCollection.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

// What an event holds. The variant's order is the case order and the reading order.
struct EventItem : std::variant<Clip, Audition, MCClip, RefClip, SyncClip, AssetClip, CollectionFolder,
                                KeywordCollection, SmartCollection, Project> {
    using Variant = std::variant<Clip, Audition, MCClip, RefClip, SyncClip, AssetClip, CollectionFolder,
                                 KeywordCollection, SmartCollection, Project>;
    using Variant::Variant;
    static constexpr std::string_view description = "[event item]";
    static constexpr std::array<std::size_t, 10> trialOrder{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    CUTLANE_ITEMS(EventItem)
};

struct Event {
    std::optional<std::string> name{};
    std::optional<std::string> uid{};
    std::optional<std::vector<EventItem>> items = std::vector<EventItem>{};

    CUTLANE_ELEMENT(Event, "event")

    // The projects among the items, in order.
    std::vector<Project> projects() const;
    // The first project whose name equals `name`; nothing when none does (a nameless one never does).
    const Project* project(std::string_view name) const;
};

// What a library holds: events and smart collections, in any order.
struct LibraryItem : std::variant<Event, SmartCollection> {
    using Variant = std::variant<Event, SmartCollection>;
    using Variant::Variant;
    static constexpr std::string_view description = "[library item]";
    static constexpr std::array<std::size_t, 2> trialOrder{0, 1};
    CUTLANE_ITEMS(LibraryItem)
};

struct Library {
    enum class ColorProcessing : std::uint8_t { standard, wide, wideHDR };

    std::optional<std::string> location{};
    std::optional<ColorProcessing> colorProcessing{};
    std::optional<std::vector<LibraryItem>> items = std::vector<LibraryItem>{};

    CUTLANE_ELEMENT(Library, "library")

    // The events among the items, in order.
    std::vector<Event> events() const;
    // The smart collections among the items, in order.
    std::vector<SmartCollection> smartCollections() const;
    // The first event whose name equals `name`; nothing when none does (a nameless event never does).
    const Event* event(std::string_view name) const;
};

// "wide-hdr" exists from 1.7.
constexpr AvailabilityRange available(Library::ColorProcessing processing) {
    return processing == Library::ColorProcessing::wideHDR ? AvailabilityRange::from(FCPXMLVersion::v1_7)
                                                           : AvailabilityRange::allVersions();
}

template <>
struct RawValueTraits<Library::ColorProcessing> {
    using E = Library::ColorProcessing;
    static constexpr std::string_view typeName = "Library.ColorProcessing";
    static constexpr std::array<RawValueCase<E>, 3> cases{{
        {E::standard, "standard", "standard"},
        {E::wide, "wide", "wide"},
        {E::wideHDR, "wide-hdr", "wideHDR"},
    }};
};

}  // namespace cutlane

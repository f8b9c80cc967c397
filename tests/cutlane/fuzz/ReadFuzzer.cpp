// libFuzzer target: any byte string read as a document and as each element type must either give a
// value or fail with one of the library's errors; a value that was read must write back, and what is
// written must read back to an equal value. Built with clang by tests/cutlane/fuzz/run.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <type_traits>

#include "cutlane/model/AudioChannelSource.h"
#include "cutlane/model/AudioRoleSource.h"
#include "cutlane/model/Bookmark.h"
#include "cutlane/model/Caption.h"
#include "cutlane/model/ConformRate.h"
#include "cutlane/model/ImportOptions.h"
#include "cutlane/model/Library.h"
#include "cutlane/model/LiveDrawing.h"
#include "cutlane/model/Locator.h"
#include "cutlane/model/MCClip.h"
#include "cutlane/model/MarkerItem.h"
#include "cutlane/model/Metadata.h"
#include "cutlane/model/Note.h"
#include "cutlane/model/Project.h"
#include "cutlane/model/SyncClip.h"
#include "cutlane/model/TextContent.h"
#include "cutlane/model/TimeMap.h"
#include "cutlane/model/VideoFilterItem.h"
#include "cutlane/model/adjust/video/AdjustCrop.h"
#include "cutlane/xml/Describe.h"

using namespace cutlane;

namespace fuzz {

// Every kind of field at once, with distinct element kinds so that a written value reads back the same.
struct Item : std::variant<Box<ImportOption>, Box<ImportOptions>> {
    using Variant = std::variant<Box<ImportOption>, Box<ImportOptions>>;
    using Variant::Variant;
    static constexpr std::string_view description = "[fuzz item]";
    static constexpr std::array<std::size_t, 2> trialOrder{1, 0};
    CUTLANE_ITEMS(Item)
};

CUTLANE_DEFINE_ITEMS(Item)

struct Group {
    std::optional<Reserved> reserved{};
    std::optional<ConformRate> conform{};
    CUTLANE_GROUP(Group)
};

struct Holder {
    std::optional<std::int64_t> lane{};
    std::optional<std::string> name{};
    std::optional<double> ratio{};
    std::optional<bool> flag{};
    std::optional<std::vector<std::int64_t>> channels{};
    std::optional<TimeMap> timeMap{};
    Group adjust{};
    std::optional<std::vector<Item>> items = std::vector<Item>{};
    std::optional<std::vector<Timept>> points{};
    CUTLANE_ELEMENT(Holder, "holder")
};

const xml::Descriptor<Group>& Group::descriptor() {
    static const auto table = xml::describe<Group>(xml::child(&Group::reserved, "reserved"),
                                                   xml::child(&Group::conform, "conform"));
    return table;
}

const xml::Descriptor<Holder>& Holder::descriptor() {
    static const auto table = xml::describe<Holder>(
        xml::attribute(&Holder::lane, "lane"),
        xml::attribute(&Holder::name, "name")
            .xmlName("title")
            .versions(AvailabilityRange::from(FCPXMLVersion::v1_10)),
        xml::attribute(&Holder::ratio, "ratio"),
        xml::attribute(&Holder::flag, "flag").defaultValue(true).output(xml::Output::always),
        xml::attribute(&Holder::channels, "channels"), xml::child(&Holder::timeMap, "timeMap").required(),
        xml::embedded(&Holder::adjust, "adjust"),
        xml::children(&Holder::items, "items", ChildQuantity::unlimited()),
        xml::children(&Holder::points, "points", ChildQuantity::between(1, 3)).optionalList());
    return table;
}

// Recursion through a box, as deep as the parser allows.
struct Nest {
    std::optional<std::int64_t> depth{};
    std::optional<Box<Nest>> inner{};
    CUTLANE_ELEMENT(Nest, "nest")
};

const xml::Descriptor<Nest>& Nest::descriptor() {
    static const auto table =
        xml::describe<Nest>(xml::attribute(&Nest::depth, "depth"), xml::child(&Nest::inner, "inner"));
    return table;
}

}  // namespace fuzz

namespace {

// Types compared from their second generation on: decimals are written with at most ten fraction
// digits, neighbouring text runs written together read back as one, the parser merges CDATA sections
// that became adjacent, and a second 1.11 voice isolation after the panner is not written.
template <class T>
constexpr bool comparedFromSecondGeneration =
    !(std::is_same_v<T, TimeMap> || std::is_same_v<T, Timept> || std::is_same_v<T, ConformRate> ||
      std::is_same_v<T, ImportOptions> || std::is_same_v<T, fuzz::Nest> || std::is_same_v<T, MarkerItem> ||
      std::is_same_v<T, Metadata>);

template <class T>
void roundTrip(xml::Node node, FCPXMLVersion version) {
    const XMLContext context{version};
    T value;
    try {
        value = xml::read<T>(node, context);
    } catch (const FCPXMLError&) {
        return;
    } catch (const xml::ExpectationError&) {
        return;
    } catch (const AttributeConversionError&) {
        return;
    }
    (void)xml::hashValue(value);
    (void)xml::debugDescription(value);
    xml::OwnedNode written;
    try {
        written = xml::write(value, context);
    } catch (const xml::ParseError&) {
        return;  // reserved content that is not well-formed on its own
    }
    if (!written) return;
    // The text writer gives what the tree gives.
    if (xml::writeString(value, context) != written.view().xmlString()) std::abort();
    // What was written reads back to the same value. Reserved content (and the holder, which holds
    // some) is compared from its second generation on: the parser merges CDATA sections that only
    // became adjacent when white space between them was dropped, and decimals are written with at
    // most ten fraction digits.
    xml::Document again = xml::Document::parse(written.view().xmlString());
    const T back = xml::read<T>(again.root(), context);
    if constexpr (comparedFromSecondGeneration<T>) {
        xml::Document third = xml::Document::parse(xml::write(back, context).view().xmlString());
        if (!(xml::read<T>(third.root(), context) == back)) std::abort();
    } else {
        if (!(back == value)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        xml::Document doc = xml::Document::parse(text);
        const xml::Node root = doc.root();
        for (FCPXMLVersion version : {FCPXMLVersion::v1_6, FCPXMLVersion::v1_11, FCPXMLVersion::v1_14}) {
            roundTrip<TimeMap>(root, version);
            roundTrip<Timept>(root, version);
            roundTrip<ConformRate>(root, version);
            roundTrip<ImportOptions>(root, version);
            roundTrip<Reserved>(root, version);
            roundTrip<fuzz::Holder>(root, version);
            roundTrip<fuzz::Nest>(root, version);
            roundTrip<Project>(root, version);
            roundTrip<Spine>(root, version);
            roundTrip<SyncClip>(root, version);
            roundTrip<MCClip>(root, version);
            roundTrip<Caption>(root, version);
            roundTrip<Text>(root, version);
            roundTrip<MarkerItem>(root, version);
            roundTrip<Metadata>(root, version);
            roundTrip<Note>(root, version);
            roundTrip<Locator>(root, version);
            roundTrip<AudioChannelSource>(root, version);
            roundTrip<AudioRoleSource>(root, version);
            roundTrip<FilterVideoItem>(root, version);
            roundTrip<AdjustCrop>(root, version);
            roundTrip<LiveDrawing>(root, version);
            roundTrip<Library>(root, version);
        }
    } catch (const xml::ParseError&) {
    }
    return 0;
}

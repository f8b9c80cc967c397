#pragma once

// Element "filter-video": one video effect of the document's resources applied to a clip's picture,
// with its colour-decision note, its effect data and its parameters. Also the two node types it holds
// of its own: "data" (a piece of effect data, kept as XML text) and the info-asc-cdl note, which a
// document carries as an XML comment inside "filter-video".

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cutlane/model/ContentRule.h"
#include "cutlane/model/ID.h"
#include "cutlane/model/Param.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct Effect;

// The colour-decision note "<!-- info-asc-cdl: slope=… offset=… power=… -->".
struct InfoAscCdl {
    std::string value;

    static std::string_view description() { return "info-asc-cdl"; }
    // A comment whose text is "info-asc-cdl:" and a one-line value, with any blanks around them.
    static bool matches(xml::Node node);
    // The text after the colon without the blanks around it; invalidNode "it does not match" for any
    // other node.
    static InfoAscCdl fromXMLNode(xml::Node node, const XMLContext& context);
    // " info-asc-cdl: " + value + " ". A value that the comment could not carry back unchanged ("--",
    // a line break or another control character, blanks at either end) throws invalidValue.
    xml::OwnedNode toXMLNode(const XMLContext& context) const;

    std::size_t hash() const { return std::hash<std::string>{}(value); }
    friend bool operator==(const InfoAscCdl&, const InfoAscCdl&) = default;
};

// Element "data": an optional key and the element's content as XML text (markup and character
// references kept as written).
struct Data {
    std::optional<std::string> key{};
    std::string value{};

    static constexpr std::string_view elementName = "data";
    static constexpr std::string_view typeName = "Data";
    // An element without content reads as the empty text.
    static Data readElement(xml::Node element, const XMLContext& context);
    // Throws the XML parser's error when the value is not well-formed content.
    void prepareElement(xml::Node element, const XMLContext& context) const;

    std::size_t hash() const;
    friend bool operator==(const Data&, const Data&) = default;
};

struct FilterVideo {
    std::optional<IDREF<Effect>> ref{};
    std::optional<std::string> name{};
    std::optional<std::string> nameOverride{};
    std::optional<bool> enabled{};
    std::optional<InfoAscCdl> infoAscCdl{};
    std::optional<std::vector<Data>> data = std::vector<Data>{};
    std::optional<std::vector<Param>> params = std::vector<Param>{};

    CUTLANE_ELEMENT(FilterVideo, "filter-video")

    // The content of the first data element keyed "effectData" ("effectConfig"), or nothing.
    std::optional<std::string> effectData() const;
    std::optional<std::string> effectConfig() const;
    // Setting a value changes the first element with that key, or appends one; setting nothing removes
    // every element with that key.
    void setEffectData(std::optional<std::string> value);
    void setEffectConfig(std::optional<std::string> value);

    // One violation per data element whose key is neither "effectData" nor "effectConfig".
    void checkContent(const std::string& path, const ReportViolation& report) const;

    // Documents before 1.9 allow one data element: more fail to be written for them.
    void beforePrepare(const XMLContext& context);
};

}  // namespace cutlane

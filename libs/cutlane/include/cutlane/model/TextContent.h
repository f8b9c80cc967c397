#pragma once

// Node types for the non-element content of FCPXML: comments, character data and the "reserved"
// element, whose content is kept as XML text.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "cutlane/xml/Element.h"

namespace cutlane {

// An XML comment. Comments carrying an info-asc-cdl value are not Comments (video filters read them).
struct Comment {
    std::string value;

    static std::string_view description() { return "comment"; }
    static bool matches(xml::Node node);
    // Throws invalidNode "it is not a comment" for any other node.
    static Comment fromXMLNode(xml::Node node, const XMLContext& context);
    xml::OwnedNode toXMLNode(const XMLContext& context) const;

    std::size_t hash() const { return std::hash<std::string>{}(value); }
    friend bool operator==(const Comment&, const Comment&) = default;
};

// Character data: every node that is not an element reads as its text.
struct PCDATA {
    std::string value;

    static std::string_view description() { return "#PCDATA"; }
    static bool matches(xml::Node node);
    static PCDATA fromXMLNode(xml::Node node, const XMLContext& context);
    xml::OwnedNode toXMLNode(const XMLContext& context) const;

    std::size_t hash() const { return std::hash<std::string>{}(value); }
    friend bool operator==(const PCDATA&, const PCDATA&) = default;
};

// Element "reserved": its content as XML text ("<a/>x"), written back as parsed content.
struct Reserved {
    std::string value;

    static constexpr std::string_view elementName = "reserved";
    static constexpr std::string_view typeName = "Reserved";
    static Reserved readElement(xml::Node element, const XMLContext& context);
    // Throws the XML parser's error when the value is not well-formed content.
    void prepareElement(xml::Node element, const XMLContext& context) const;

    std::size_t hash() const { return std::hash<std::string>{}(value); }
    friend bool operator==(const Reserved&, const Reserved&) = default;
};

}  // namespace cutlane

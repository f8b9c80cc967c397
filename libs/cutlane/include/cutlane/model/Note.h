#pragma once

// Element "note": the free-text note of a clip, caption, sequence or container clip. The content is
// kept as XML text (the serialised child nodes), so entities, comments and inline markup come back
// byte for byte: "a &amp; b" stays "a &amp; b". A caller building a note from plain wording escapes
// "&" and "<" first; content that is not well-formed XML fails to write with the parser's error.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "cutlane/xml/Element.h"

namespace cutlane {

struct Note {
    std::string value;

    Note() = default;
    Note(std::string text) : value(std::move(text)) {}
    Note(const char* text) : value(text) {}

    static constexpr std::string_view elementName = "note";
    static constexpr std::string_view typeName = "Note";
    // The XML text of every child node, joined; the empty text without children. Attributes are ignored.
    static Note readElement(xml::Node element, const XMLContext& context);
    // Parses `value` as XML content into the element; throws xml::ParseError when it is not well-formed.
    void prepareElement(xml::Node element, const XMLContext& context) const;

    std::size_t hash() const { return std::hash<std::string>{}(value); }
    friend bool operator==(const Note&, const Note&) = default;
};

}  // namespace cutlane

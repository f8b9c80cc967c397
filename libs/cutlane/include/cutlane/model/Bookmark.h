#pragma once

// Element "bookmark": a file's bookmark data as Base64 text (the child of a locator, a media
// representation or an asset). The text is kept as the element's XML content, read and written
// unchanged.
//
// Bookmark data is the macOS form of a security-scoped file reference. There is no such resolution on
// this system: `resourceURL` tells text that is not strict Base64 (no value) from real bookmark data,
// which it cannot turn into a file and reports with `BookmarkResolutionError`; it never makes up a URL.
// The file's own URL is in the locator's "url" or the media representation's "src".

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cutlane/xml/Element.h"

namespace cutlane {

class BookmarkResolutionError : public std::runtime_error {
public:
    BookmarkResolutionError();
};

struct Bookmark {
    std::string encodedValue;

    Bookmark() = default;
    Bookmark(std::string text) : encodedValue(std::move(text)) {}
    Bookmark(const char* text) : encodedValue(text) {}

    static constexpr std::string_view elementName = "bookmark";
    static constexpr std::string_view typeName = "Bookmark";
    // The XML text of every child node, joined; the empty text without children.
    static Bookmark readElement(xml::Node element, const XMLContext& context);
    // Parses the text as XML content into the element; throws xml::ParseError when it is not well-formed.
    void prepareElement(xml::Node element, const XMLContext& context) const;

    // The bookmark data: the text decoded as strict Base64 (standard alphabet, padding as needed, no
    // line breaks or blanks), or nothing when it is not.
    std::optional<std::vector<std::uint8_t>> data() const;

    // The file the bookmark refers to. Nothing when the text is not strict Base64; bookmark data itself
    // cannot be resolved here and throws BookmarkResolutionError.
    std::optional<std::string> resourceURL(const std::optional<std::string>& relativeTo = std::nullopt) const;

    std::size_t hash() const { return std::hash<std::string>{}(encodedValue); }
    friend bool operator==(const Bookmark&, const Bookmark&) = default;
};

}  // namespace cutlane

#include "cutlane/model/Bookmark.h"

#include <array>

#include "cutlane/xml/Mapping.h"

namespace cutlane {

namespace {

// Value of a Base64 digit of the standard alphabet, or -1.
int base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Strict decoding: groups of four digits, "=" only as one or two final padding characters. Anything
// else (line breaks, blanks, other characters, a missing padding) gives nothing.
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') ++padding;
    if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        const std::size_t digits = last ? 4 - padding : 4;
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            int d = 0;
            if (k < digits) {
                d = base64Digit(text[i + k]);
                if (d < 0) return std::nullopt;
            }
            group = (group << 6) | static_cast<std::uint32_t>(d);
        }
        const std::array<std::uint8_t, 3> bytes{static_cast<std::uint8_t>(group >> 16),
                                                static_cast<std::uint8_t>(group >> 8),
                                                static_cast<std::uint8_t>(group)};
        const std::size_t count = digits - 1;  // 4 digits → 3 bytes, 3 → 2, 2 → 1
        out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
    }
    return out;
}

}  // namespace

BookmarkResolutionError::BookmarkResolutionError()
    : std::runtime_error(
          "bookmark data cannot be resolved on this system: it is a macOS security-scoped file reference; "
          "use "
          "the URL of the locator or media representation instead") {}

Bookmark Bookmark::readElement(xml::Node element, const XMLContext&) {
    return Bookmark(xml::contentXmlString(element).value_or(std::string()));
}

void Bookmark::prepareElement(xml::Node element, const XMLContext&) const {
    xml::addPCDATA(element, encodedValue);
}

std::optional<std::vector<std::uint8_t>> Bookmark::data() const { return decodeBase64(encodedValue); }

std::optional<std::string> Bookmark::resourceURL(const std::optional<std::string>&) const {
    if (!data()) return std::nullopt;
    throw BookmarkResolutionError();
}

}  // namespace cutlane

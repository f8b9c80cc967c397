#pragma once

// A URL text taken apart (RFC 3986 URI reference), without resolving anything: no base, no file system,
// no network. Parsing fails for the empty text, for characters a URL cannot hold unescaped (blanks,
// control and non-ASCII characters, `"<>\^`{|}`), for a "%" not followed by two hexadecimal digits, for a
// second "#", and for a malformed scheme.

#include <optional>
#include <string>
#include <string_view>

namespace cutlane {

class Url {
public:
    static std::optional<Url> parse(std::string_view text);

    // The text as given.
    const std::string& text() const { return text_; }
    // "file", "https"… as written; nothing for a relative reference.
    std::optional<std::string_view> scheme() const { return part(scheme_); }
    // The authority after "//" (user, host, port as written); nothing when the text has no "//".
    std::optional<std::string_view> authority() const { return part(authority_); }
    // The path as written (still percent-encoded); may be empty.
    std::string_view path() const { return *part(path_); }
    std::optional<std::string_view> query() const { return part(query_); }
    std::optional<std::string_view> fragment() const { return part(fragment_); }

    friend bool operator==(const Url& a, const Url& b) { return a.text_ == b.text_; }

private:
    struct Range {
        bool present = false;
        std::size_t begin = 0;
        std::size_t size = 0;
    };
    std::optional<std::string_view> part(const Range& r) const {
        if (!r.present) return std::nullopt;
        return std::string_view(text_).substr(r.begin, r.size);
    }

    std::string text_;
    Range scheme_, authority_, path_, query_, fragment_;
};

}  // namespace cutlane

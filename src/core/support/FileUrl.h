#pragma once

// A URL kept as its absolute string, the way stored documents hold them ("file:///Users/
// me/Movies/My%20Recording/screen.mov"). File URLs are made from and turned back into
// filesystem paths here, once, with the percent escapes every writer must agree on.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vistrel {

class Url {
public:
    // Accepts a URL reference: non-empty, only characters a URL may carry, every "%"
    // followed by two hexadecimal digits, and a well-formed scheme when one is given.
    // Anything else (spaces, raw non-ASCII text, a bare "%") gives none.
    static std::optional<Url> parse(std::string_view text);

    // The file URL of an absolute path: "file://" followed by the path with every byte
    // outside the unreserved characters, "/" and the sub-delimiters ":@!$&'()*+,;="
    // percent-escaped (upper-case hex, UTF-8 bytes one by one). A relative path is made
    // absolute against the current folder first.
    static Url fromFilePath(const std::filesystem::path& path);

    const std::string& string() const { return text_; }

    // The scheme in lower case ("file", "https"), empty for a relative reference.
    std::string scheme() const;

    bool isFileUrl() const { return scheme() == "file"; }

    // The filesystem path of a file URL (host empty or "localhost"), escapes decoded, any
    // query or fragment dropped; none for other URLs or a path that decodes to a NUL byte.
    std::optional<std::filesystem::path> filePath() const;

    // The last path component, escapes decoded ("screen.mov"); empty when there is none.
    std::string lastPathComponent() const;

    friend bool operator==(const Url&, const Url&) = default;

private:
    explicit Url(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

// Percent-escapes a path the way file URLs are written (see Url::fromFilePath).
std::string percentEncodePath(std::string_view path);

// Decodes "%XX" escapes; none when an escape is malformed.
std::optional<std::string> percentDecode(std::string_view text);

}  // namespace vistrel

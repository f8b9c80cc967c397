#include "cutlane/extensions/Url.h"

#include <string_view>

namespace cutlane {

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Characters a URL holds unescaped: unreserved, reserved and "%" (checked separately).
bool isUrlCharacter(char c) {
    if (isAsciiLetter(c) || isAsciiDigit(c)) return true;
    return std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(c) != std::string_view::npos;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
    if (text.empty()) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isUrlCharacter(text[i])) return std::nullopt;
        if (text[i] == '%' && (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])))
            return std::nullopt;
    }
    Url url;
    url.text_ = std::string(text);
    std::size_t at = 0;
    const std::size_t end = text.size();

    // Fragment: everything after the first "#"; a second "#" is no URL.
    std::size_t stop = end;
    if (const std::size_t hash = text.find('#'); hash != std::string_view::npos) {
        if (text.find('#', hash + 1) != std::string_view::npos) return std::nullopt;
        url.fragment_ = {true, hash + 1, end - hash - 1};
        stop = hash;
    }
    // Query: after the first "?" before the fragment.
    if (const std::size_t question = text.substr(0, stop).find('?'); question != std::string_view::npos) {
        url.query_ = {true, question + 1, stop - question - 1};
        stop = question;
    }
    // Scheme: letters, digits, "+", "-", "." before the first ":", starting with a letter. A ":" in the
    // first segment of a reference without a scheme is malformed.
    const std::string_view head = text.substr(0, stop);
    const std::size_t colon = head.find(':');
    const std::size_t slash = head.find('/');
    if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) {
        if (colon == 0 || !isAsciiLetter(head[0])) return std::nullopt;
        for (char c : head.substr(0, colon)) {
            if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '+' && c != '-' && c != '.')
                return std::nullopt;
        }
        url.scheme_ = {true, 0, colon};
        at = colon + 1;
    }
    // Authority: after "//", up to the next "/".
    if (head.substr(at).starts_with("//")) {
        const std::size_t begin = at + 2;
        std::size_t next = head.find('/', begin);
        if (next == std::string_view::npos) next = stop;
        url.authority_ = {true, begin, next - begin};
        at = next;
    }
    url.path_ = {true, at, stop - at};
    return url;
}

}  // namespace cutlane

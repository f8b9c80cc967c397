#include "core/support/FileUrl.h"

#include <algorithm>
#include <cctype>

namespace vistrel {
namespace {

bool isAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isUnreserved(unsigned char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(unsigned char c) {
    return std::string_view("!$&'()*+,;=").find(static_cast<char>(c)) != std::string_view::npos;
}
bool isGenDelim(unsigned char c) {
    return std::string_view(":/?#[]@").find(static_cast<char>(c)) != std::string_view::npos;
}

int hexValue(unsigned char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Length of a valid scheme prefix ("file" in "file:..."), 0 when the text has none.
std::size_t schemeLength(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return 0;
    // A "/" , "?" or "#" before the colon means the colon belongs to a path.
    if (text.substr(0, colon).find_first_of("/?#") != std::string_view::npos) return 0;
    return colon;
}

}  // namespace

std::string percentEncodePath(std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (unsigned char c : path) {
        if (isUnreserved(c) || c == '/' || c == ':' || c == '@' || isSubDelim(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    return out;
}

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(static_cast<unsigned char>(text[i + 1]));
        const int low = hexValue(static_cast<unsigned char>(text[i + 2]));
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

std::optional<Url> Url::parse(std::string_view text) {
    if (text.empty()) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            if (i + 2 >= text.size() || hexValue(static_cast<unsigned char>(text[i + 1])) < 0 ||
                hexValue(static_cast<unsigned char>(text[i + 2])) < 0) {
                return std::nullopt;
            }
            i += 2;
            continue;
        }
        if (!isUnreserved(c) && !isSubDelim(c) && !isGenDelim(c)) return std::nullopt;
    }
    const std::size_t length = schemeLength(text);
    if (length > 0) {
        if (!isAlpha(static_cast<unsigned char>(text[0]))) return std::nullopt;
        for (std::size_t i = 1; i < length; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
        }
    }
    return Url(std::string(text));
}

Url Url::fromFilePath(const std::filesystem::path& path) {
    std::filesystem::path absolute = path.is_absolute() ? path : std::filesystem::absolute(path);
    return Url("file://" + percentEncodePath(absolute.string()));
}

std::string Url::scheme() const {
    std::string scheme(text_.substr(0, schemeLength(text_)));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme;
}

std::optional<std::filesystem::path> Url::filePath() const {
    if (!isFileUrl()) return std::nullopt;
    std::string_view rest = std::string_view(text_).substr(5);  // after "file:"
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost") return std::nullopt;
        rest = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
    }
    if (rest.empty() || rest.front() != '/') return std::nullopt;
    std::optional<std::string> decoded = percentDecode(rest);
    if (!decoded || decoded->find('\0') != std::string::npos) return std::nullopt;
    return std::filesystem::path(*decoded);
}

std::string Url::lastPathComponent() const {
    std::string_view rest = text_;
    rest.remove_prefix(schemeLength(rest));
    if (!rest.empty() && rest.front() == ':') rest.remove_prefix(1);
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    while (rest.size() > 1 && rest.back() == '/') rest.remove_suffix(1);
    const std::size_t slash = rest.rfind('/');
    std::string_view last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    return percentDecode(last).value_or(std::string(last));
}

}  // namespace vistrel

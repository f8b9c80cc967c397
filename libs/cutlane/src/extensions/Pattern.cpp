#include "cutlane/extensions/Pattern.h"

#include <regex>
#include <stdexcept>

namespace cutlane {

struct Pattern::Impl {
    std::string source;
    std::regex regex;
    std::vector<std::pair<std::string, std::size_t>> names;  // group name → capture index
};

namespace {

// Turns "(?<name>" into "(" and records each name's capture index; the ECMAScript grammar of std::regex
// has no named groups. Escapes and bracket expressions are skipped so their parentheses do not count.
std::string translate(std::string_view source, std::vector<std::pair<std::string, std::size_t>>& names) {
    std::string out;
    std::size_t captures = 0;
    bool inClass = false;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (c == '\\' && i + 1 < source.size()) {
            out.push_back(c);
            out.push_back(source[++i]);
            continue;
        }
        if (inClass) {
            if (c == ']') inClass = false;
            out.push_back(c);
            continue;
        }
        if (c == '[') {
            inClass = true;
            out.push_back(c);
            if (i + 1 < source.size() && source[i + 1] == '^') out.push_back(source[++i]);
            if (i + 1 < source.size() && source[i + 1] == ']') out.push_back(source[++i]);
            continue;
        }
        if (c == '(') {
            const std::string_view rest = source.substr(i + 1);
            if (rest.starts_with("?<") && rest.size() > 2 && rest[2] != '=' && rest[2] != '!') {
                const std::size_t close = rest.find('>');
                if (close == std::string_view::npos)
                    throw std::logic_error("unterminated group name in pattern");
                names.emplace_back(std::string(rest.substr(2, close - 2)), ++captures);
                out.push_back('(');
                i += close + 1;
                continue;
            }
            if (!rest.starts_with("?")) ++captures;
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace

Pattern::Pattern(std::string_view source) : impl_(std::make_unique<Impl>()) {
    impl_->source = std::string(source);
    const std::string translated = translate(source, impl_->names);
    try {
        impl_->regex = std::regex(translated, std::regex::ECMAScript);
    } catch (const std::regex_error& e) {
        throw std::logic_error("invalid pattern " + impl_->source + ": " + e.what());
    }
}

Pattern::~Pattern() = default;
Pattern::Pattern(Pattern&&) noexcept = default;
Pattern& Pattern::operator=(Pattern&&) noexcept = default;

const std::string& Pattern::description() const { return impl_->source; }

std::optional<Pattern::Result> Pattern::matchGroups(std::string_view text) const {
    std::match_results<std::string_view::const_iterator> m;
    if (!std::regex_search(text.begin(), text.end(), m, impl_->regex)) return std::nullopt;
    Result result;
    result.whole_ = m.str(0);
    for (const auto& [name, index] : impl_->names) {
        if (index < m.size() && m[index].matched) {
            result.groups_.emplace_back(name, m[index].str());
        } else {
            result.groups_.emplace_back(name, std::nullopt);
        }
    }
    return result;
}

std::optional<std::string> Pattern::Result::group(std::string_view name) const {
    for (const auto& [n, value] : groups_) {
        if (n == name) return value;
    }
    throw std::invalid_argument("pattern defines no group named " + std::string(name));
}

}  // namespace cutlane

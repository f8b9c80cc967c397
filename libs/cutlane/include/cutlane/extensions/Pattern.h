#pragma once

// A regular expression with named groups, written "(?<name>…)".
//
// The search takes the first (leftmost) match anywhere in the text; the pattern is anchored only where
// it says so itself with "^" and "$" (which match only at the very start and end of the text). "."
// does not cross line breaks; matching is case-sensitive. The engine is ECMAScript (std::regex), kept
// out of this header.
//
//     static const Pattern p("(?<n>[0-9]+)s");
//     if (auto m = p.matchGroups("1.5s")) m->group("n");   // "5"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cutlane {

class Pattern {
public:
    // Compiles the source. A source that does not compile is a fault of the code: std::logic_error.
    explicit Pattern(std::string_view source);
    ~Pattern();
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;
    Pattern(Pattern&&) noexcept;
    Pattern& operator=(Pattern&&) noexcept;

    // The pattern's source text.
    const std::string& description() const;

    class Result {
    public:
        // The group's captured text; nothing when the group took no part in the match. Asking for a
        // name the pattern does not define throws std::invalid_argument.
        std::optional<std::string> group(std::string_view name) const;
        // The whole match.
        const std::string& match() const { return whole_; }

    private:
        friend class Pattern;
        std::string whole_;
        std::vector<std::pair<std::string, std::optional<std::string>>> groups_;
    };

    // The first match in `text`, or nothing. Safe to call from several threads at once.
    std::optional<Result> matchGroups(std::string_view text) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace cutlane

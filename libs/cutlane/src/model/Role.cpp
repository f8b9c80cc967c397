#include "cutlane/model/Role.h"

#include <algorithm>

namespace cutlane {

namespace detail {

std::string_view roleName(std::string_view id) { return id.substr(0, id.find('.')); }

std::optional<std::string_view> roleSubrole(std::string_view id) {
    const auto dot = id.find('.');
    if (dot == std::string_view::npos || id.find('.', dot + 1) != std::string_view::npos) return std::nullopt;
    return id.substr(dot + 1);
}

std::string roleDescription(std::string_view text, std::initializer_list<std::string_view> builtIn) {
    for (std::string_view name : builtIn) {
        if (!text.starts_with(name)) continue;
        const std::string_view tag = text.substr(name.size());
        const bool tagMatches = tag.empty() || (tag.size() > 1 && tag[0] == '-' &&
                                                std::all_of(tag.begin() + 1, tag.end(),
                                                            [](char c) { return c >= '0' && c <= '9'; }));
        if (!tagMatches) continue;
        std::string out(text);
        out[0] = static_cast<char>(out[0] - 'a' + 'A');
        return out;
    }
    return std::string(text);
}

std::string roleDescription(std::string_view nameDescription,
                            const std::optional<std::string>& subroleDescription) {
    std::string out(nameDescription);
    if (!subroleDescription || *subroleDescription == out + "-1") return out;
    return out + " (" + *subroleDescription + ")";
}

}  // namespace detail

std::string AudioRole::roleDescription(std::string_view text) {
    return detail::roleDescription(text, {"dialogue", "effects", "music"});
}

std::string VideoRole::roleDescription(std::string_view text) {
    return detail::roleDescription(text, {"titles", "video"});
}

}  // namespace cutlane

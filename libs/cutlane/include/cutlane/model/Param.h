#pragma once

// Element "param": one named setting of an effect, filter, adjustment or mask, as text, optionally
// animated; a parameter group is a parameter whose nested parameters hold further ones, to any depth.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cutlane/model/ContentRule.h"
#include "cutlane/model/Fade.h"
#include "cutlane/model/Keyframe.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct Param {
    std::optional<std::string> name{};
    std::optional<std::string> key{};
    std::optional<std::string> value{};
    std::optional<std::string> auxValue{};
    std::optional<bool> enabled{};
    std::optional<FadeIn> fadeIn{};
    std::optional<FadeOut> fadeOut{};
    std::optional<KeyframeAnimation> keyframeAnimation{};
    std::optional<std::vector<Param>> params = std::vector<Param>{};

    CUTLANE_ELEMENT(Param, "param")

    // The parameter's own rules, under `path`: the name is not empty; a key, when present, is not
    // empty (name first). A check runs them before the walk over the fields.
    void checkContent(const std::string& path, const ReportViolation& report) const;
    static constexpr bool checksContentFirst = true;
};

// The first parameter whose name equals `name` exactly, or null.
const Param* paramNamed(const std::vector<Param>& params, std::string_view name);

}  // namespace cutlane

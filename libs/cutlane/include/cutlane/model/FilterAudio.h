#pragma once

// Element "filter-audio": an audio effect applied to its parent: the effect resource it uses, its
// names, whether it is on, a preset, the effect's data and its parameters.

#include <optional>
#include <string>
#include <vector>

#include "cutlane/model/FilterVideo.h"
#include "cutlane/model/ID.h"
#include "cutlane/model/Param.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct Effect;

struct FilterAudio {
    std::optional<IDREF<Effect>> ref{};  // required
    std::optional<std::string> name{};
    std::optional<std::string> nameOverride{};  // from 1.12
    std::optional<bool> enabled{};
    std::optional<std::string> presetID{};
    std::optional<Data> data{};
    std::optional<std::vector<Param>> params = std::vector<Param>{};

    CUTLANE_ELEMENT(FilterAudio, "filter-audio")

    bool effectiveEnabled() const { return xml::effective<&FilterAudio::enabled>(*this); }
};

}  // namespace cutlane

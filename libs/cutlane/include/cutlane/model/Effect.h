#pragma once

// Resource "effect": one Final Cut Pro effect (filter, generator, title template …), known in the
// document by its identifier and in Final Cut Pro by its uid.

#include <optional>
#include <string>

#include "cutlane/model/ID.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct Effect {
    std::optional<ID> id{};
    std::optional<std::string> name{};
    std::optional<std::string> uid{};
    std::optional<std::string> src{};

    CUTLANE_ELEMENT(Effect, "effect")

    // The resource identifier; throws when it was never set.
    const ID& resourceID() const { return xml::effective<&Effect::id>(*this); }
};

}  // namespace cutlane

#pragma once

// Resource "media": a multicam or a compound clip's sequence, named by reference clips and multicam clips.

#include <optional>
#include <string>

#include "cutlane/model/DateTime.h"
#include "cutlane/model/ID.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct Media {
    std::optional<ID> id{};
    std::optional<std::string> name{};
    std::optional<std::string> uid{};
    std::optional<DateTime> modDate{};

    CUTLANE_ELEMENT(Media, "media")

    const ID& resourceID() const { return xml::effective<&Media::id>(*this); }
};

}  // namespace cutlane

#pragma once

// Element "import-options" of the document root: key and value pairs for the importing program.

#include <optional>
#include <string>
#include <vector>

#include "cutlane/xml/Element.h"

namespace cutlane {

// Element "option".
struct ImportOption {
    std::optional<std::string> key{};    // required
    std::optional<std::string> value{};  // required

    CUTLANE_ELEMENT(ImportOption, "option")
};

struct ImportOptions {
    std::optional<std::vector<ImportOption>> options = std::vector<ImportOption>{};

    CUTLANE_ELEMENT(ImportOptions, "import-options")
};

}  // namespace cutlane

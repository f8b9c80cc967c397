#pragma once

// Every element type and group the Cutlane headers declare, each with a call that builds its field
// table (the list is generated from the headers at build time).

#include <string_view>
#include <vector>

namespace cutlane::test {

struct DeclaredType {
    std::string_view name;
    void (*buildTable)();
};

std::vector<DeclaredType> allDescriptors();

}  // namespace cutlane::test

// Every element type and group the library declares builds its field table without a fault: rows in
// declaration order, each member once, no attribute written twice for one version. (A table is built
// on its first use; this test is that first use for all of them.)

#include <gtest/gtest.h>

#include <exception>
#include <set>
#include <string>
#include <string_view>

#include "AllDescriptors.h"

namespace {

TEST(DescriptorsTest, EveryDeclaredTypeBuildsItsFieldTable) {
    const auto types = cutlane::test::allDescriptors();
    std::set<std::string_view> names;
    for (const auto& type : types) {
        names.insert(type.name);
        try {
            type.buildTable();
        } catch (const std::exception& e) {
            ADD_FAILURE() << type.name << ": " << e.what();
        }
    }
    // The list really comes from the headers (a broken scan would check nothing).
    EXPECT_EQ(names.size(), types.size()) << "a type is declared twice";
    for (std::string_view known : {"ConformRate", "TimeMap", "Timept", "ImportOptions", "ImportOption"}) {
        EXPECT_TRUE(names.contains(known)) << known;
    }
}

}  // namespace

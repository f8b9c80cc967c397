#include "cutlane/model/ID.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace cutlane {

// Stand-ins for element types declared elsewhere in the library.
struct Asset {
    static constexpr std::string_view typeName = "Asset";
};
struct Format {
    static constexpr std::string_view typeName = "Format";
};

namespace {

TEST(ID, ComparesWholeTextsExactly) {
    EXPECT_NE(ID("r1"), ID("R1"));
    EXPECT_NE(ID("r1"), ID("r1 "));
    EXPECT_EQ(ID("r1"), ID(std::string("r1")));
    EXPECT_EQ(ID("").value(), "");
    EXPECT_EQ(ID("r1").description(), "<r1>");
    EXPECT_EQ(ID("").description(), "<>");
    EXPECT_EQ(ID("r1").debugLabel(), "r1");
    std::unordered_set<ID> ids = {ID("r1"), ID("r1"), ID("R1")};
    EXPECT_EQ(ids.size(), 2u);
}

TEST(ID, AttributeTextIsKeptUnchanged) {
    for (const char* text : {"r1", "", " r 1 ", "&<>", "ü"}) {
        const auto id = ID::fromAttributeValue(text);
        ASSERT_TRUE(id.has_value());
        EXPECT_EQ(id->attributeValue(), text);
        const auto ref = IDREF<Asset>::fromAttributeValue(text);
        ASSERT_TRUE(ref.has_value());
        EXPECT_EQ(ref->attributeValue(), text);
    }
}

TEST(IDREF, TextNamesItsTypeButEqualityIgnoresIt) {
    const IDREF<Asset> asset = "r1";
    const IDREF<Format> format = "r1";
    EXPECT_EQ(asset.description(), "<<r1> (Cutlane.Asset)>");
    EXPECT_EQ(format.description(), "<<r1> (Cutlane.Format)>");
    EXPECT_EQ(asset.debugLabel(), "r1");
    EXPECT_EQ(asset, IDREF<Asset>(ID("r1")));
    EXPECT_NE(asset, IDREF<Asset>("r2"));
    EXPECT_EQ(std::hash<IDREF<Asset>>{}(asset), std::hash<ID>{}(ID("r1")));
    EXPECT_EQ(asset.id(), format.id());
}

}  // namespace
}  // namespace cutlane

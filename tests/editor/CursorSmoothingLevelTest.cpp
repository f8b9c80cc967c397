#include "core/editor/CursorSmoothingLevel.h"

#include <gtest/gtest.h>

namespace vistrel {
namespace {

TEST(CursorSmoothingLevelTest, RawTextsRoundTripInDeclarationOrder) {
    const std::array<std::string_view, 5> texts = {"None", "Light", "Smooth", "Very Smooth", "Cinematic"};
    for (size_t i = 0; i < texts.size(); ++i) {
        CursorSmoothingLevel level = allCursorSmoothingLevels[i];
        EXPECT_EQ(rawValue(level), texts[i]);
        EXPECT_EQ(cursorSmoothingLevelFromRawValue(texts[i]), level);
    }
}

TEST(CursorSmoothingLevelTest, CaseNamesAndOtherTextsAreNotLevels) {
    for (std::string_view text : {"verySmooth", "none", "cinematic", "", "Very  Smooth", "Smooth "}) {
        EXPECT_FALSE(cursorSmoothingLevelFromRawValue(text).has_value()) << text;
    }
}

}  // namespace
}  // namespace vistrel

#include "core/timeline/TimelineExportSettings.h"

#include <gtest/gtest.h>

namespace vistrel {
namespace {

TEST(TimelineExportSettings, StartsFromTheDefaults) {
    const TimelineExportSettings s;
    EXPECT_EQ(s.webcamPosition, WebcamPosition::bottomRight);
    EXPECT_EQ(s.webcamScale, 0.15);
    EXPECT_TRUE(s.webcamRoundCorners);
    EXPECT_TRUE(s.includeCursorVideo);
    EXPECT_EQ(s.cursorRenderMode, CursorRenderMode::embedInContainer);
    EXPECT_EQ(s.cursorScale, 1.5);
    EXPECT_EQ(s.cursorSmoothing, CursorSmoothingLevel::cinematic);
    EXPECT_TRUE(s.showClickHighlight);
    EXPECT_EQ(s.clickHighlightRadius, 30.0);
    EXPECT_EQ(s.clickHighlightColor, ClickHighlightColor::blue);
    EXPECT_FALSE(s.enableCursorSway);
    EXPECT_TRUE(s.includeZoomRegions);
    EXPECT_EQ(s.zoomEffectType, ZoomEffectType::transform);
    EXPECT_EQ(s.zoomLevel, 2.0);
    EXPECT_EQ(s.backgroundBlur, 0.07);
    EXPECT_EQ(s.backgroundDarken, 0.98);
    EXPECT_TRUE(s.smartZoom);
    EXPECT_TRUE(s.zoomOutFreeze);
    EXPECT_TRUE(s.allowBlackBorders);
    EXPECT_EQ(s.backgroundStyle, BackgroundStyle::none);
    EXPECT_EQ(s.backgroundColor, (CodableColor{0.09, 0.10, 0.13, 1.0}));
    EXPECT_EQ(s.backgroundGradientStartColor, (CodableColor{0.16, 0.22, 0.55, 1.0}));
    EXPECT_EQ(s.backgroundGradientEndColor, (CodableColor{0.72, 0.31, 0.52, 1.0}));
    EXPECT_FALSE(s.backgroundImageURL.has_value());
    EXPECT_FALSE(s.includeCaptions);
    EXPECT_EQ(s.captionLocale, "en-US");
}

template <class E>
std::vector<std::string_view> rawTexts() {
    std::vector<std::string_view> texts;
    for (E value : allCases<E>()) {
        texts.push_back(rawValue(value));
        EXPECT_EQ(fromRawValue<E>(rawValue(value)), value);
    }
    return texts;
}

TEST(TimelineExportSettings, OptionEnumerationsListTheirRawTextsInDeclarationOrder) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(rawTexts<WebcamPosition>(),
              (V{"Bottom Right", "Bottom Left", "Top Right", "Top Left", "Bottom Center", "Top Center"}));
    EXPECT_EQ(allCases<WebcamPosition>().front(), WebcamPosition::bottomRight);
    EXPECT_EQ(allCases<WebcamPosition>().back(), WebcamPosition::topCenter);
    EXPECT_EQ(rawTexts<CursorRenderMode>(), (V{"Overlay", "Container"}));
    EXPECT_EQ(rawTexts<ZoomEffectType>(), (V{"Callout", "Transform"}));
    EXPECT_EQ(rawTexts<BackgroundStyle>(), (V{"None", "Solid", "Gradient", "Image"}));
    EXPECT_EQ(rawTexts<ClickHighlightColor>(), (V{"Yellow", "Blue", "Red", "Green", "White", "Custom"}));
}

TEST(TimelineExportSettings, OnlyTheExactRawTextMakesAnOption) {
    for (std::string_view text : {"bottomRight", "bottom right", "BOTTOM RIGHT", "", "Bottom Right "}) {
        EXPECT_EQ(fromRawValue<WebcamPosition>(text), std::nullopt) << text;
    }
    EXPECT_EQ(fromRawValue<CursorRenderMode>("embedInContainer"), std::nullopt);
    EXPECT_EQ(fromRawValue<BackgroundStyle>("solidColor"), std::nullopt);
    EXPECT_EQ(fromRawValue<BackgroundStyle>("Solid"), BackgroundStyle::solidColor);
}

TEST(TimelineExportSettings, ClickHighlightColoursAreTranslucentAndCustomIsYellow) {
    for (ClickHighlightColor c : allCases<ClickHighlightColor>()) EXPECT_EQ(color(c).alpha, 0.4);
    EXPECT_EQ(color(ClickHighlightColor::custom), color(ClickHighlightColor::yellow));
    EXPECT_EQ(color(ClickHighlightColor::yellow), (CodableColor{1, 1, 0, 0.4}));
    EXPECT_EQ(color(ClickHighlightColor::white), (CodableColor{1, 1, 1, 0.4}));
    EXPECT_NE(color(ClickHighlightColor::blue), color(ClickHighlightColor::red));
}

TEST(TimelineExportSettings, CopiesAreIndependent) {
    TimelineExportSettings a;
    TimelineExportSettings b = a;
    b.backgroundColor.red = 1;
    b.captionLocale = "de-DE";
    EXPECT_EQ(a.backgroundColor.red, 0.09);
    EXPECT_EQ(a.captionLocale, "en-US");
}

}  // namespace
}  // namespace vistrel

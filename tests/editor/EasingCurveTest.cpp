#include "core/editor/EasingCurve.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/support/Json.h"

namespace vistrel {
namespace {

TEST(EasingCurveTest, RawTextsAreTheCaseNamesInDeclarationOrder) {
    const std::array<std::string_view, 5> texts = {"linear", "easeIn", "easeOut", "easeInOut", "spring"};
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(rawValue(allEasingCurves[i]), texts[i]);
        EXPECT_EQ(easingCurveFromRawValue(texts[i]), allEasingCurves[i]);
    }
    for (std::string_view text : {"Linear", "ease-in", "EaseInOut", "", "spring "}) {
        EXPECT_FALSE(easingCurveFromRawValue(text).has_value()) << text;
    }
}

TEST(EasingCurveTest, EveryCurveStartsAtZeroAndEndsExactlyAtOne) {
    for (EasingCurve curve : allEasingCurves) {
        EXPECT_EQ(apply(curve, 0.0), 0.0) << rawValue(curve);
        EXPECT_EQ(apply(curve, 1.0), 1.0) << rawValue(curve);
    }
}

TEST(EasingCurveTest, ValuesAtKnownPoints) {
    struct Case {
        EasingCurve curve;
        double t;
        double expected;
    };
    const Case cases[] = {
        {EasingCurve::linear, 0.3, 0.3},
        {EasingCurve::easeIn, 0.5, 0.25},
        {EasingCurve::easeOut, 0.5, 0.75},
        {EasingCurve::easeInOut, 0.25, 0.125},
        {EasingCurve::easeInOut, 0.5, 0.5},  // the second branch applies at exactly 0.5
        {EasingCurve::easeInOut, 0.75, 0.875},
        {EasingCurve::spring, 0.1, 1.25},  // 1 + 0.5·sin(π/6): overshoots just after the start
        // No clamping outside 0…1.
        {EasingCurve::easeIn, 2.0, 4.0},
        {EasingCurve::easeOut, -1.0, -3.0},
        {EasingCurve::linear, -0.5, -0.5},
        {EasingCurve::easeInOut, 1.5, 0.5},  // 1 − 0.5·(2 − 3)²
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(apply(c.curve, c.t), c.expected, 1e-12) << rawValue(c.curve) << " at " << c.t;
    }
}

TEST(EasingCurveTest, SpringSettlesTowardsOne) {
    EXPECT_GT(apply(EasingCurve::spring, 0.1), 1.0);
    EXPECT_NEAR(apply(EasingCurve::spring, 0.99), 1.0, 1e-3);
    // The formula itself would give 1 − 2^(−10)·sin(…) at t = 1; the curve pins the end.
    EXPECT_EQ(apply(EasingCurve::spring, 1.0), 1.0);
}

TEST(EasingCurveTest, JsonFormIsTheRawTextAndUnknownTextsFail) {
    for (EasingCurve curve : allEasingCurves) {
        json::Value value = json::toJson(curve);
        EXPECT_EQ(value.get<std::string>(), rawValue(curve));
        EXPECT_EQ(json::asEasingCurve(value, "easing"), curve);
    }
    EXPECT_THROW(json::asEasingCurve(json::Value("bounce"), "easing"), json::DecodingError);
    EXPECT_THROW(json::asEasingCurve(json::Value(1), "easing"), json::DecodingError);
}

}  // namespace
}  // namespace vistrel

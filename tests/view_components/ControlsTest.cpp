#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QSignalSpy>
#include <QTest>

#include "designkit/OrvaneButton.h"
#include "designkit/OrvaneTypography.h"
#include "views/components/FilterChip.h"
#include "views/components/OrvaneSegmentedControl.h"
#include "views/components/OrvaneSlider.h"
#include "views/components/OrvaneSpinner.h"
#include "views/components/OrvaneToggle.h"
#include "views/components/VistrelButtonStyle.h"
#include "views/components/VisualEffectView.h"

using namespace vistrel::views;
using vistrel::designkit::Color;

namespace {

TEST(VistrelButtonStyle, VariantColoursPressedAndNot) {
    using V = VistrelButtonStyle::Variant;
    using S = VistrelButtonStyle::Size;
    struct Case {
        V variant;
        bool pressed;
        Color text, background, border;
    };
    const Case cases[] = {
        {V::primary, false, Color::white, Color::accentColor, Color::clear},
        {V::primary, true, Color::white, Color::accentColor.withOpacity(0.8), Color::clear},
        {V::secondary, false, Color::primary, Color::primary.withOpacity(0.05),
         Color::primary.withOpacity(0.08)},
        {V::secondary, true, Color::primary, Color::primary.withOpacity(0.1),
         Color::primary.withOpacity(0.08)},
        {V::ghost, false, Color::secondary, Color::clear, Color::clear},  // no fill, no border until pressed
        {V::ghost, true, Color::primary, Color::primary.withOpacity(0.05), Color::clear},
        {V::destructive, false, Color::systemRed, Color::systemRed.withOpacity(0.1),
         Color::systemRed.withOpacity(0.2)},
        {V::destructive, true, Color::systemRed, Color::systemRed.withOpacity(0.15),
         Color::systemRed.withOpacity(0.2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.variant) * 2 + c.pressed);
        const auto look = VistrelButtonStyle(c.variant, S::medium).look(c.pressed);
        EXPECT_EQ(look.foreground, c.text);
        EXPECT_EQ(look.background, c.background);
        EXPECT_EQ(look.border, c.border);
        EXPECT_DOUBLE_EQ(look.scale, c.pressed ? 0.98 : 1.0);
        EXPECT_DOUBLE_EQ(look.cornerRadius, 10);
    }
    const auto small = VistrelButtonStyle(V::primary, S::small).look(false);
    const auto large = VistrelButtonStyle(V::primary, S::large).look(false);
    EXPECT_EQ(small.padding, QMarginsF(10, 6, 10, 6));
    EXPECT_EQ(small.font.pixelSize(), 10);
    EXPECT_EQ(large.padding, QMarginsF(24, 14, 24, 14));
    EXPECT_EQ(large.font.pixelSize(), 14);
    EXPECT_EQ(large.font.weight(), QFont::DemiBold);
}

TEST(IconButtonStyle, IconAtFortyFivePercentOfTheFrame) {
    const IconButtonStyle style(28);
    EXPECT_DOUBLE_EQ(style.iconPointSize(), 12.6);
    EXPECT_EQ(*style.look(false).frame, QSizeF(28, 28));
    EXPECT_EQ(style.look(false).foreground, Color::secondary);
    EXPECT_EQ(style.look(true).foreground, Color::primary);
    EXPECT_EQ(style.look(true).background, Color::primary.withOpacity(0.1));
    EXPECT_DOUBLE_EQ(style.look(true).scale, 0.92);
    vistrel::designkit::OrvaneStyledButton button(QString(), IconButtonStyle::make(28));
    EXPECT_EQ(button.sizeHint(), QSize(28, 28));
}

TEST(OrvaneToggle, OnlyTheSwitchToggles) {
    OrvaneToggle toggle("Cursor layer", false);
    toggle.resize(240, 30);
    QSignalSpy spy(&toggle, &OrvaneToggle::toggled);
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(10, 15));  // on the label
    EXPECT_FALSE(toggle.isOn());
    EXPECT_EQ(spy.count(), 0);
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, toggle.switchRect().center().toPoint());
    EXPECT_TRUE(toggle.isOn());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    EXPECT_EQ(toggle.switchRect().size(), QSizeF(44, 26));
    EXPECT_EQ(OrvaneToggleStyle::trackColor(true), Color::accentColor);
    EXPECT_EQ(OrvaneToggleStyle::trackColor(false), Color::primary.withOpacity(0.1));
    EXPECT_DOUBLE_EQ(OrvaneToggleStyle::knobOffset(true), 9);
    EXPECT_DOUBLE_EQ(OrvaneToggleStyle::knobOffset(false), -9);
}

TEST(FilterChip, ActiveOutweighsSuggestion) {
    struct Case {
        bool active, suggestion;
        Color foreground;
        double opacity;
    };
    const Case cases[] = {{true, false, Color::accentColor, 1.0},
                          {true, true, Color::accentColor, 1.0},
                          {false, true, Color::secondary, 0.7},
                          {false, false, Color::primary, 1.0}};
    for (const auto& c : cases) {
        FilterChip chip("Clicks", std::string("cursorarrow"), c.active, c.suggestion, nullptr);
        EXPECT_EQ(chip.foreground(), c.foreground);
        EXPECT_DOUBLE_EQ(chip.chipOpacity(), c.opacity);
        EXPECT_EQ(chip.fill(),
                  c.active ? Color::accentColor.withOpacity(0.2) : Color::primary.withOpacity(0.05));
        EXPECT_EQ(chip.border(), c.active ? Color::accentColor.withOpacity(0.5) : Color::clear);
        EXPECT_EQ(chip.labelFont().weight(), c.active ? QFont::DemiBold : QFont::Normal);
    }
    int calls = 0;
    FilterChip chip("All", std::nullopt, false, false, [&] { ++calls; });
    chip.resize(chip.sizeHint());
    QTest::mouseClick(&chip, Qt::LeftButton, {}, chip.rect().center());
    EXPECT_EQ(calls, 1);
}

TEST(OrvaneSegmentedControl, HighlightsEverySegmentEqualToTheSelection) {
    OrvaneSegmentedControl control(QVariant(2), {{1, "One"}, {2, "Two"}, {2, "Also two"}, {3, "Three"}});
    control.resize(control.sizeHint());
    EXPECT_FALSE(control.isSegmentSelected(0));
    EXPECT_TRUE(control.isSegmentSelected(1));
    EXPECT_TRUE(control.isSegmentSelected(2));
    EXPECT_FALSE(control.isSegmentSelected(3));
    control.setSelection(QVariant(7));
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(control.isSegmentSelected(i));

    QSignalSpy spy(&control, &OrvaneSegmentedControl::selectionChanged);
    QTest::mouseClick(&control, Qt::LeftButton, {}, control.segmentRect(3).center().toPoint());
    EXPECT_EQ(control.selection(), QVariant(3));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0), QVariant(3));
    // Segments are 2 points apart inside a 3-point frame.
    EXPECT_DOUBLE_EQ(control.segmentRect(0).left(), 3);
    EXPECT_DOUBLE_EQ(control.segmentRect(1).left(), control.segmentRect(0).right() + 2);
}

TEST(OrvaneSegmentedControl, AWiderControlWidensEverySegmentToItsRightEnd) {
    OrvaneSegmentedControl control(QVariant(1), {{1, "None"}, {2, "Solid"}, {3, "Gradient"}, {4, "Image"}});
    const QSize natural = control.sizeHint();
    control.resize(natural);
    std::vector<double> widths;
    for (int i = 0; i < 4; ++i) widths.push_back(control.segmentRect(i).width());
    EXPECT_NEAR(control.segmentRect(3).right() + 3, natural.width(), 1.0);

    control.resize(natural.width() + 100, natural.height());  // a fixed-width picker
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(control.segmentRect(i).width(), widths[i] + 25, 1e-9) << i;
    EXPECT_NEAR(control.segmentRect(3).right() + 3, control.width(), 1e-9) << "no empty space at the end";
    EXPECT_DOUBLE_EQ(control.segmentRect(1).left(), control.segmentRect(0).right() + 2);
    // A click near the right end lands on the last segment.
    QSignalSpy spy(&control, &OrvaneSegmentedControl::selectionChanged);
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(control.width() - 6, control.height() / 2));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0), QVariant(4));
}

// A picker narrower than its segments' natural width (the export window's 110-point MP4/MOV
// picker): every segment, the selected one's highlight included, stays inside the control and
// still holds its whole label.
TEST(OrvaneSegmentedControl, ANarrowerControlKeepsEverySegmentAndLabelInside) {
    OrvaneSegmentedControl control(QVariant(QStringLiteral("mov")),
                                   {{QStringLiteral("mp4"), "MP4"}, {QStringLiteral("mov"), "MOV"}});
    control.setFixedWidth(110);
    ASSERT_GT(control.sizeHint().width(), 110) << "the case needs a picker narrower than its natural width";
    control.resize(110, control.sizeHint().height());
    const QFontMetricsF metrics(
        vistrel::designkit::orvaneFont(12, vistrel::designkit::OrvaneFontWeight::medium));
    const QStringList labels = {"MP4", "MOV"};
    for (int i = 0; i < 2; ++i) {
        const QRectF segment = control.segmentRect(i);
        EXPECT_GE(segment.left(), 0) << i;
        EXPECT_LE(segment.right(), control.width()) << i << ": cut at the control's right edge";
        EXPECT_GE(segment.width(), metrics.horizontalAdvance(labels[i])) << i;
    }
    EXPECT_DOUBLE_EQ(control.segmentRect(1).left(), control.segmentRect(0).right() + 2);
}

class SliderTest : public ::testing::Test {
protected:
    SliderTest() : slider(0.5, 0, 2, "Zoom", true, "%.2fx") {
        slider.resize(200, slider.sizeHint().height());
    }
    QPoint thumbCentre() const { return slider.thumbRect().center().toPoint(); }
    int trackY() const { return static_cast<int>(slider.trackRect().center().y()); }
    OrvaneSlider slider;
};

TEST_F(SliderTest, ThumbSitsAtTheEndOfTheFill) {
    EXPECT_DOUBLE_EQ(slider.fraction(), 0.25);
    EXPECT_DOUBLE_EQ(slider.thumbRect().center().x(), 50);
    EXPECT_EQ(slider.valueText(), "0.50x");
}

TEST_F(SliderTest, DraggingFollowsThePointerAndPinsAtTheBounds) {
    QSignalSpy spy(&slider, &OrvaneSlider::valueChanged);
    QTest::mousePress(&slider, Qt::LeftButton, {}, thumbCentre());
    QTest::mouseMove(&slider, QPoint(150, trackY()));
    EXPECT_DOUBLE_EQ(slider.value(), 1.5);
    QTest::mouseMove(&slider, QPoint(260, trackY()));
    EXPECT_DOUBLE_EQ(slider.value(), 2.0);
    QTest::mouseMove(&slider, QPoint(-40, trackY()));
    EXPECT_DOUBLE_EQ(slider.value(), 0.0);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(-40, trackY()));
    EXPECT_EQ(spy.count(), 3);
}

TEST_F(SliderTest, ShortDragsAndRailClicksChangeNothing) {
    QTest::mousePress(&slider, Qt::LeftButton, {}, thumbCentre());
    QTest::mouseMove(&slider, thumbCentre() + QPoint(9, 0));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, thumbCentre() + QPoint(9, 0));
    EXPECT_DOUBLE_EQ(slider.value(), 0.5);
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(170, trackY()));
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(170, trackY()));
    QTest::mouseMove(&slider, QPoint(120, trackY()));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(120, trackY()));
    EXPECT_DOUBLE_EQ(slider.value(), 0.5);
}

TEST(OrvaneSpinner, StartsTurningWhenFirstShown) {
    QWidget host;
    host.setAttribute(Qt::WA_DontShowOnScreen);
    auto* spinner = new OrvaneSpinner(24, 2, &host);
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_EQ(spinner->sizeHint(), QSize(24, 24));
    host.show();
    EXPECT_TRUE(spinner->isAnimating());
    const double before = spinner->angle();
    EXPECT_TRUE(QTest::qWaitFor([&] { return spinner->angle() != before; }, 20000));
}

TEST(VisualEffectView, MaterialChangesInPlace) {
    using vistrel::designkit::BlendingMode;
    using vistrel::designkit::Material;
    VisualEffectView view(Material::hudWindow, BlendingMode::behindWindow);
    // Without a compositor a behind-window material is drawn opaque.
    EXPECT_DOUBLE_EQ(view.paintedColor().opacity, 1.0);
    view.setMaterial(Material::sidebar);
    view.setBlendingMode(BlendingMode::withinWindow);
    EXPECT_EQ(view.material(), Material::sidebar);
    EXPECT_LT(view.paintedColor().opacity, 1.0);
}

}  // namespace

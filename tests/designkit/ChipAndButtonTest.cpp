#include <gtest/gtest.h>

#include <QTest>

#include "designkit/OrvaneApplicationStyle.h"
#include "designkit/OrvaneButton.h"
#include "designkit/OrvaneChip.h"
#include "designkit/OrvaneStatus.h"
#include "designkit/OrvaneTypography.h"

using namespace vistrel::designkit;

namespace {

const Color tint = Color::orvaneAccent;
const Color red = Color::orvaneRecording;

TEST(OrvaneChipChrome, FillAndBorderPerStyleAndSelection) {
    struct Case {
        OrvaneChipStyle style;
        bool selected;
        Color fill;
        Color border;
    };
    const Case cases[] = {
        {OrvaneChipStyle::standard(), true, tint.withOpacity(0.2), tint.withOpacity(0.5)},
        {OrvaneChipStyle::standard(), false, Color::orvaneChipFill, Color::clear},
        {OrvaneChipStyle::plain(), true, Color::clear, tint.withOpacity(0.5)},
        {OrvaneChipStyle::plain(), false, Color::clear, Color::orvaneAccentStrokeFaint},
        {OrvaneChipStyle::tabBare(), true, Color::clear, Color::clear},
        {OrvaneChipStyle::tabBare(), false, Color::clear, Color::clear},
        {OrvaneChipStyle::colored(red), true, red.withOpacity(0.9), Color::clear},
        {OrvaneChipStyle::colored(red), false, Color::orvaneChipFill, red.withOpacity(0.3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style.kind) * 2 + c.selected);
        OrvaneChipChrome chrome{c.selected, tint, c.style, OrvaneChipSize::compact};
        EXPECT_EQ(chrome.fill(), c.fill);
        EXPECT_EQ(chrome.border(), c.border);
    }
    EXPECT_EQ(OrvaneChipStyle::colored(red), OrvaneChipStyle::colored(red));
    EXPECT_NE(OrvaneChipStyle::colored(red), OrvaneChipStyle::colored(tint));
}

OrvaneChip* chip(OrvaneChipStyle style, bool selected, bool disabled = false,
                 OrvaneChipSize size = OrvaneChipSize::compact, std::function<void()> action = nullptr) {
    return new OrvaneChip("Clicks", std::nullopt, selected, tint, style, size, disabled, nullptr,
                          std::move(action));
}

TEST(OrvaneChip, ForegroundPerStyleAndState) {
    struct Case {
        OrvaneChipStyle style;
        bool selected;
        Color foreground;
    };
    const Case cases[] = {
        {OrvaneChipStyle::standard(), true, tint},
        {OrvaneChipStyle::standard(), false, Color::orvaneTextSecondary},
        {OrvaneChipStyle::plain(), true, tint},
        {OrvaneChipStyle::plain(), false, Color::orvaneTextSecondary},
        {OrvaneChipStyle::tabBare(), true, Color::white},
        {OrvaneChipStyle::tabBare(), false, Color::orvaneTextSecondary},
        {OrvaneChipStyle::colored(red), true, Color::white},
        {OrvaneChipStyle::colored(red), false, red},
    };
    for (const auto& c : cases) {
        std::unique_ptr<OrvaneChip> w(chip(c.style, c.selected));
        EXPECT_EQ(w->foreground(), c.foreground);
        EXPECT_EQ(w->labelFont().weight(), c.selected ? QFont::DemiBold : QFont::Medium);
    }
}

TEST(OrvaneChip, DisabledChipKeepsItsChromeShowsTertiaryTextAndDoesNotAct) {
    int calls = 0;
    std::unique_ptr<OrvaneChip> disabled(
        chip(OrvaneChipStyle::standard(), true, true, OrvaneChipSize::compact, [&] { ++calls; }));
    std::unique_ptr<OrvaneChip> enabled(
        chip(OrvaneChipStyle::standard(), true, false, OrvaneChipSize::compact, [&] { ++calls; }));
    disabled->resize(disabled->sizeHint());
    enabled->resize(enabled->sizeHint());
    EXPECT_EQ(disabled->foreground(), Color::orvaneTextTertiary);
    EXPECT_EQ(disabled->chrome().fill(), enabled->chrome().fill());
    EXPECT_EQ(disabled->chrome().border(), enabled->chrome().border());
    QTest::mouseClick(disabled.get(), Qt::LeftButton, {}, disabled->rect().center());
    EXPECT_EQ(calls, 0);
    QTest::mouseClick(enabled.get(), Qt::LeftButton, {}, enabled->rect().center());
    EXPECT_EQ(calls, 1);
}

TEST(OrvaneChip, SizeChangesOnlyThePadding) {
    std::unique_ptr<OrvaneChip> compact(
        chip(OrvaneChipStyle::standard(), false, false, OrvaneChipSize::compact));
    std::unique_ptr<OrvaneChip> comfortable(
        chip(OrvaneChipStyle::standard(), false, false, OrvaneChipSize::comfortable));
    EXPECT_EQ(compact->labelFont(), comfortable->labelFont());
    EXPECT_EQ(compact->chrome().padding(), QMarginsF(8, 4, 8, 4));
    EXPECT_EQ(comfortable->chrome().padding(), QMarginsF(10, 6, 10, 6));
    EXPECT_EQ(comfortable->sizeHint() - compact->sizeHint(), QSize(4, 4));
}

TEST(OrvaneButtonStyles, ShorthandsAndPressedLooks) {
    EXPECT_EQ(OrvaneIconButtonStyle::orvaneIcon()->size, 32);
    EXPECT_FALSE(OrvaneButtonStyle::orvane()->isActive);
    const OrvaneButtonStyle active(true);
    EXPECT_EQ(active.look(false).background, Color::orvaneAccentBackground);
    EXPECT_EQ(OrvaneButtonStyle(false).look(false).background, Color::clear);
    EXPECT_EQ(active.look(true).border, Color::white.withOpacity(0.15));
    EXPECT_EQ(active.look(false).border, Color::white.withOpacity(0.08));
    EXPECT_DOUBLE_EQ(active.look(true).opacity, 0.8);
    const OrvaneIconButtonStyle icon(40);
    EXPECT_EQ(icon.look(true).background, Color::orvaneSelection);
    EXPECT_EQ(icon.look(false).background, Color::clear);
    EXPECT_EQ(*icon.look(false).frame, QSizeF(40, 40));
}

TEST(OrvaneStyledButton, FollowsThePressedStateAndSizesToItsLabel) {
    OrvaneStyledButton button("Export", OrvaneButtonStyle::orvane(true));
    button.resize(button.sizeHint());
    EXPECT_GT(button.sizeHint().width(), 24);
    QTest::mousePress(&button, Qt::LeftButton, {}, button.rect().center());
    EXPECT_DOUBLE_EQ(button.pressAmount(), 1.0);  // no animation in this style
    EXPECT_DOUBLE_EQ(button.currentLook().opacity, 0.8);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, button.rect().center());
    EXPECT_DOUBLE_EQ(button.pressAmount(), 0.0);
}

TEST(Typography, NamedStylesUseTheirFaceSizeAndColour) {
    const auto caption = orvaneCaption();
    EXPECT_EQ(caption.font.pixelSize(), 13);
    EXPECT_EQ(caption.font.weight(), QFont::Normal);
    ASSERT_TRUE(caption.foreground.has_value());
    EXPECT_EQ(*caption.foreground, Color::orvaneTextSecondary);
    QWidget w;
    caption.applyTo(&w);
    EXPECT_EQ(w.font().pixelSize(), 13);
    EXPECT_EQ(w.palette().color(QPalette::WindowText), Color::orvaneTextSecondary.toQColor());
    EXPECT_EQ(orvaneLargeTitle().font.pixelSize(), 22);
    EXPECT_EQ(orvaneLargeTitle().font.weight(), QFont::DemiBold);
    EXPECT_FALSE(orvaneControl().foreground.has_value());
    EXPECT_EQ(*orvaneMicro().foreground, Color::orvaneTextTertiary);
    EXPECT_EQ(fontName(OrvaneFontWeight::heavy), "AvenirNext-Heavy");
}

TEST(StatusComponents, PillBadgeShowsUpperCaseAndStyleColours) {
    OrvanePillBadge soft("beta", tint, OrvanePillBadgeStyle::soft);
    OrvanePillBadge solid("beta", tint, OrvanePillBadgeStyle::solid);
    EXPECT_EQ(soft.displayedText(), "BETA");
    EXPECT_EQ(soft.fillColor(), tint.withOpacity(0.18));
    EXPECT_EQ(soft.textColor(), tint);
    EXPECT_EQ(solid.fillColor(), tint);
    EXPECT_EQ(solid.textColor(), Color::white);
}

}  // namespace

namespace {

TEST(OrvaneApplicationStyle, DarkPaletteWithTheAccentAsHighlight) {
    const QPalette p = vistrel::designkit::orvanePalette();
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Highlight), Color::accentColor.toQColor());
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Text), QColor(Qt::white));
    EXPECT_LT(p.color(QPalette::Active, QPalette::Window).lightness(), 40);
    EXPECT_LT(p.color(QPalette::Disabled, QPalette::Text).alphaF(), 0.5);
}

}  // namespace

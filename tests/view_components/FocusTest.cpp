// Keyboard use of the styled controls: each takes the focus by Tab and shows the kit's focus
// ring while it has it; its keys act on it.
#include <gtest/gtest.h>

#include <functional>

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "FocusRingPixels.h"
#include "designkit/OrvaneButton.h"
#include "designkit/OrvaneChip.h"
#include "designkit/OrvaneFocusRing.h"
#include "views/components/FilterChip.h"
#include "views/components/OrvaneSegmentedControl.h"
#include "views/components/OrvaneSlider.h"
#include "views/components/OrvaneToggle.h"
#include "views/components/VistrelButtonStyle.h"

using namespace vistrel::views;
using vistrel::designkit::showsFocusRing;
using vistrel::test::frameInWindow;
using vistrel::test::ringColouredPixels;

namespace {

// One control in a window that keeps a click's focus itself.
struct ControlWindow {
    QWidget window;
    explicit ControlWindow(QWidget* control) {
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(30, 30, 30, 30);
        column->addWidget(control);
        column->addStretch(1);
        vistrel::test::showHoldingTheKeyboard(window, QSize(360, 160));
    }
    QImage grab() { return vistrel::test::grabbed(window); }
};

TEST(ControlFocus, EveryControlTakesTabAndShowsTheRingButNotAfterAClick) {
    struct Case {
        const char* name;
        std::function<QWidget*()> make;
    };
    const Case cases[] = {
        {"button",
         [] {
             return new vistrel::designkit::OrvaneStyledButton(
                 "Export", VistrelButtonStyle::make(VistrelButtonStyle::Variant::primary,
                                                    VistrelButtonStyle::Size::medium));
         }},
        {"toggle", [] { return new OrvaneToggle("Generate captions", true); }},
        {"segmented control",
         [] {
             return new OrvaneSegmentedControl(QVariant(30),
                                               {{24, "24 fps"}, {30, "30 fps"}, {60, "60 fps"}});
         }},
        {"slider", [] { return new OrvaneSlider(1.6, 1, 3, "Zoom scale", true, "%.2fx"); }},
        {"filter chip",
         [] { return new FilterChip("Clicks", std::string("cursorarrow"), true, false, nullptr); }},
        {"kit chip",
         [] {
             return new vistrel::designkit::OrvaneChip(
                 "Plain", std::nullopt, true, vistrel::designkit::Color::orvaneAccent,
                 vistrel::designkit::OrvaneChipStyle::plain(), vistrel::designkit::OrvaneChipSize::compact,
                 false, nullptr, nullptr);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* control = c.make();
        ControlWindow w(control);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
        EXPECT_EQ(control->focusPolicy(), Qt::TabFocus);

        // A click (on the toggle's switch, the slider's thumb, a segment) leaves no ring.
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
        EXPECT_NE(QApplication::focusWidget(), control);
        EXPECT_FALSE(showsFocusRing(control));
        EXPECT_EQ(ringColouredPixels(w.grab(), frameInWindow(*control)), 0);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), control);
        EXPECT_TRUE(showsFocusRing(control));
        EXPECT_GT(ringColouredPixels(w.grab(), frameInWindow(*control)), control->height());
    }
}

TEST(ControlFocus, SpaceFlipsTheToggle) {
    auto* toggle = new OrvaneToggle("Generate captions", false);
    ControlWindow w(toggle);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    QSignalSpy toggled(toggle, &OrvaneToggle::toggled);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(toggle, Qt::Key_Space);
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_TRUE(toggled[0][0].toBool());
    EXPECT_TRUE(toggle->isOn());
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_FALSE(toggle->isOn());
    QTest::keyClick(toggle, Qt::Key_Return);  // Return is the window's, not the switch's
    EXPECT_EQ(toggled.count(), 2);
}

TEST(ControlFocus, ArrowsChooseTheNeighbouringSegmentUpToEitherEnd) {
    auto* control =
        new OrvaneSegmentedControl(QVariant(30), {{24, "24 fps"}, {30, "30 fps"}, {60, "60 fps"}});
    ControlWindow w(control);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    QSignalSpy chosen(control, &OrvaneSegmentedControl::selectionChanged);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    struct Step {
        Qt::Key key;
        int selection;
        int emitted;
    };
    const Step steps[] = {{Qt::Key_Right, 60, 1}, {Qt::Key_Right, 60, 1}, {Qt::Key_Left, 30, 2},
                          {Qt::Key_Up, 24, 3},    {Qt::Key_Left, 24, 3},  {Qt::Key_Down, 30, 4}};
    for (const auto& step : steps) {
        QTest::keyClick(control, step.key);
        EXPECT_EQ(control->selection().toInt(), step.selection);
        EXPECT_EQ(chosen.count(), step.emitted);
    }
    // A selection that is no option: the first arrow forwards selects the first, backwards the last.
    control->setSelection(QVariant(25));
    QTest::keyClick(control, Qt::Key_Right);
    EXPECT_EQ(control->selection().toInt(), 24);
    control->setSelection(QVariant(25));
    QTest::keyClick(control, Qt::Key_Left);
    EXPECT_EQ(control->selection().toInt(), 60);
}

TEST(ControlFocus, KeysMoveTheSliderByItsStepAndPinItAtTheBounds) {
    auto* slider = new OrvaneSlider(50, 0, 200, "Corner radius", true, "%.0f");
    ControlWindow w(slider);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    QSignalSpy changed(slider, &OrvaneSlider::valueChanged);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_DOUBLE_EQ(slider->keyStep(), 2);  // a hundredth of the range
    struct Step {
        Qt::Key key;
        double value;
    };
    const Step steps[] = {{Qt::Key_Right, 52},  {Qt::Key_Up, 54},     {Qt::Key_Left, 52},
                          {Qt::Key_Down, 50},   {Qt::Key_PageUp, 70}, {Qt::Key_PageDown, 50},
                          {Qt::Key_End, 200},   {Qt::Key_Right, 200}, {Qt::Key_Home, 0},
                          {Qt::Key_PageDown, 0}};
    for (const auto& step : steps) {
        QTest::keyClick(slider, step.key);
        EXPECT_DOUBLE_EQ(slider->value(), step.value) << step.key;
    }
    // Each change once; the presses at a bound change nothing.
    EXPECT_EQ(changed.count(), 8);
    slider->setKeyStep(5);
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(slider->value(), 5);
}

}  // namespace

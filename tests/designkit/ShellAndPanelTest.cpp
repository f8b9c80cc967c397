#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QTest>

#include "designkit/OrvaneFloatingPanel.h"
#include "designkit/OrvaneSplitShell.h"
#include "designkit/OrvaneTrafficLights.h"

using namespace vistrel::designkit;

namespace {

std::unique_ptr<OrvaneSplitShell> shell(double min, double ideal, double max, bool collapsed = false) {
    auto s = std::make_unique<OrvaneSplitShell>(collapsed, Color::black, 0.95, Color::black, 0.95, min, ideal,
                                                max, new QLabel("sidebar"), new QLabel("content"));
    s->resize(1000, 600);
    return s;
}

TEST(OrvaneSplitShell, IdealWidthOutsideTheBoundsShowsUntilTheFirstDragChange) {
    auto s = shell(220, 400, 340);
    EXPECT_DOUBLE_EQ(s->sidebarWidth(), 400);
    EXPECT_EQ(s->sidebar()->width(), 400);
    s->dragChanged(0);
    EXPECT_DOUBLE_EQ(s->sidebarWidth(), 340);
}

TEST(OrvaneSplitShell, DragChangesAreMeasuredFromTheStartWidthAndClamped) {
    auto s = shell(220, 260, 340);
    struct Step {
        double translation;
        double width;
    };
    const Step steps[] = {{30, 290}, {-10, 250}, {200, 340}, {-100, 220}, {79, 339}};
    for (const auto& step : steps) {
        s->dragChanged(step.translation);
        EXPECT_DOUBLE_EQ(s->sidebarWidth(), step.width) << step.translation;
        EXPECT_EQ(s->dragStartWidth(), 260.0);
    }
    s->dragEnded();
    EXPECT_FALSE(s->dragStartWidth().has_value());
    s->dragChanged(-20);  // the second drag starts from what the first left
    EXPECT_DOUBLE_EQ(s->sidebarWidth(), 319);
}

TEST(OrvaneSplitShell, MinimumAboveMaximumAlwaysGivesTheMaximum) {
    auto s = shell(300, 260, 250);
    for (double t : {-100.0, 0.0, 100.0}) {
        s->dragChanged(t);
        EXPECT_DOUBLE_EQ(s->sidebarWidth(), 250);
    }
}

TEST(OrvaneSplitShell, CollapsedShellGivesTheContentTheFullWidthAndKeepsTheSidebarWidth) {
    auto s = shell(220, 260, 340);
    s->dragChanged(40);
    s->dragEnded();
    const int expandedContentX = s->content()->x();
    EXPECT_EQ(expandedContentX, 300 + 16 + 1);  // card, its two margins, the handle's own point
    EXPECT_EQ(s->resizeHandle()->geometry(), QRect(300 + 8, 0, 9, 600));  // reaches back over the margin
    s->setSidebarCollapsed(true);
    EXPECT_EQ(s->content()->geometry(), QRect(0, 0, 1000, 600));
    EXPECT_TRUE(s->sidebarCardFrame().isNull());
    EXPECT_FALSE(s->resizeHandle()->isVisibleTo(s.get()));
    s->setSidebarCollapsed(false);
    EXPECT_DOUBLE_EQ(s->sidebarWidth(), 300);
    EXPECT_EQ(s->content()->x(), expandedContentX);
}

TEST(OrvaneSplitShell, DraggingTheHandleWithThePointer) {
    auto s = shell(220, 260, 340);
    s->setAttribute(Qt::WA_DontShowOnScreen);
    s->show();
    QWidget* handle = s->resizeHandle();
    EXPECT_EQ(handle->cursor().shape(), Qt::SizeHorCursor);
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(4, 100));
    QTest::mouseMove(handle, QPoint(54, 100));
    EXPECT_DOUBLE_EQ(s->sidebarWidth(), 310);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(54, 100));
    EXPECT_FALSE(s->dragStartWidth().has_value());
}

TEST(OrvaneFloatingPanel, HeaderShowsOnlyTheButtonsItHasActionsFor) {
    int expands = 0, closes = 0;
    OrvaneFloatingPanel none("Inspector", std::nullopt, nullptr, nullptr, new QLabel("x"));
    EXPECT_EQ(none.expandButton(), nullptr);
    EXPECT_EQ(none.closeButton(), nullptr);
    OrvaneFloatingPanel closeOnly(
        "Inspector", std::string("slider.horizontal.3"), nullptr, [&] { ++closes; }, new QLabel("x"));
    EXPECT_EQ(closeOnly.expandButton(), nullptr);
    ASSERT_NE(closeOnly.closeButton(), nullptr);
    OrvaneFloatingPanel both(
        "Inspector", std::nullopt, [&] { ++expands; }, [&] { ++closes; }, new QLabel("x"));
    ASSERT_NE(both.expandButton(), nullptr);
    both.resize(300, 400);
    both.expandButton()->click();
    both.closeButton()->click();
    EXPECT_EQ(expands, 1);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(both.closeButton()->accessibleName(), "Close");
    EXPECT_EQ(both.expandButton()->accessibleName(), "Expand");
    OrvaneGlassSection section("Status", std::nullopt, new QLabel("x"));
    EXPECT_EQ(section.closeButton(), nullptr);
}

TEST(OrvaneFloatingPanelColumn, OuterMarginOnlyOnItsOwnSide) {
    OrvaneFloatingPanelColumn trailing(330, OrvaneFloatingPanelColumn::Edge::trailing);
    OrvaneFloatingPanelColumn leading(360, OrvaneFloatingPanelColumn::Edge::leading);
    EXPECT_EQ(trailing.layout()->contentsMargins(), QMargins(0, 8, 8, 8));
    EXPECT_EQ(leading.layout()->contentsMargins(), QMargins(8, 8, 0, 8));
    auto* panel = new OrvaneFloatingPanel("Zoom", std::nullopt, nullptr, nullptr, new QLabel("x"));
    trailing.addPanel(panel);
    EXPECT_EQ(panel->width(), 330);
}

TEST(OrvanePanelToggleButton, CallsItsActionAndKeepsNoStateOfItsOwn) {
    int calls = 0;
    OrvanePanelToggleButton button("sidebar.left", false, "Show Recordings", [&] { ++calls; });
    button.click();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(button.isActive());
    EXPECT_EQ(button.helpText(), "Show Recordings");
}

TEST(OrvaneTrafficLights, HoverLightsAllThreeAndButtonsActOnTheHostWindow) {
    OrvaneTrafficLights standalone;
    standalone.closeButton()->click();  // no window yet: nothing happens
    EXPECT_EQ(standalone.hostWindow(), nullptr);

    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    auto* lights = new OrvaneTrafficLights(&window);
    window.show();
    EXPECT_FALSE(lights->isHovering());
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(lights, &enter);
    EXPECT_TRUE(lights->isHovering());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(lights, &leave);
    EXPECT_FALSE(lights->isHovering());
    EXPECT_EQ(lights->closeButton()->accessibleName(), "Close Window");
    EXPECT_EQ(lights->minimizeButton()->accessibleName(), "Minimize Window");
    EXPECT_EQ(lights->zoomButton()->accessibleName(), "Zoom Window");
    EXPECT_EQ(lights->hostWindow(), &window);
    lights->closeButton()->click();
    EXPECT_FALSE(window.isVisible());
}

}  // namespace

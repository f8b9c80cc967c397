#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include "views/components/WindowPlacement.h"

using namespace vistrel::views;

namespace {

TEST(NewWindowGeometry, CentredOnTheAvailableAreaAndShrunkToItDownToTheMinimum) {
    struct Case {
        const char* name;
        QRect area;
        QSize size, minimum;
        QRect expected;
    };
    const Case cases[] = {
        {"fits", {0, 0, 1920, 1080}, {950, 700}, {}, {485, 190, 950, 700}},
        {"below a top panel", {0, 32, 1920, 1048}, {950, 700}, {}, {485, 206, 950, 700}},
        {"on the second screen", {1920, 0, 1280, 1024}, {950, 700}, {}, {2085, 162, 950, 700}},
        // A 1920 × 1080 screen at 2× less a 40-pixel panel: 960 × 520 points.
        {"too tall: as tall as the area", {0, 0, 960, 520}, {950, 700}, {600, 400}, {5, 0, 950, 520}},
        {"too large: the whole area", {0, 0, 960, 520}, {1400, 900}, {600, 400}, {0, 0, 960, 520}},
        {"the minimum is larger: at the area's top left",
         {0, 0, 683, 364},
         {1400, 900},
         {928, 574},
         {0, 0, 928, 574}},
        {"only its least width is larger", {10, 20, 683, 364}, {950, 300}, {700, 200}, {10, 52, 700, 300}},
    };
    for (const Case& c : cases) EXPECT_EQ(newWindowGeometry(c.area, c.size, c.minimum), c.expected) << c.name;
}

TEST(PlaceNewWindow, GivesAWindowNotShownYetItsPlaceAtTheSizeItAsksFor) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();

    // Sized by whoever made it, larger than the screen: shrunk, centred.
    QWidget large;
    large.setMinimumSize(200, 100);
    large.resize(area.width() + 500, area.height() + 500);
    placeNewWindow(&large, nullptr);
    EXPECT_EQ(large.geometry(), area);

    // Never sized: the size its contents ask for.
    QWidget content;
    auto* column = new QVBoxLayout(&content);
    auto* block = new QWidget;
    block->setFixedSize(300, 120);
    column->addWidget(block);
    placeNewWindow(&content, screen);
    EXPECT_EQ(content.size(), content.sizeHint());
    EXPECT_EQ(content.geometry().center(), area.center());
    EXPECT_FALSE(content.isVisible());
}

}  // namespace

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

#include "views/components/WindowPlacement.h"

using namespace vistrel::views;

namespace {

TEST(NewWindowGeometry, InTheRoomBesideTheBarWithItsFrameNoLargerThanTheRoomDownToItsMinimum) {
    // The bar's window on a 1920 × 1080 screen at 1× (its face 33 points below the top and 46
    // high, with room for its shadow: 20 points left and right, 12 above, 28 below), and on a
    // 1366 × 768 screen at 2× (683 × 384 points).
    const QRect bar1920(689, 21, 541, 86), bar683(71, 21, 541, 86);
    // Openbox's frame: a 20-point title bar and 1-point borders (a 5-point handle at the bottom
    // when the window can be resized).
    const QMargins titled(1, 20, 1, 1), resizable(1, 20, 1, 5);
    struct Case {
        const char* name;
        WindowRoom room;
        QSize size, minimum;
        std::optional<QPoint> asked;
        QRect expected;
    };
    const Case cases[] = {
        {"fits", {{0, 0, 1920, 1080}, {}, {}}, {950, 700}, {}, {}, {485, 190, 950, 700}},
        {"below a top panel", {{0, 32, 1920, 1048}, {}, {}}, {950, 700}, {}, {}, {485, 206, 950, 700}},
        {"on the second screen", {{1920, 0, 1280, 1024}, {}, {}}, {950, 700}, {}, {}, {2085, 162, 950, 700}},
        // A 1920 × 1080 screen at 2× less a 40-pixel panel: 960 × 520 points.
        {"too tall: as tall as the area",
         {{0, 0, 960, 520}, {}, {}},
         {950, 700},
         {600, 400},
         {},
         {5, 0, 950, 520}},
        {"too large: the whole area",
         {{0, 0, 960, 520}, {}, {}},
         {1400, 900},
         {600, 400},
         {},
         {0, 0, 960, 520}},
        {"the minimum is larger: at the area's top left",
         {{0, 0, 683, 364}, {}, {}},
         {1400, 900},
         {928, 574},
         {},
         {0, 0, 928, 574}},
        {"only its least width is larger",
         {{10, 20, 683, 364}, {}, {}},
         {950, 300},
         {700, 200},
         {},
         {10, 52, 700, 300}},
        // Below the bar: the room is the area below the bar's window.
        {"centred below the bar",
         {{0, 0, 1920, 1080}, bar1920, {}},
         {1400, 900},
         {928, 574},
         {},
         {260, 143, 1400, 900}},
        {"as tall as the room below the bar",
         {{0, 0, 1366, 738}, bar1920, {}},
         {1400, 900},
         {600, 400},
         {},
         {0, 107, 1366, 631}},
        {"its frame's title bar below the bar too",
         {{0, 0, 960, 540}, bar1920, titled},
         {380, 532},
         {380, 300},
         {},
         {290, 127, 380, 412}},
        {"a minimum that the room below the bar cannot hold: in the whole area",
         {{0, 0, 1024, 600}, bar1920, {}},
         {1400, 900},
         {928, 574},
         {},
         {0, 0, 1024, 600}},
        {"the title bar stays on the screen when nothing holds the minimum",
         {{0, 0, 683, 364}, bar683, titled},
         {540, 540},
         {540, 540},
         {},
         {71, 20, 540, 540}},
        // A window that asked for a place: moved the least into the room.
        {"asked below the bar: kept",
         {{0, 0, 1920, 1080}, bar1920, resizable},
         {540, 540},
         {540, 162},
         QPoint(689, 114),
         {690, 134, 540, 540}},
        {"asked under the bar: moved below it",
         {{0, 0, 1920, 1080}, bar1920, titled},
         {300, 120},
         {300, 120},
         QPoint(810, 20),
         {811, 127, 300, 120}},
        {"asked off the screen's right and bottom: moved in",
         {{0, 0, 1366, 738}, bar1920, titled},
         {540, 540},
         {540, 162},
         QPoint(1200, 400),
         {825, 197, 540, 540}},
        {"a bar at the bottom: in the room above it",
         {{0, 0, 1920, 1080}, QRect(689, 968, 541, 86), titled},
         {950, 700},
         {600, 400},
         {},
         {485, 143, 950, 700}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(newWindowGeometry(c.room, c.size, c.minimum, c.asked), c.expected) << c.name;
}

// Qt's points and the X server's pixels at the scales a desktop offers: a window's pixels are its
// position and size each multiplied and rounded, and a screen's available area in points is
// rounded from its pixels the other way.
TEST(PixelGrid, AreasInPointsHoldOnlyWindowsWholeOnTheirPixels) {
    struct Case {
        const char* name;
        double ratio;
        QRect pixels;  // the available area on the X server
        bool known;    // the X server's area is at hand
        QRect whole;   // the points in which windows lie whole on those pixels
    };
    const Case cases[] = {
        {"1×", 1, {0, 0, 1920, 1080}, false, {0, 0, 1920, 1080}},
        {"2×", 2, {0, 0, 1920, 1080}, true, {0, 0, 960, 540}},
        // Without the server's area, 1079 pixels might have been rounded to 540 points too.
        {"2×, the area not known", 2, {0, 0, 1920, 1080}, false, {0, 0, 959, 539}},
        // 720 points from pixel 161 would end at pixel 1081: a point less at the far edges.
        {"1.5", 1.5, {0, 0, 1920, 1080}, false, {0, 0, 1279, 719}},
        {"1.5 with a panel below", 1.5, {0, 0, 1366, 738}, true, {0, 0, 910, 491}},
        {"1.5 with a panel on the left", 1.5, {30, 0, 1890, 1080}, true, {20, 0, 1259, 719}},
        {"1.25", 1.25, {0, 0, 1920, 1080}, false, {0, 0, 1535, 863}},
        {"1.75", 1.75, {0, 0, 1920, 1080}, true, {0, 0, 1096, 616}},
    };
    for (const Case& c : cases) {
        const PixelGrid grid{c.ratio, {}};
        const QRect area = grid.points(c.pixels);
        const QRect pixels = grid.areaPixels(area, c.known ? std::optional(c.pixels) : std::nullopt);
        EXPECT_TRUE(c.pixels.contains(pixels)) << c.name;
        const QRect whole = grid.wholeOn(pixels);
        EXPECT_EQ(whole, c.whole) << c.name;
        // Every window in those points, wherever it stands, lies on the area's pixels.
        for (int x = whole.left(); x <= whole.right(); x += 7)
            for (int width = 1; x + width <= whole.right() + 1; width += 13)
                ASSERT_TRUE(c.pixels.contains(grid.pixels(QRect(x, whole.top(), width, whole.height()))))
                    << c.name << ": " << width << " points from " << x;
        for (int y = whole.top(); y <= whole.bottom(); y += 3)
            for (int height = 1; y + height <= whole.bottom() + 1; height += 5)
                ASSERT_TRUE(c.pixels.contains(grid.pixels(QRect(whole.left(), y, whole.width(), height))))
                    << c.name << ": " << height << " points from " << y;
    }
}

// A window kept below the bar's window begins below all of the bar's pixels.
TEST(PixelGrid, TheBarsWindowIsKeptClearOfWhereItsPixelsEnd) {
    const PixelGrid grid{1.5, {}};
    // 86 points from point 21 are 129 pixels from pixel 32: the pixels end where point 107 begins.
    EXPECT_EQ(grid.clearOfPixels({369, 21, 541, 86}), QRect(369, 21, 541, 86));
    // 87 points from point 21 are 131 pixels from pixel 32, past point 108 (pixel 162).
    EXPECT_EQ(grid.clearOfPixels({369, 21, 541, 87}), QRect(369, 21, 541, 88));
    EXPECT_EQ(PixelGrid{}.clearOfPixels({369, 21, 541, 87}), QRect(369, 21, 541, 87));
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

// The bar shows a shorter face while a recording runs, at the same top. A window opened then
// still opens below the toolbar's height, so the toolbar that comes back when the recording ends
// does not cover its top.
TEST(PlaceNewWindow, ClearsTheBarAtTheTallestItWasShown) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    QWidget bar(nullptr, Qt::FramelessWindowHint);
    bar.setGeometry(area.left() + 100, area.top() + 20, 500, 86);
    bar.show();
    keepNewWindowsClearOf(&bar);
    bar.resize(500, 60);  // the recording's face
    QCoreApplication::processEvents();

    QWidget window;
    window.setMinimumSize(200, 100);
    window.resize(600, area.height());  // as tall as the room below the bar allows
    placeNewWindow(&window, screen);
    EXPECT_GE(window.geometry().top(), area.top() + 20 + 86) << "below the toolbar, not only the short face";
    EXPECT_LE(window.geometry().bottom(), area.bottom());
    keepNewWindowsClearOf(nullptr);
}

// The content of a window laid out as without the scroll area, until the room is less than the
// content needs: then the hints are the room's, with a scroll bar beside the content.
TEST(WindowContentScrollArea, TakesTheContentsHintsUpToTheRoomAndScrollsWhatExceedsIt) {
    auto* content = new QWidget;
    content->setFixedWidth(380);
    auto* rows = new QVBoxLayout(content);
    for (int i = 0; i < 12; ++i) {
        auto* row = new QLabel(QStringLiteral("Row %1").arg(i));
        row->setFixedHeight(40);
        rows->addWidget(row);
    }
    WindowContentScrollArea area(content);
    const QSize natural = QWidgetItem(content).sizeHint();
    EXPECT_EQ(area.sizeHint(), natural);
    EXPECT_EQ(area.minimumSizeHint(), QWidgetItem(content).minimumSize());

    area.setRoom({1000, 300});
    const int bar = area.verticalScrollBar()->sizeHint().width();
    EXPECT_EQ(area.sizeHint(), QSize(380 + bar, 300));
    EXPECT_EQ(area.minimumSizeHint(), QSize(380 + bar, 300));
    area.resize(area.sizeHint());
    area.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(area.verticalScrollBar()->isVisible());
    EXPECT_FALSE(area.horizontalScrollBar()->isVisible()) << "the content keeps its width";
    EXPECT_EQ(area.verticalScrollBar()->maximum(), natural.height() - 300);
}

}  // namespace

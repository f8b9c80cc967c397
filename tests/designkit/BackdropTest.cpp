#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "designkit/OrvaneBackdrop.h"
#include "designkit/OrvaneFloatingPanel.h"
#include "designkit/OrvanePainting.h"

using namespace vistrel::designkit;

namespace {

void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

QColor centrePixel(QWidget* w) {
    const QImage image = w->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

TEST(OrvaneTransparentWindow, HidesTheTitleBarOnTheNextTurnAndKeepsTheMinimumSize) {
    QWidget window;
    window.setMinimumSize(300, 200);
    auto* content = new QLabel("content", &window);
    orvaneTransparentWindow(content);
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::FramelessWindowHint));  // not before the event loop turns
    settle();
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window.minimumSize(), QSize(300, 200));

    QWidget sized;
    orvaneTransparentWindow(&sized, QSize(640, 480));
    settle();
    EXPECT_EQ(sized.minimumSize(), QSize(640, 480));
}

TEST(OrvaneTransparentWindow, AWindowNotShownYetIsTitleLessAtOnce) {
    // So it is never mapped framed first and its first place is the frameless window's.
    QWidget window;
    orvaneTransparentWindow(&window, QSize(320, 240));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window.minimumSize(), QSize(320, 240));
    window.show();
    settle();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST(OrvaneTransparentWindow, AViewGoneBeforeTheTurnChangesNothing) {
    QWidget window;
    auto* content = new QLabel("content", &window);
    orvaneTransparentWindow(content);
    delete content;
    settle();
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST(OrvaneHudBackground, OpacityOneHidesTheMaterialAndZeroShowsIt) {
    const Color red{1, 0, 0, 1};
    std::unique_ptr<QWidget> covered(orvaneHudBackground(new QWidget, red, 1.0));
    covered->resize(40, 40);
    EXPECT_EQ(centrePixel(covered.get()), QColor(255, 0, 0));

    std::unique_ptr<QWidget> bare(orvaneHudBackground(new QWidget, red, 0.0));
    bare->resize(40, 40);
    OrvaneVisualEffectView material(Material::hudWindow, BlendingMode::behindWindow);
    material.resize(40, 40);
    EXPECT_EQ(centrePixel(bare.get()), centrePixel(&material));
}

TEST(OrvaneFloatingPanel, StretchesToTheColumnHeightWithContentAtTheTop) {
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    auto* content = new QLabel("zoom regions");
    auto* panel = new OrvaneFloatingPanel("Zoom", std::nullopt, nullptr, nullptr, content);
    layout->addWidget(panel);
    column.resize(300, 800);
    column.setAttribute(Qt::WA_DontShowOnScreen);
    column.show();
    settle();
    EXPECT_GT(panel->height(), 700);
    EXPECT_LT(content->mapTo(panel, QPoint(0, 0)).y(), 80);
}

}  // namespace

namespace {

TEST(Symbols, DrawnInOneColourWithWhiteCutOuts) {
    using vistrel::designkit::Color;
    EXPECT_TRUE(hasSymbol("xmark"));
    EXPECT_FALSE(hasSymbol("no.such.symbol"));
    EXPECT_FALSE(hasSymbol(""));
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        paintSymbol(p, "no.such.symbol", QRectF(0, 0, 48, 48), Color::white);
    }
    EXPECT_EQ(image, [] {
        QImage empty(48, 48, QImage::Format_ARGB32_Premultiplied);
        empty.fill(Qt::transparent);
        return empty;
    }());
    {
        QPainter p(&image);
        paintSymbol(p, "xmark.circle.fill", QRectF(0, 0, 48, 48), Color{1, 0, 0, 1});
    }
    // The disc is red; the cross through its centre is cut out.
    EXPECT_EQ(image.pixelColor(24, 6), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(24, 24).alpha(), 0);
}

}  // namespace

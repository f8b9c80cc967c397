// The kit's small display views, drawn onto a clear image: the status dot with and without its
// glow, the hairline divider with its margins, the count badge's text and look, the section title.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>

#include "designkit/OrvaneStatus.h"

using namespace vistrel::designkit;

namespace {

// The widget alone, at its size hint (or the given size), on a fully clear image.
QImage drawn(QWidget& widget, QSize size = {}) {
    widget.resize(size.isValid() ? size : widget.sizeHint());
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);  // no window background
    return image;
}

bool sameColour(const QColor& a, const QColor& b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

TEST(StatusComponents, StatusDotIsAFilledCircleThatGlowsOnlyWhenAsked) {
    const Color green{0.2, 0.8, 0.3, 1};
    for (bool glow : {false, true}) {
        SCOPED_TRACE(glow ? "glow" : "no glow");
        OrvaneStatusDot dot(green, 8, glow);
        EXPECT_EQ(dot.glow(), glow);
        const QImage image = drawn(dot);
        const QPoint centre(image.width() / 2, image.height() / 2);
        EXPECT_TRUE(sameColour(image.pixelColor(centre), green.toQColor())) << image.pixelColor(centre).name().toStdString();
        // Just outside the circle (diameter 8): the glow's tint, or nothing at all.
        const QColor outside = image.pixelColor(centre + QPoint(6, 0));
        if (glow) {
            EXPECT_GT(outside.alpha(), 0);
            EXPECT_GT(outside.green(), outside.red());
        } else {
            EXPECT_EQ(outside.alpha(), 0) << "no visible shadow without glow";
        }
        // The circle is `size` across: two points inside its edge still hold the colour.
        EXPECT_TRUE(sameColour(image.pixelColor(centre + QPoint(2, 0)), green.toQColor()));
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    }
}

TEST(StatusComponents, DividerIsOneHairlineInsideTwelvePointMargins) {
    OrvaneDivider divider;
    EXPECT_EQ(divider.sizeHint().height(), 1);
    EXPECT_EQ(divider.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    const QImage image = drawn(divider, QSize(100, 1));
    const QColor line = Color::orvaneDivider.toQColor();
    for (int x : {0, 11, 88, 99}) EXPECT_EQ(image.pixelColor(x, 0).alpha(), 0) << "margin at " << x;
    for (int x : {12, 50, 87}) EXPECT_TRUE(sameColour(image.pixelColor(x, 0), line)) << x;
}

TEST(StatusComponents, CountBadgeShowsTheCountInItsTintWithEvenDigitsAndNoBackground) {
    const Color tint = Color::orvaneAccent;
    OrvaneCountBadge badge(7, tint);
    EXPECT_EQ(badge.text(), "7");
    badge.setCount(-1234567890123LL);
    EXPECT_EQ(badge.text(), "-1234567890123");
    badge.setCount(42);
    EXPECT_EQ(badge.text(), "42");
    EXPECT_EQ(badge.font().pixelSize(), 12);
    EXPECT_EQ(badge.font().weight(), QFont::DemiBold);
    EXPECT_EQ(badge.palette().color(QPalette::WindowText), tint.toQColor());
    // Monospaced digits: every digit takes the same width, so a changing count does not shift.
    const QFontMetricsF metrics(badge.font());
    for (char digit = '1'; digit <= '9'; ++digit)
        EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QChar(digit)), metrics.horizontalAdvance(QChar('0'))) << digit;
    // No background: only the glyphs are drawn, each in the tint.
    const QImage image = drawn(badge);
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() == 0) continue;
            ++inked;
            if (c.alpha() == 255) {
                EXPECT_TRUE(sameColour(c, tint.toQColor(), 8)) << x << "," << y;
            }
        }
    }
    EXPECT_GT(inked, 0);
    EXPECT_LT(inked, image.width() * image.height() / 2);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
}

TEST(StatusComponents, SectionHeaderUsesTheSectionTitleLook) {
    OrvaneSectionHeader header("Devices");
    QLabel plain("Other");
    orvaneSectionHeader(&plain);
    for (QLabel* label : {static_cast<QLabel*>(&header), &plain}) {
        EXPECT_EQ(label->font().pixelSize(), 13);
        EXPECT_EQ(label->font().weight(), QFont::Medium);
        EXPECT_EQ(label->palette().color(QPalette::WindowText), Color::orvaneTextSecondary.toQColor());
    }
    EXPECT_EQ(header.text(), "Devices");
}

}  // namespace

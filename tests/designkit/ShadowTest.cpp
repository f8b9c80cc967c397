// The kit's drop shadow, drawn onto a clear image: a blur of the shape that falls off smoothly
// from its edge (no step where the shape's edge was), as deep as its colour inside, gone a few
// radii out; a thin outline casts only a faint one; the same at twice the pixels.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "designkit/OrvanePainting.h"

using namespace vistrel::designkit;

namespace {

// A shadow of `shape` (black at `opacity`, radius 20, 8 down) on a clear 300×200 image of
// `ratio` device pixels per point.
QImage shadowOf(const QPainterPath& shape, double opacity, double ratio = 1) {
    QImage image(QSize(300, 200) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawShadow(painter, shape, Color::black.withOpacity(opacity), 20, 0, 8);
    return image;
}

// The shadow's alpha along the vertical line through x = 150 points, in device pixels.
std::vector<int> column(const QImage& image, double ratio) {
    std::vector<int> alphas;
    const int x = static_cast<int>(150 * ratio);
    for (int y = 0; y < image.height(); ++y) alphas.push_back(qAlpha(image.pixel(x, y)));
    return alphas;
}

TEST(Shadow, AFaceCastsASoftShadowAsDeepAsItsColourThatFallsOffSmoothlyFromItsEdge) {
    QPainterPath face;
    face.addRect(QRectF(50, 60, 200, 60));  // the shadow's shape spans y 68 … 128 once moved down 8
    for (double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const std::vector<int> alpha = column(shadowOf(face, 0.35, ratio), ratio);
        const auto at = [&](double y) { return alpha[static_cast<std::size_t>(y * ratio)]; };
        EXPECT_NEAR(at(98), 89, 4) << "inside: the colour's 35 %";
        EXPECT_NEAR(at(128), 45, 10) << "at the edge: about half";
        EXPECT_LE(at(160), 3) << "three blur deviations out: nothing left";
        EXPECT_EQ(at(2), 0);
        // A Gaussian of deviation 10 points changes by at most 89 / (10 √(2π)) ≈ 3.6 levels per
        // point; a step at the shape's edge would show as a far larger jump.
        int steepest = 0;
        for (std::size_t y = 1; y < alpha.size(); ++y) steepest = std::max(steepest, std::abs(alpha[y] - alpha[y - 1]));
        EXPECT_LE(steepest, static_cast<int>(std::ceil(5 / ratio)));
    }
}

TEST(Shadow, AThinOutlineCastsOnlyAFaintShadow) {
    // The outline of a square 1.5 wide, as the webcam preview draws when it has no picture.
    QPainterPath square;
    square.addRoundedRect(QRectF(60, 30, 180, 140), 20, 20);
    QPainterPathStroker stroker;
    stroker.setWidth(1.5);
    const QImage image = shadowOf(stroker.createStroke(square), 0.5);
    int deepest = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) deepest = std::max(deepest, qAlpha(image.pixel(x, y)));
    EXPECT_GT(deepest, 0);
    EXPECT_LE(deepest, 20) << "the shadow of a line 1.5 wide blurred over 20 is faint, not a band";
    EXPECT_EQ(qAlpha(image.pixel(150, 100)), 0) << "the square's middle, far from its outline";
}

}  // namespace

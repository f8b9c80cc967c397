// The icons of the alerts (their warning triangle, the icons on their buttons) as the application
// style gives them: the kit's symbols, drawn at every scale they are asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

#include "designkit/OrvaneApplicationStyle.h"
#include "designkit/OrvanePainting.h"

using namespace vistrel::designkit;

namespace {

// The symbol drawn straight into a picture of `logical` points at `scale`.
QImage symbolDrawnAt(const char* symbol, const Color& color, int logical, double scale) {
    const int pixels = static_cast<int>(std::lround(logical * scale));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(scale);
    QPainter painter(&image);
    paintSymbol(painter, symbol, QRectF(0, 0, logical, logical), color);
    return image;
}

// The largest difference of one channel between two pictures of the same size.
int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

// At 1×, 1.5×, 2× and 3× each icon has as many pixels as the scale gives it, and they are those of
// its symbol drawn at that scale: sharp, never a small picture blown up.
TEST(StandardIcons, TheAlertsIconsAreTheKitsSymbolsSharpAtEveryScale) {
    applyOrvaneApplicationStyle(*qApp);
    struct Case {
        QStyle::StandardPixmap icon;
        const char* symbol;
        Color color;
    };
    const Case cases[] = {
        {QStyle::SP_MessageBoxWarning, "exclamationmark.triangle.fill", Color::systemOrange},
        {QStyle::SP_DialogOkButton, "arrow.turn.down.left", Color::primary},
        {QStyle::SP_DialogCancelButton, "xmark", Color::primary},
        {QStyle::SP_DialogSaveButton, "square.and.arrow.down", Color::primary},
        {QStyle::SP_DialogDiscardButton, "trash", Color::primary},
    };
    for (const Case& c : cases) {
        const QIcon icon = qApp->style()->standardIcon(c.icon);
        for (const int logical : {16, 32})
            for (const double scale : {1.0, 1.5, 2.0, 3.0}) {
                SCOPED_TRACE(std::string(c.symbol) + " at " + std::to_string(logical) + " points, " +
                             std::to_string(scale) + "×");
                const QImage expected = symbolDrawnAt(c.symbol, c.color, logical, scale);
                const QImage drawn = icon.pixmap(QSize(logical, logical), scale)
                                         .toImage()
                                         .convertToFormat(QImage::Format_ARGB32_Premultiplied);
                ASSERT_EQ(drawn.size(), expected.size());
                EXPECT_LE(largestDifference(drawn, expected), 2);
            }
    }
}

}  // namespace

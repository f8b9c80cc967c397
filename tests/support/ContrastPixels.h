#pragma once

// The contrast of what a control draws against what lies around it, in a grab of its window, as
// WCAG 2.x measures it (relative luminance of sRGB colours; a ratio from 1 to 21). Header only;
// for the Qt tests.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <vector>

#include <QColor>
#include <QImage>
#include <QRect>

namespace vistrel::test {

// The relative luminance of an opaque sRGB colour: 0 for black, 1 for white.
inline double relativeLuminance(const QColor& colour) {
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) + 0.0722 * linear(colour.blue());
}

// (lighter + 0.05) / (darker + 0.05).
inline double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour most pixels of `area` in `image` have, leaving out those of `control`: the
// background around a control, where other strokes and text take only a few of them.
inline QColor commonColour(const QImage& image, const QRect& area, const QRect& control = {}) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::vector<QRgb> pixels;
    const QRect inside = area.intersected(rgb.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (!control.contains(x, y)) pixels.push_back(rgb.pixel(x, y) | 0xff000000u);
    if (pixels.empty()) return {};
    std::sort(pixels.begin(), pixels.end());
    QRgb best = pixels.front();
    std::size_t bestRun = 0;
    for (std::size_t i = 0; i < pixels.size();) {
        std::size_t j = i;
        while (j < pixels.size() && pixels[j] == pixels[i]) ++j;
        if (j - i > bestRun) {
            bestRun = j - i;
            best = pixels[i];
        }
        i = j;
    }
    return QColor::fromRgb(best);
}

// The contrast against `background` that a stroke drawn in `area` has where it shows its full
// colour (the middle of a line, not its smoothed edges): the contrast that the `length` pixels of
// the area that differ most from the background all reach. A stroke is a line, not a dot: where
// two lines cross, or one pixel happens to lie whole inside a thin line, that alone does not count.
inline double strokeContrast(const QImage& image, const QRect& area, const QColor& background, int length) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QRect inside = area.intersected(rgb.rect());
    std::vector<double> ratios;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ratios.push_back(contrastRatio(QColor::fromRgb(rgb.pixel(x, y)), background));
    if (ratios.empty() || length <= 0) return 1;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), ratios.size());
    std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(n - 1), ratios.end(),
                     std::greater<>());
    return ratios[n - 1];
}

}  // namespace vistrel::test

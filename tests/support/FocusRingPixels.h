#pragma once

// The kit's focus ring in grabs of a window: the band around a control where the ring lies, and
// its pixels in the ring's colour. Header only; for the Qt tests.

#include <cmath>
#include <cstdlib>

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QRect>
#include <QWidget>

#include "designkit/OrvaneFocusRing.h"

namespace vistrel::test {

// Shows `window` as the editor and export windows are: it takes a click's focus itself and holds
// the keyboard when it opens, so only Tab reaches its controls.
inline void showHoldingTheKeyboard(QWidget& window, QSize size) {
    window.setFocusPolicy(Qt::ClickFocus);
    window.setAutoFillBackground(true);
    window.resize(size);
    window.show();
    window.activateWindow();
    window.setFocus(Qt::OtherFocusReason);
}

// A grab of the window with what is pending painted.
inline QImage grabbed(QWidget& window) {
    QCoreApplication::processEvents();
    return window.grab().toImage();
}

// The control's frame in its window's coordinates.
inline QRect frameInWindow(const QWidget& control) {
    return QRect(control.mapTo(control.window(), QPoint(0, 0)), control.size());
}

// The band around `shape` (a rectangle in the grab) that the ring covers, one pixel wider on
// each side: its pixels are those of `rect` grown by the ring's reach and not inside `shape`.
inline QRect ringBand(const QRect& shape) {
    const int reach = static_cast<int>(std::ceil(designkit::OrvaneFocusRingStyle::reach)) + 1;
    return shape.adjusted(-reach, -reach, reach, reach);
}

// Pixels of the band around `shape` in `image` that are about the ring's colour.
inline int ringColouredPixels(const QImage& image, const QRect& shape) {
    const QColor ring = designkit::OrvaneFocusRingStyle::color.toQColor();
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QRect band = ringBand(shape).intersected(rgb.rect());
    int count = 0;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x) {
            if (shape.contains(x, y)) continue;
            const QColor c = rgb.pixelColor(x, y);
            if (std::abs(c.red() - ring.red()) + std::abs(c.green() - ring.green()) +
                    std::abs(c.blue() - ring.blue()) <
                48)
                ++count;
        }
    return count;
}

// Pixels of the band around `shape` that differ between two grabs of the same window.
inline int changedBandPixels(const QImage& before, const QImage& after, const QRect& shape) {
    const QImage a = before.convertToFormat(QImage::Format_RGB32);
    const QImage b = after.convertToFormat(QImage::Format_RGB32);
    const QRect band = ringBand(shape).intersected(a.rect()).intersected(b.rect());
    int count = 0;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            if (!shape.contains(x, y) && a.pixel(x, y) != b.pixel(x, y)) ++count;
    return count;
}

}  // namespace vistrel::test

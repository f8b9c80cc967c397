#pragma once

#include <functional>

#include <QPainterPath>
#include <QRectF>

#include "designkit/Color.h"

class QWidget;

namespace vistrel::designkit {

// The outline a control's focus ring follows, in the control's own coordinates: a rounded
// rectangle with continuous corners, or a circle (an ellipse in `rect`).
struct FocusRingShape {
    QRectF rect;
    double cornerRadius = 0;
    bool circle = false;
};

// The kit's focus ring: a band in the accent colour drawn around the control's shape, a small
// gap outside it, so that it shows on a control filled with the accent colour as well.
struct OrvaneFocusRingStyle {
    static constexpr double gap = 2;
    static constexpr double width = 2.5;
    static constexpr Color color = Color::orvaneAccent;
    // The band's centre line around `shape`.
    static QPainterPath path(const FocusRingShape& shape);
    // How far the ring reaches outside the shape.
    static constexpr double reach = gap + width;
};

// Gives `control` the kit's focus ring. The control takes the keyboard focus by Tab and Backtab
// only (a click never leaves it holding the keyboard). While it holds the focus and its window
// is being used with the keyboard, the ring is drawn around `shape()` (computed again whenever
// the control moves or changes size): a window is used with the keyboard from the moment Tab,
// Backtab or a shortcut moves its focus until the next mouse press in it. The ring lies above
// the window's widgets, outside the control, and takes no clicks. Space and Return act on the
// control as its own key handling says; the ring only shows where they go.
void orvaneFocusRing(QWidget* control, std::function<FocusRingShape()> shape);

// Tab and Backtab walk the controls inside `container` (a window, or a part of one) in the order
// they stand in: top to bottom, and left to right within a row (controls whose middles lie in
// each other's height). The order is taken from where the controls stand at each Tab or Backtab
// in the container's window, so controls made later (a panel, chips) and rows that wrap are
// reached where they show.
void orvaneTabOrderByPlace(QWidget* container);

// True while the ring is drawn around `control`.
bool showsFocusRing(const QWidget* control);

}  // namespace vistrel::designkit

#pragma once

#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

namespace vistrel::views {

// Where a new window opens on a screen whose available area (the screen less the desktop's
// panels) is `area`: the size asked for, but no larger than the area and no smaller than
// `minimum`, centred in the area. A window whose minimum is larger than the area keeps its top
// left corner in it, so that the strip along its top (which moves it) stays on the screen.
QRect newWindowGeometry(const QRect& area, const QSize& size, const QSize& minimum);

// Gives a top-level window that has not been shown yet its first place: `newWindowGeometry` in
// the available area of `screen` (the primary screen when none is given), from the size it was
// given or, when none was, the size its contents ask for. The window manager may still move it.
void placeNewWindow(QWidget* window, QScreen* screen);

}  // namespace vistrel::views

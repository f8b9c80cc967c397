#include "views/components/WindowPlacement.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace vistrel::views {
namespace {

// The start of a span of `length` centred in [start, start + room), or `start` when it does not fit.
int centredStart(int start, int room, int length) { return start + std::max(0, (room - length) / 2); }

}  // namespace

QRect newWindowGeometry(const QRect& area, const QSize& size, const QSize& minimum) {
    const int width = std::max(std::min(size.width(), area.width()), minimum.width());
    const int height = std::max(std::min(size.height(), area.height()), minimum.height());
    return {centredStart(area.x(), area.width(), width), centredStart(area.y(), area.height(), height), width,
            height};
}

void placeNewWindow(QWidget* window, QScreen* screen) {
    if (!window) return;
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    // A window nobody sized takes the size of its contents when it is shown: take it now.
    if (!window->testAttribute(Qt::WA_Resized)) window->adjustSize();
    const QSize minimum = window->minimumSize().expandedTo(window->minimumSizeHint());
    const QRect placed = newWindowGeometry(screen->availableGeometry(), window->size(), minimum);
    window->setScreen(screen);
    // The window's own rectangle: its frame is not known before the window manager has framed
    // it (a window manager puts the frame's corner where the window asked to be).
    window->setGeometry(placed);
}

}  // namespace vistrel::views

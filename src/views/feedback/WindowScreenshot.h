#pragma once

// A still picture of the application's own window for a feedback message (its size label is
// core/support/ByteCount.h's formatBytes).

#include <functional>
#include <optional>

#include <QByteArray>

class QObject;
class QWidget;

namespace vistrel::views {

// The window to picture: `mainWindow` when it is shown and not minimised, else the active
// window, else none.
QWidget* screenshotWindow(QWidget* mainWindow);

// PNG bytes of the window as drawn, at its device pixel ratio, without the pointer; nothing
// when it is hidden, minimised or has no area, or encoding fails. Main thread.
std::optional<QByteArray> windowPNG(QWidget* window);

// Pictures the window of screenshotWindow(mainWindow) on the next turn of the event loop,
// encodes it off the main thread and calls `done` on the main thread (not when `context` is
// gone by then). Every failure gives nothing.
void captureMainWindowPNG(QWidget* mainWindow, QObject* context,
                          std::function<void(std::optional<QByteArray>)> done);

}  // namespace vistrel::views

#pragma once

// A still picture of the application's own window for a feedback message, and the size label
// shown under its preview.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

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

// "0 KB", "2 KB", "1024 KB", "1.0 MB", "1.5 MB": kilobytes without decimals below 1024 KB,
// megabytes with one decimal from there; a full stop, no grouping, whatever the locale.
std::string formatBytes(std::int64_t bytes);

}  // namespace vistrel::views

#pragma once

class QWidget;

namespace vistrel::views {

// Keeps a top-level window off the desktop's task list and pager (a panel's taskbar, a desktop
// switcher): its native window (made now when it has none) carries _NET_WM_STATE_SKIP_TASKBAR
// and _NET_WM_STATE_SKIP_PAGER, set before it is mapped, so no panel ever lists it; a window
// already mapped also asks its window manager for them. Done once per native window: a window
// that Qt has given a new native window needs it again. Nothing happens off X11; returns whether
// the states were set now.
bool keepOffTaskbar(QWidget* window);

}  // namespace vistrel::views

#pragma once

// The windows on an X server as another client lists them (what a window manager or a screen
// capture sees), read with XCB.

#include <cstdint>
#include <string>
#include <vector>

namespace vistrel::test {

// The mapped top-level windows on the server titled `title` (WM_NAME): what a screen capture or
// a window manager sees of a window, whatever id Qt reports for it.
std::vector<std::uint32_t> mappedWindowsTitled(const std::string& display, const std::string& title);

// The viewable windows anywhere in the server's tree whose _NET_WM_PID is `pid`, as
// `xdotool search --onlyvisible --pid` lists them. Windows that vanish while the tree is read
// (any client's tooltips and menus) are passed over, where xdotool would fail and list nothing.
std::vector<std::uint32_t> visibleWindowsOf(const std::string& display, long pid);

// The window's title (_NET_WM_NAME, else WM_NAME); empty once the window is gone.
std::string windowName(const std::string& display, std::uint32_t window);

}  // namespace vistrel::test

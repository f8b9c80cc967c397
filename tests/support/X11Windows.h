#pragma once

// The suite's X server as another client sees it, for tests that show Qt windows on it.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace vistrel::test {

// Asks for Qt's xcb platform on the suite's X server. The shared Qt test main only picks
// offscreen when nothing else was asked for; a test file that includes this header asks before
// it runs.
inline const bool kUseXcbPlatform = [] {
    const char* display = std::getenv("VISTREL_TEST_DISPLAY");
    if (display && *display) {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("DISPLAY", display, 1);
    }
    return true;
}();

// The mapped top-level windows on the server titled `title` (WM_NAME): what a screen capture or
// a window manager sees of a window, whatever id Qt reports for it.
std::vector<std::uint32_t> mappedWindowsTitled(const std::string& display, const std::string& title);

}  // namespace vistrel::test

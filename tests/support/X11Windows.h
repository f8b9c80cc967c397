#pragma once

// Qt windows of the test process on the suite's X server, looked at as another client (WindowList.h).

#include <cstdlib>

#include "WindowList.h"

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

}  // namespace vistrel::test

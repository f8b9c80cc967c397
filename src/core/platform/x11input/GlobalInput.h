#pragma once

// Global input as the trackers and overlays see it: mouse buttons, scrolling and key presses of
// every other application, the pointer's position and the name of the cursor the X server shows
// (whichever window set it). Input that goes to this process's own windows is not reported (a
// press on the recorder bar is no click of the recording); the pointer's position is read
// wherever it is. No X header leaks out of this interface.
//
// Positions are X11 root-window pixels, origin at the top left; turning them into the
// bottom-left points of stored files is the caller's job.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace vistrel::platform {

// The X display or one of its input extensions (XInput 2.2, XFixes, XKB) is not available.
class InputAccessError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct MouseButtonEvent {
    int button = 1;  // 1 left, 2 middle, 3 right, 8 and above: other buttons
    bool pressed = true;
};

struct ScrollEvent {
    // Lines scrolled: y positive upwards (wheel away from the user), x positive to the left.
    double deltaX = 0;
    double deltaY = 0;
};

struct KeyDownEvent {
    // The key's characters without any modifier (UTF-8; "k" for K, "\r" for Return); empty
    // for keys that produce none (modifier keys themselves).
    std::string characters;
    bool control = false;
    bool option = false;   // Alt (Mod1)
    bool shift = false;
    bool command = false;  // Super (Mod4)
    bool isRepeat = false;
};

struct GlobalInputHandlers {
    // Called on the monitor's own thread, in the order the server reported the events.
    std::function<void(const MouseButtonEvent&)> onMouseButton;
    std::function<void(const ScrollEvent&)> onScroll;
    std::function<void(const KeyDownEvent&)> onKeyDown;
};

// Watches the raw input of the whole display on a thread of its own. A press or scroll whose
// window under the pointer belongs to this process (its _NET_WM_PID) or that this process noted
// as its own (noteOwnPress), with the release of that press, and a key whose focus window belongs
// to it, reach no handler.
class GlobalInputMonitor {
public:
    virtual ~GlobalInputMonitor() = default;
    // Stops the thread and waits for it; no handler runs after it returns. Safe to call twice.
    virtual void stop() = 0;
};

// Connects and starts watching at once. Throws InputAccessError.
std::unique_ptr<GlobalInputMonitor> makeGlobalInputMonitor(GlobalInputHandlers handlers);

// Tells the monitors that a press (a button or a wheel step) reached one of this process's
// windows, by the X server's time of the press (the time the toolkit's event carries). The
// toolkit calls it as it takes the press in, before any window acts on it: a monitor looks at
// what lies under the pointer only when its thread gets to the press, and by then the window may
// have moved or changed its shape because of that press (a click on the recording bar's Stop
// shrinks the bar away from under the pointer). A noted press counts as this process's own
// wherever the pointer is then. Any thread.
void noteOwnPress(std::uint32_t serverTime);

struct PointerSample {
    int x = 0;  // root pixels
    int y = 0;
    std::string cursorName;  // the shown cursor's name ("left_ptr", "xterm"); empty when unnamed
};

// Reads the pointer and the current cursor. Not thread-safe: one reader per thread.
class PointerReader {
public:
    virtual ~PointerReader() = default;
    virtual PointerSample sample() = 0;
};

// Throws InputAccessError.
std::unique_ptr<PointerReader> makePointerReader();

// The root-window y (pixels, downwards) of the primary display's bottom edge: where global
// points (origin at the bottom left of the primary display, y upwards) have y = 0. 0 when the
// display cannot be read.
int primaryDisplayBottom();

// X11 knows neither a per-application trust for reading input nor a secure-input mode: both
// answers are fixed, behind these functions so that callers stay written for them.
bool isAccessibilityTrusted();
bool isSecureEventInputEnabled();

}  // namespace vistrel::platform

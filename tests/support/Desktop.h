#pragma once

// The desktops people run on Linux with X11, as a test starts them on a display of its own
// (PrivateDisplay.h): a window manager, and what draws the screen — the X server itself, the
// window manager's own compositor, or a compositing manager beside it — with what each needs to
// run here as it does on a user's machine (a session bus, settings files of its own, software
// OpenGL). A test takes a table of them:
//
//     INSTANTIATE_TEST_SUITE_P(Desktops, MyTest, ::testing::ValuesIn(test::linuxDesktops()),
//                              test::desktopName);
//     test::PrivateDisplay display(test::displayOptions(GetParam(), 1280, 800));
//
// and gives the programs it starts there `display.sessionBusAddress()` where there is a bus.

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "PrivateDisplay.h"

namespace vistrel::test {

struct Desktop {
    std::string name;                        // letters and digits, for a test's name
    std::vector<std::string> windowManager;  // its command; empty: none
    // A compositing manager started beside the window manager; empty: none.
    std::vector<std::string> compositingManager;
    bool windowManagerComposites = false;  // the window manager draws the screen itself
    bool sessionBus = false;               // its programs need a session bus
    // Files its programs read, below their home (a path, the contents).
    std::vector<std::pair<std::string, std::string>> homeFiles;
    std::vector<std::string> environment;  // "NAME=value" its programs need ("~/": in their home)
    bool systemBus = false;                // its programs need a system bus
    bool xorg = false;                     // it needs a server that gives its monitor a refresh rate
    // A command that brings it to where a user works once it runs (PrivateDisplay::Options).
    std::vector<std::string> settle;
    // A command that sets what its programs read as they start (PrivateDisplay::Options).
    std::vector<std::string> prepare;
    // The machine's services its session bus may start (PrivateBus.h): the store its settings are
    // written through. No other is started.
    std::vector<std::string> sessionBusServices{};
};

// Whether a compositing manager draws the desktop's screen.
bool composites(const Desktop& desktop);

// A display of `width` × `height` showing the desktop, its programs in a home of the display's
// own (what they write goes with the display).
PrivateDisplay::Options displayOptions(const Desktop& desktop, int width, int height);

// The desktops of the Linux distributions, each as it runs here (on Xvfb, or Xorg's dummy driver
// where Xvfb does not do): XFCE's xfwm4 with its compositor (and its two other ways of timing its
// drawing), MATE's marco, GNOME's mutter, GNOME Shell and metacity (GNOME Flashback's), Cinnamon,
// KDE Plasma's KWin on X11, i3 with picom, and openbox, fluxbox and IceWM alone, with xcompmgr and
// with picom.
const std::vector<Desktop>& linuxDesktops();

// The desktop of that table named `name` (a test's own table picks some of them).
const Desktop& linuxDesktop(const std::string& name);

// The desktop's name, for INSTANTIATE_TEST_SUITE_P and failure messages.
std::string desktopName(const testing::TestParamInfo<Desktop>& info);
void PrintTo(const Desktop& desktop, std::ostream* out);

}  // namespace vistrel::test

#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "PrivateBus.h"

struct xcb_connection_t;

namespace vistrel::test {

// An X server of the test's own (Xvfb on a free display number), for tests that need a screen
// size, a resolution or a window manager of their own: the suite's shared X server has no window
// manager, and other tests use it meanwhile. Optionally with a window manager (openbox, or
// another such as fluxbox), a panel that reserves a strip along the bottom of the screen (a dock
// window with a strut, which the window manager takes off the screen's work area), and an
// Xft.dpi resource (what a desktop set to 2× writes); or tint2 as a real panel with a taskbar;
// and a compositing manager (xcompmgr by default; `xcompmgr -c` or `picom -c -f` draw shadows)
// drawing the screen from the windows' own pictures, also started and stopped while the test
// runs. Where the screen must change size or monitors while the test runs (RandR: `xrandr -s`,
// `--setmonitor`), Xorg with the dummy video driver stands in for Xvfb, with a configuration and
// a log of its own, no input devices and no switch of virtual terminals. A desktop's programs may
// need more to run as they do on a user's machine: a session bus (xfwm4 reads its settings over
// it), a system bus (GNOME Shell), a home folder of their own where they read and write their
// settings, files there, variables of their own (software OpenGL), a step that sets what they read
// as they start (GSettings), and a step that brings them to where a user works (out of GNOME
// Shell's overview); tests/support/Desktop.h describes the
// desktops people run in these terms. Everything started is stopped on destruction, and that home removed.
class PrivateDisplay {
public:
    struct Options {
        int width = 1920;
        int height = 1080;
        // Xorg with the dummy driver, whose screen RandR can set to `width` × `height` and to each
        // of `otherSizes` (the server starts at `width` × `height`).
        bool resizable = false;
        std::vector<std::pair<int, int>> otherSizes;
        bool windowManager = false;
        int bottomPanelHeight = 0;  // with the window manager only
        // tint2 as the desktop's panel (a taskbar that lists the window manager's clients, along
        // the bottom, reserving its strip), with the window manager only.
        bool taskbar = false;
        std::optional<int> xftDpi;  // written to the root's RESOURCE_MANAGER
        bool compositingManager = false;
        std::vector<std::string> windowManagerCommand = {"openbox", "--sm-disable"};
        std::vector<std::string> compositingCommand = {"xcompmgr"};  // how it is started
        // The window manager draws the screen itself: it has started once it also owns the
        // screen's _NET_WM_CM_S0 selection.
        bool windowManagerComposites = false;
        // A D-Bus session bus of the display's own (PrivateBus.h), started before the window
        // manager; the desktop's programs are given its address, and clients ask for it with
        // `sessionBusAddress()`. Of the machine's services it starts only those named in
        // `sessionBusServices`.
        bool sessionBus = false;
        std::vector<std::string> sessionBusServices;
        // A D-Bus system bus of the display's own (PrivateBus.h, starting no service), its address
        // given to the desktop's programs: GNOME Shell does not start without one.
        bool systemBus = false;
        // The window manager, the compositing manager, the panel and the bus run with a home of
        // the display's own (HOME and the XDG folders, in a folder removed on destruction) holding
        // `homeFiles` (a path below it, its contents): what they write there goes with the display.
        bool ownHome = false;
        std::vector<std::pair<std::string, std::string>> homeFiles;
        // "NAME=value" added to the environment of the desktop's programs; a value beginning with
        // "~/" lies in their home.
        std::vector<std::string> desktopEnvironment;
        // A command run in the desktop's environment before the window manager starts (once its
        // home and buses are there), whose success the display waits for: settings its programs
        // read as they start (GSettings written through its session bus).
        std::vector<std::string> prepareCommand;
        // A command run in the desktop's environment once the window manager (and the compositing
        // manager) runs, whose success the display waits for: what brings the desktop to where a
        // user works in it (GNOME Shell starts in its overview).
        std::vector<std::string> settleCommand;
    };

    explicit PrivateDisplay(const Options& options);
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // ":N" once everything asked for runs; empty otherwise, with the reason in `error()`.
    const std::string& name() const { return name_; }
    const std::string& error() const { return error_; }
    // The address of the display's session bus, for a client run on it as on that desktop; empty
    // without one.
    const std::string& sessionBusAddress() const;
    // The environment of the desktop's programs ("NAME=value"): this process's, on this display,
    // with the display's home, buses and the variables asked for; for a client run as on that
    // desktop.
    std::vector<std::string> desktopEnvironment() const;

    // Starts a compositing manager (stopping the one that runs), once it owns the screen's
    // _NET_WM_CM_S0 selection; false, with the reason in `error()`, when it did not start.
    bool startCompositingManager(const std::vector<std::string>& command);
    // Stops the compositing manager, once it has let go of the selection.
    void stopCompositingManager();
    // Makes the bottom panel `height` high (its strip along the bottom edge, as a panel that
    // grows or shrinks does), once the window manager has made the work area end above it.
    bool setBottomPanelHeight(int height);

private:
    bool startServer(const Options& options);
    // The command line of Xorg with the dummy driver, its configuration written into `folder_`.
    std::vector<std::string> xorgCommand(const Options& options, int readyFd);
    bool startWindowManager(const std::vector<std::string>& command);
    bool addBottomPanel(const Options& options);
    // Writes the panel's strut and size hints for a strip `height` high.
    void reservePanelStrip(int height);
    // Waits until the work area ends `height` above the screen's bottom edge.
    bool workAreaEndsAboveStrip(int height);
    bool startTaskbar(const Options& options);
    void writeXftDpi(int dpi);
    bool makeFolder();  // `folder_`, once
    // The home of the desktop's programs in `folder_`, with its files; false when it cannot be made.
    bool makeHome(const Options& options);
    // The display's bus of that type, with the desktop's environment; false when it did not start.
    bool startBus(PrivateBus::Type type, const std::vector<std::string>& services);
    // Runs a step of the desktop's start (`what`: "prepare", "settle") until it ends; false, with
    // the reason in `error_`, when it failed.
    bool runStep(const std::vector<std::string>& command, const std::string& what);

    std::string name_;
    std::string error_;
    std::string folder_;  // Xorg's configuration and log, the desktop's home; removed on destruction
    std::string home_;    // the desktop's programs' home, in `folder_`; empty: this process's
    std::vector<std::string> extraEnvironment_;
    std::unique_ptr<PrivateBus> sessionBus_;
    std::unique_ptr<PrivateBus> systemBus_;
    pid_t server_ = -1;
    pid_t windowManager_ = -1;
    pid_t taskbar_ = -1;
    pid_t compositingManager_ = -1;
    xcb_connection_t* connection_ = nullptr;  // holds the panel
    std::uint32_t panel_ = 0;                 // the bottom panel's window; 0 for none
    int screenWidth_ = 0, screenHeight_ = 0;
};

}  // namespace vistrel::test

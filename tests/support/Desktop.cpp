#include "Desktop.h"

#include <algorithm>
#include <stdexcept>

namespace vistrel::test {
namespace {

const std::vector<std::string> kOpenbox = {"openbox", "--sm-disable"};
const std::vector<std::string> kFluxbox = {"fluxbox"};
const std::vector<std::string> kIceWM = {"icewm"};
// picom without the system's configuration file, which differs between distributions.
const std::vector<std::string> kPicomShadowsAndFades = {"picom",   "-c",       "-f",       "--backend",
                                                        "xrender", "--config", "/dev/null"};
const std::vector<std::string> kPicomGlx = {"picom", "-c", "-f", "--backend", "glx", "--config", "/dev/null"};

// fluxbox's packaged style has fbsetbg set a wallpaper, and brings up a message window when that
// fails: a style of its own sets none.
const std::vector<std::pair<std::string, std::string>> kQuietFluxbox = {
    {".fluxbox/init", "session.styleFile: ~/.fluxbox/quiet\n"}, {".fluxbox/quiet", "background: none\n"}};
// i3 without a configuration of the user's starts its configuration wizard (a window in the
// middle of the screen) and a status bar: one of its own starts neither.
const std::vector<std::pair<std::string, std::string>> kQuietI3 = {
    {"config/i3/config", "font pango:monospace 8\n"}};

// GNOME Shell begins in its overview, as at a login: once it has shown it, the overview is left
// (through the shell's own property on the session bus), as a user does who starts working.
const std::vector<std::string> kLeaveOverview = {
    "sh", "-c",
    "overview() { gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell "
    "--method org.freedesktop.DBus.Properties.$1 org.gnome.Shell OverviewActive $2; }\n"
    "until [ \"$(overview Get 2>/dev/null)\" = '(<true>,)' ]; do sleep 0.05; done\n"
    "overview Set '<false>' >/dev/null || exit 1\n"
    "until [ \"$(overview Get)\" = '(<false>,)' ]; do sleep 0.05; done\n"};
// GNOME Shell and Cinnamon show notifications of their own at the top of the screen, drawn by the
// shell above every window and taking the clicks there: as root GNOME Shell's "Logged in as a
// privileged user" at its top centre from its start until the user is active, and Cinnamon's
// "Problems during Cinnamon startup" at its top right (an applet of the machine's that does not
// load here). A user who turned them off has none there, nor has a test that works in that place.
const std::vector<std::string> kNoBanners = {"gsettings", "set", "org.gnome.desktop.notifications",
                                             "show-banners", "false"};
const std::vector<std::string> kNoCinnamonNotifications = {
    "gsettings", "set", "org.cinnamon.desktop.notifications", "display-notifications", "false"};

// Cinnamon as its session starts it: the session manager starts the shell (cinnamon, on
// muffin) and, from the autostart folder, the settings daemon's background part, which paints
// the wallpaper set in its settings as the root window's background pixmap once the session
// runs; the shell shows that pixmap. Of the machine's autostart programs none is started.
const std::vector<std::pair<std::string, std::string>> kCinnamonAutostart = {
    {"config/autostart/csd-background.desktop",
     "[Desktop Entry]\nType=Application\nName=Background\nExec=csd-background\nOnlyShowIn=X-Cinnamon;\n"
     "X-GNOME-Autostart-Phase=Initialization\nX-GNOME-Autostart-Notify=true\n"}};
// It has settled once the wallpaper's pixmap is named on the root.
const std::vector<std::string> kCinnamonWallpaperSet = {
    "sh", "-c", "until xprop -root _XROOTPMAP_ID | grep -q 'pixmap id'; do sleep 0.05; done"};

// Writes its settings through GSettings, whose store (dconf) takes writes over the session bus.
Desktop withGSettings(Desktop desktop) {
    desktop.sessionBusServices = {"ca.desrt.dconf"};
    return desktop;
}

Desktop xfwm4(std::string name, std::vector<std::string> command) {
    // Its settings come over the session bus from their store (xfconf); without a bus it does not
    // start.
    Desktop desktop{std::move(name), std::move(command), {}, true, true, {}, {}};
    desktop.sessionBusServices = {"org.xfce.Xfconf"};
    return desktop;
}

}  // namespace

bool composites(const Desktop& desktop) {
    return desktop.windowManagerComposites || !desktop.compositingManager.empty();
}

PrivateDisplay::Options displayOptions(const Desktop& desktop, int width, int height) {
    PrivateDisplay::Options options;
    options.width = width;
    options.height = height;
    options.windowManager = !desktop.windowManager.empty();
    if (options.windowManager) options.windowManagerCommand = desktop.windowManager;
    options.windowManagerComposites = desktop.windowManagerComposites;
    options.compositingManager = !desktop.compositingManager.empty();
    if (options.compositingManager) options.compositingCommand = desktop.compositingManager;
    options.sessionBus = desktop.sessionBus;
    options.sessionBusServices = desktop.sessionBusServices;
    options.ownHome = true;
    options.homeFiles = desktop.homeFiles;
    options.desktopEnvironment = desktop.environment;
    options.systemBus = desktop.systemBus;
    options.resizable = desktop.xorg;
    options.settleCommand = desktop.settle;
    options.prepareCommand = desktop.prepare;
    return options;
}

const std::vector<Desktop>& linuxDesktops() {
    static const std::vector<Desktop> desktops = {
        xfwm4("Xfwm4", {"xfwm4", "--compositor=on"}),
        xfwm4("Xfwm4VblankOff", {"xfwm4", "--compositor=on", "--vblank=off"}),
        xfwm4("Xfwm4Xpresent", {"xfwm4", "--compositor=on", "--vblank=xpresent"}),
        withGSettings(Desktop{"Marco", {"marco", "--composite"}, {}, true, true, {}, {}}),
        withGSettings(Desktop{"Mutter", {"mutter", "--x11", "--replace"}, {}, true, true, {}, {}}),
        // OpenGL compositing in software; the shell needs a system bus as well.
        withGSettings(Desktop{"GnomeShell",
                              {"gnome-shell", "--x11", "--replace"},
                              {},
                              true,
                              true,
                              {},
                              {"LIBGL_ALWAYS_SOFTWARE=1"},
                              true,
                              false,
                              kLeaveOverview,
                              kNoBanners}),
        // Xvfb gives its monitor no refresh rate, and Cinnamon then paints no background at all;
        // a system bus as on a user's machine.
        withGSettings(Desktop{"Cinnamon",
                              {"cinnamon-session", "--session", "cinnamon"},
                              {},
                              true,
                              true,
                              kCinnamonAutostart,
                              {"LIBGL_ALWAYS_SOFTWARE=1", "XDG_CONFIG_DIRS=~/no-system-config"},
                              true,
                              true,
                              kCinnamonWallpaperSet,
                              kNoCinnamonNotifications}),
        withGSettings(Desktop{"Metacity", {"metacity", "--composite", "--replace"}, {}, true, true, {}, {}}),
        // OpenGL compositing, in software here (no graphics card).
        Desktop{"KWin", {"kwin_x11"}, {}, true, true, {}, {"LIBGL_ALWAYS_SOFTWARE=1"}},
        Desktop{"I3Picom", {"i3"}, kPicomGlx, false, false, kQuietI3, {}},
        Desktop{"Openbox", kOpenbox, {}, false, false, {}, {}},
        Desktop{"OpenboxXcompmgr", kOpenbox, {"xcompmgr", "-c"}, false, false, {}, {}},
        Desktop{"OpenboxPicom", kOpenbox, kPicomShadowsAndFades, false, false, {}, {}},
        Desktop{"Fluxbox", kFluxbox, {}, false, false, kQuietFluxbox, {}},
        Desktop{"FluxboxXcompmgr", kFluxbox, {"xcompmgr", "-c", "-f"}, false, false, kQuietFluxbox, {}},
        Desktop{"FluxboxPicom", kFluxbox, kPicomGlx, false, false, kQuietFluxbox, {}},
        Desktop{"IceWM", kIceWM, {}, false, false, {}, {}},
        Desktop{"IceWMXcompmgr", kIceWM, {"xcompmgr"}, false, false, {}, {}},
        Desktop{"IceWMPicom", kIceWM, kPicomShadowsAndFades, false, false, {}, {}},
    };
    return desktops;
}

const Desktop& linuxDesktop(const std::string& name) {
    const std::vector<Desktop>& desktops = linuxDesktops();
    const auto found = std::find_if(desktops.begin(), desktops.end(),
                                    [&](const Desktop& desktop) { return desktop.name == name; });
    if (found == desktops.end()) throw std::invalid_argument("no desktop named " + name);
    return *found;
}

std::string desktopName(const testing::TestParamInfo<Desktop>& info) { return info.param.name; }

void PrintTo(const Desktop& desktop, std::ostream* out) { *out << desktop.name; }

}  // namespace vistrel::test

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

Desktop xfwm4(std::string name, std::vector<std::string> command) {
    // Its settings come over the session bus (xfconf); without one it does not start.
    return Desktop{std::move(name), std::move(command), {}, true, true, {}, {}};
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
    options.ownHome = true;
    options.homeFiles = desktop.homeFiles;
    options.desktopEnvironment = desktop.environment;
    return options;
}

const std::vector<Desktop>& linuxDesktops() {
    static const std::vector<Desktop> desktops = {
        xfwm4("Xfwm4", {"xfwm4", "--compositor=on"}),
        xfwm4("Xfwm4VblankOff", {"xfwm4", "--compositor=on", "--vblank=off"}),
        xfwm4("Xfwm4Xpresent", {"xfwm4", "--compositor=on", "--vblank=xpresent"}),
        // Its settings (GSettings) are written through the session bus.
        Desktop{"Marco", {"marco", "--composite"}, {}, true, true, {}, {}},
        Desktop{"Mutter", {"mutter", "--x11", "--replace"}, {}, true, true, {}, {}},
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

#include "PrivateDisplay.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include <xcb/xcb.h>

#include "Programs.h"

namespace vistrel::test {
namespace {

using programs::kStartLimit;
using programs::readFirstLine;
using programs::setVariable;
using programs::spawn;
using programs::stop;
using programs::waitFor;

// The environment of this process with DISPLAY replaced.
std::vector<std::string> environmentWithDisplay(const std::string& display) {
    std::vector<std::string> entries = programs::thisEnvironment();
    setVariable(entries, "DISPLAY=" + display);
    return entries;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The 32-bit values of a property of the root window.
std::vector<std::uint32_t> rootCardinals(xcb_connection_t* c, xcb_window_t root, const char* name) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, atom(c, name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr),
        &std::free);
    if (!reply || reply->format != 32) return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

// Whether a compositing manager draws the screen (owns its _NET_WM_CM_S0 selection).
bool compositingManagerRuns(xcb_connection_t* c) {
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom(c, "_NET_WM_CM_S0")), nullptr),
        &std::free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

xcb_window_t rootOf(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

xcb_window_t createWindow(xcb_connection_t* c, int x, int y, int width, int height) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t background[] = {screen->black_pixel};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL, background);
    return window;
}

// Maps the window until the window manager has taken it (lists it among its clients). Openbox
// drops a map request that comes while it is still starting up, after it has announced itself.
bool mapUntilManaged(xcb_connection_t* c, xcb_window_t window) {
    const auto managed = [&] {
        const auto clients = rootCardinals(c, rootOf(c), "_NET_CLIENT_LIST");
        return std::find(clients.begin(), clients.end(), window) != clients.end();
    };
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    do {
        xcb_unmap_window(c, window);
        xcb_map_window(c, window);
        xcb_flush(c);
        if (waitFor(managed, std::chrono::seconds(1))) return true;
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// The errors Xorg wrote into its log, and the modes of ours it refused, one per line, for a
// failure message.
std::string xorgErrors(const std::string& log) {
    std::string errors;
    if (FILE* in = std::fopen(log.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, in))
            if ((std::strstr(line, "(EE)") && !std::strstr(line, "dbus") && !std::strstr(line, "module")) ||
                std::strstr(line, "Not using mode"))
                errors += line;
        std::fclose(in);
    } else {
        return "no log at " + log;
    }
    return errors.empty() ? "nothing in its log " + log : errors;
}

}  // namespace

PrivateDisplay::PrivateDisplay(const Options& options) {
    if (!startServer(options)) return;
    connection_ = xcb_connect(name_.c_str(), nullptr);
    if (xcb_connection_has_error(connection_)) {
        error_ = "cannot connect to the private X server " + name_;
        name_.clear();
        return;
    }
    if (const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        screen->width_in_pixels != options.width || screen->height_in_pixels != options.height) {
        error_ = "the X server's screen is " + std::to_string(screen->width_in_pixels) + "x" +
                 std::to_string(screen->height_in_pixels) + ", not " + std::to_string(options.width) + "x" +
                 std::to_string(options.height);
        if (options.resizable) error_ += ": " + xorgErrors(folder_ + "/Xorg.log");
        name_.clear();
        return;
    }
    if ((options.ownHome && !makeHome(options)) ||
        (options.sessionBus && !startBus(PrivateBus::Type::session, options.sessionBusServices)) ||
        (options.systemBus && !startBus(PrivateBus::Type::system, {}))) {
        name_.clear();
        return;
    }
    extraEnvironment_ = options.desktopEnvironment;
    if (!options.prepareCommand.empty() && !runStep(options.prepareCommand, "prepare")) {
        name_.clear();
        return;
    }
    if (options.xftDpi) writeXftDpi(*options.xftDpi);
    if (options.windowManager && !startWindowManager(options.windowManagerCommand)) {
        name_.clear();
        return;
    }
    if (options.windowManager && options.windowManagerComposites &&
        !waitFor([&] { return compositingManagerRuns(connection_); })) {
        error_ = options.windowManagerCommand.front() +
                 " did not start drawing the screen (no owner of _NET_WM_CM_S0)";
        name_.clear();
        return;
    }
    if (options.windowManager && options.bottomPanelHeight > 0 && !addBottomPanel(options)) name_.clear();
    if (options.windowManager && options.taskbar && !startTaskbar(options)) name_.clear();
    if (options.compositingManager && !startCompositingManager(options.compositingCommand)) name_.clear();
    if (!name_.empty() && !options.settleCommand.empty() && !runStep(options.settleCommand, "settle"))
        name_.clear();
}

PrivateDisplay::~PrivateDisplay() {
    if (connection_) xcb_disconnect(connection_);
    stop(taskbar_);
    stop(compositingManager_);
    stop(windowManager_);
    sessionBus_.reset();
    systemBus_.reset();
    stop(server_);
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

bool PrivateDisplay::startServer(const Options& options) {
    // The server picks a free display number itself and writes it to the pipe once it accepts
    // clients.
    int ready[2];
    if (::pipe(ready) != 0) {
        error_ = "no pipe";
        return false;
    }
    const std::string program = options.resizable ? "Xorg" : "Xvfb";
    std::vector<std::string> command;
    if (options.resizable) {
        command = xorgCommand(options, ready[1]);
        if (command.empty()) {
            ::close(ready[0]);
            ::close(ready[1]);
            return false;
        }
    } else {
        command = {"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0",
                   std::to_string(options.width) + "x" + std::to_string(options.height) + "x24", "-nolisten",
                   "tcp",
                   // Without -noreset the server resets whenever its last client leaves, and a client
                   // that connects meanwhile is refused.
                   "-noreset"};
    }
    server_ = spawn(command, environmentWithDisplay(""));
    ::close(ready[1]);
    const std::string number = server_ > 0 ? readFirstLine(ready[0]) : std::string();
    ::close(ready[0]);
    if (number.empty()) {
        if (server_ <= 0)
            error_ = options.resizable ? "Xorg is not installed (scripts/deps installs xserver-xorg-core and "
                                         "xserver-xorg-video-dummy)"
                                       : "Xvfb is not installed";
        else
            error_ = program + " did not start";
        if (options.resizable) error_ += ": " + xorgErrors(folder_ + "/Xorg.log");
        return false;
    }
    name_ = ":" + number;
    return true;
}

bool PrivateDisplay::makeFolder() {
    if (!folder_.empty()) return true;
    char folder[] = "/tmp/vistrel-display-XXXXXX";
    if (!::mkdtemp(folder)) {
        error_ = "cannot make a folder for the display's files";
        return false;
    }
    folder_ = folder;
    return true;
}

bool PrivateDisplay::makeHome(const Options& options) {
    if (!makeFolder()) return false;
    home_ = folder_ + "/home";
    const auto made = [&](const std::filesystem::path& folder) {
        std::error_code failed;
        std::filesystem::create_directories(folder, failed);
        if (failed) error_ = "cannot make " + folder.string() + ": " + failed.message();
        return !failed;
    };
    for (const char* below : {"config", "data", "cache", "runtime"})
        if (!made(home_ + "/" + below)) return false;
    std::filesystem::permissions(home_ + "/runtime", std::filesystem::perms::owner_all);
    for (const auto& [path, contents] : options.homeFiles) {
        const std::filesystem::path file = home_ + "/" + path;
        if (!made(file.parent_path())) return false;
        FILE* out = std::fopen(file.c_str(), "w");
        if (!out) {
            error_ = "cannot write " + file.string();
            return false;
        }
        std::fputs(contents.c_str(), out);
        std::fclose(out);
    }
    return true;
}

bool PrivateDisplay::startBus(PrivateBus::Type type, const std::vector<std::string>& services) {
    auto& bus = type == PrivateBus::Type::session ? sessionBus_ : systemBus_;
    bus = std::make_unique<PrivateBus>(type, services, desktopEnvironment());
    if (bus->address().empty())
        error_ = std::string(type == PrivateBus::Type::session ? "the session bus: " : "the system bus: ") +
                 bus->error();
    return !bus->address().empty();
}

bool PrivateDisplay::runStep(const std::vector<std::string>& command, const std::string& what) {
    pid_t pid = spawn(command, desktopEnvironment());
    if (pid <= 0) {
        error_ = command.front() + " is not installed";
        return false;
    }
    int status = 0;
    if (!waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; })) {
        stop(pid);
        error_ = "the desktop's " + what + " step still ran after a minute";
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error_ = "the desktop's " + what + " step failed";
        return false;
    }
    return true;
}

const std::string& PrivateDisplay::sessionBusAddress() const {
    static const std::string none;
    return sessionBus_ ? sessionBus_->address() : none;
}

std::vector<std::string> PrivateDisplay::desktopEnvironment() const {
    std::vector<std::string> entries = environmentWithDisplay(name_);
    if (!home_.empty()) {
        setVariable(entries, "HOME=" + home_);
        setVariable(entries, "XDG_CONFIG_HOME=" + home_ + "/config");
        setVariable(entries, "XDG_DATA_HOME=" + home_ + "/data");
        setVariable(entries, "XDG_CACHE_HOME=" + home_ + "/cache");
        setVariable(entries, "XDG_RUNTIME_DIR=" + home_ + "/runtime");
    }
    if (sessionBus_ && !sessionBus_->address().empty())
        setVariable(entries, "DBUS_SESSION_BUS_ADDRESS=" + sessionBus_->address());
    if (systemBus_ && !systemBus_->address().empty())
        setVariable(entries, "DBUS_SYSTEM_BUS_ADDRESS=" + systemBus_->address());
    for (const std::string& assignment : extraEnvironment_) {
        const auto equals = assignment.find('=');
        if (!home_.empty() && equals != std::string::npos && assignment.compare(equals + 1, 2, "~/") == 0)
            setVariable(entries, assignment.substr(0, equals + 1) + home_ + assignment.substr(equals + 2));
        else
            setVariable(entries, assignment);
    }
    return entries;
}

std::vector<std::string> PrivateDisplay::xorgCommand(const Options& options, int readyFd) {
    if (!makeFolder()) return {};
    // The screen's sizes, each a mode of the dummy's one output; the frame buffer holds the
    // largest. The timings only need to lie within the monitor's ranges: 60 frames a second.
    std::vector<std::pair<int, int>> sizes{{options.width, options.height}};
    sizes.insert(sizes.end(), options.otherSizes.begin(), options.otherSizes.end());
    int widest = 0, tallest = 0;
    std::string modelines, modes;
    for (const auto& [width, height] : sizes) {
        widest = std::max(widest, width);
        tallest = std::max(tallest, height);
        const std::string name = std::to_string(width) + "x" + std::to_string(height);
        // Blanking of the usual kind: the server takes a mode with a 160-pixel horizontal blank
        // for a reduced-blanking one, which a monitor has to declare.
        const long long megahertz =
            (static_cast<long long>(width + 256) * (height + 45) * 60 + 999'999) / 1'000'000;
        modelines += "  Modeline \"" + name + "\" " + std::to_string(megahertz) + " " +
                     std::to_string(width) + " " + std::to_string(width + 64) + " " +
                     std::to_string(width + 128) + " " + std::to_string(width + 256) + " " +
                     std::to_string(height) + " " + std::to_string(height + 4) + " " +
                     std::to_string(height + 9) + " " + std::to_string(height + 45) + " +hsync +vsync\n";
        modes += " \"" + name + "\"";
    }
    // No input devices (the tests type and click through XTest), no graphics card but the dummy,
    // and no switch of virtual terminals.
    const std::string configuration =
        "Section \"ServerFlags\"\n"
        "  Option \"DontVTSwitch\" \"true\"\n"
        "  Option \"AutoAddDevices\" \"false\"\n"
        "  Option \"AutoEnableDevices\" \"false\"\n"
        "  Option \"AutoAddGPU\" \"false\"\n"
        "  Option \"AllowMouseOpenFail\" \"true\"\n"
        "EndSection\n"
        "Section \"Device\"\n"
        "  Identifier \"dummy\"\n"
        "  Driver \"dummy\"\n"
        "  VideoRam 256000\n"
        "EndSection\n"
        "Section \"Monitor\"\n"
        "  Identifier \"monitor\"\n"
        "  HorizSync 5.0-1000.0\n"
        "  VertRefresh 5.0-200.0\n" +
        modelines +
        "EndSection\n"
        "Section \"Screen\"\n"
        "  Identifier \"screen\"\n"
        "  Device \"dummy\"\n"
        "  Monitor \"monitor\"\n"
        "  DefaultDepth 24\n"
        "  SubSection \"Display\"\n"
        "    Depth 24\n"
        "    Modes" +
        modes +
        "\n"
        "    Virtual " +
        std::to_string(widest) + " " + std::to_string(tallest) +
        "\n"
        "  EndSubSection\n"
        "EndSection\n";
    const std::string file = folder_ + "/xorg.conf";
    if (FILE* out = std::fopen(file.c_str(), "w")) {
        std::fputs(configuration.c_str(), out);
        std::fclose(out);
    } else {
        error_ = "cannot write " + file;
        return {};
    }
    return {"Xorg", "-displayfd", std::to_string(readyFd), "-config", file, "-logfile", folder_ + "/Xorg.log",
            // As Xvfb's: no reset when the last client leaves. The virtual terminal is shared
            // and kept as it is: none is switched to, and no console is needed.
            "-noreset", "-nolisten", "tcp", "-novtswitch", "-sharevts", "-keeptty"};
}
bool PrivateDisplay::startWindowManager(const std::vector<std::string>& command) {
    windowManager_ = spawn(command, desktopEnvironment());
    if (windowManager_ <= 0) {
        error_ = command.front() + " is not installed (scripts/deps installs it)";
        return false;
    }
    // Announced on the root window, then taking windows: a first window of ours is managed.
    const xcb_window_t root = rootOf(connection_);
    const xcb_window_t probe = createWindow(connection_, 0, 0, 1, 1);
    const bool running =
        waitFor([&] { return !rootCardinals(connection_, root, "_NET_SUPPORTING_WM_CHECK").empty(); }) &&
        mapUntilManaged(connection_, probe);
    xcb_destroy_window(connection_, probe);
    xcb_flush(connection_);
    if (!running) error_ = command.front() + " did not start";
    return running;
}

bool PrivateDisplay::startCompositingManager(const std::vector<std::string>& command) {
    stopCompositingManager();
    compositingManager_ = spawn(command, desktopEnvironment());
    if (compositingManager_ <= 0) {
        error_ = command.front() + " is not installed (scripts/deps installs it)";
        return false;
    }
    // Running once it owns the screen's compositing-manager selection.
    const bool running = waitFor([&] { return compositingManagerRuns(connection_); });
    if (!running) error_ = command.front() + " did not start";
    return running;
}

void PrivateDisplay::stopCompositingManager() {
    if (compositingManager_ <= 0) return;
    stop(compositingManager_);
    // Gone with its process; its selection goes with its connection.
    waitFor([&] { return !compositingManagerRuns(connection_); });
}

bool PrivateDisplay::addBottomPanel(const Options& options) {
    // A dock window along the bottom edge reserving its strip, as a desktop's panel does.
    xcb_connection_t* c = connection_;
    panel_ = createWindow(c, 0, options.height - options.bottomPanelHeight, options.width,
                          options.bottomPanelHeight);
    screenWidth_ = options.width;
    screenHeight_ = options.height;
    const xcb_atom_t dock = atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, panel_, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32,
                        1, &dock);
    reservePanelStrip(options.bottomPanelHeight);
    // In place once the window manager has taken the strip off the work area.
    if (!mapUntilManaged(c, panel_) || !workAreaEndsAboveStrip(options.bottomPanelHeight)) {
        error_ = "the window manager did not reserve the panel's strip";
        return false;
    }
    return true;
}

void PrivateDisplay::reservePanelStrip(int height) {
    xcb_connection_t* c = connection_;
    const std::uint32_t bottom = static_cast<std::uint32_t>(height);
    const std::uint32_t strut[] = {0, 0, 0, bottom};
    const std::uint32_t partial[] = {0, 0, 0, bottom, 0, 0,
                                     0, 0, 0, 0,      0, static_cast<std::uint32_t>(screenWidth_ - 1)};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, panel_, atom(c, "_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4,
                        strut);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, panel_, atom(c, "_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL,
                        32, 12, partial);
    // Where it stands is the panel's own choice (USPosition, USSize): along the bottom edge.
    std::uint32_t sizeHints[18] = {1 | 2, 0, static_cast<std::uint32_t>(screenHeight_ - height),
                                   static_cast<std::uint32_t>(screenWidth_), bottom};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, panel_, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS,
                        32, 18, sizeHints);
    xcb_flush(c);
}

bool PrivateDisplay::workAreaEndsAboveStrip(int height) {
    return waitFor([&] {
        const auto area = rootCardinals(connection_, rootOf(connection_), "_NET_WORKAREA");
        return area.size() >= 4 && static_cast<int>(area[3]) == screenHeight_ - height;
    });
}

bool PrivateDisplay::setBottomPanelHeight(int height) {
    if (!panel_ || height <= 0) {
        error_ = "no panel to change";
        return false;
    }
    xcb_connection_t* c = connection_;
    const std::uint32_t place[] = {0, static_cast<std::uint32_t>(screenHeight_ - height),
                                   static_cast<std::uint32_t>(screenWidth_),
                                   static_cast<std::uint32_t>(height)};
    xcb_configure_window(
        c, panel_,
        XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
        place);
    reservePanelStrip(height);
    if (!workAreaEndsAboveStrip(height)) {
        error_ = "the window manager did not take the panel's new strip off the work area";
        return false;
    }
    return true;
}

bool PrivateDisplay::startTaskbar(const Options& options) {
    taskbar_ = spawn({"tint2"}, desktopEnvironment());
    if (taskbar_ <= 0) {
        error_ = "tint2 is not installed (scripts/deps installs it)";
        return false;
    }
    // Running once the window manager has taken its strip off the work area.
    const xcb_window_t root = rootOf(connection_);
    if (!waitFor([&] {
            const auto area = rootCardinals(connection_, root, "_NET_WORKAREA");
            return area.size() >= 4 && static_cast<int>(area[3]) < options.height;
        })) {
        error_ = "tint2 did not reserve its strip";
        return false;
    }
    return true;
}

void PrivateDisplay::writeXftDpi(int dpi) {
    const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, rootOf(connection_), XCB_ATOM_RESOURCE_MANAGER,
                        XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(resources.size()), resources.data());
    xcb_flush(connection_);
}

}  // namespace vistrel::test

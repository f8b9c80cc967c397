// Displays from RandR monitors, windows from the window manager's client list (or, without a
// window manager, the root's mapped children), applications from the windows' WM_CLASS/PID.

#include <xcb/randr.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "core/platform/x11/ScreenCapture.h"
#include "core/platform/x11/Xcb.h"

namespace vistrel::platform {

namespace {

std::string atomName(xcb_connection_t* c, xcb_atom_t atom) {
    auto reply = xcb::take(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
    if (!reply) return {};
    return std::string(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
}

std::vector<DisplayDescription> readDisplays(xcb_connection_t* c, xcb_screen_t* screen) {
    std::vector<DisplayDescription> displays;
    auto version = xcb::take(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    if (version && (version->major_version > 1 || version->minor_version >= 5)) {
        auto monitors =
            xcb::take(xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, screen->root, 1), nullptr));
        if (monitors) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                const auto* m = it.data;
                if (m->width == 0 || m->height == 0) continue;
                displays.push_back(
                    {m->name, atomName(c, m->name), {m->x, m->y, m->width, m->height}, m->primary != 0});
            }
        }
    }
    if (displays.empty()) {
        // No RandR monitors: the whole screen is the one display.
        displays.push_back(
            {screen->root, "screen", {0, 0, screen->width_in_pixels, screen->height_in_pixels}, true});
    }
    if (std::none_of(displays.begin(), displays.end(), [](const auto& d) { return d.primary; }))
        displays.front().primary = true;
    std::stable_partition(displays.begin(), displays.end(), [](const auto& d) { return d.primary; });
    return displays;
}

// Client windows from back to front.
std::vector<xcb_window_t> clientWindows(xcb_connection_t* c, xcb_screen_t* screen) {
    const xcb_atom_t stacking = xcb::internAtom(c, "_NET_CLIENT_LIST_STACKING", true);
    auto listed = xcb::propertyCardinals(c, screen->root, stacking);
    if (!listed.empty()) return {listed.begin(), listed.end()};

    std::vector<xcb_window_t> windows;
    auto tree = xcb::take(xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr));
    if (!tree) return windows;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    for (int i = 0; i < count; ++i) cookies.push_back(xcb_get_window_attributes(c, children[i]));
    for (int i = 0; i < count; ++i) {
        auto attributes = xcb::take(xcb_get_window_attributes_reply(c, cookies[i], nullptr));
        if (!attributes || attributes->override_redirect ||
            attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        windows.push_back(children[i]);
    }
    return windows;
}

// The scale the X resources set on the default screen's root.
double readDesktopScale(xcb_connection_t* c, xcb_screen_t* screen) {
    const auto resources = xcb::propertyBytes(c, screen->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING);
    return resources ? desktopScaleFromResources(*resources) : 1;
}

}  // namespace

double desktopScaleFromResources(std::string_view resources) {
    // One "name:\tvalue" entry per line; the last Xft.dpi line wins, as in xrdb's merge.
    double scale = 1;
    while (!resources.empty()) {
        const std::size_t end = resources.find('\n');
        std::string_view line = resources.substr(0, end);
        resources = end == std::string_view::npos ? std::string_view{} : resources.substr(end + 1);
        const auto trim = [](std::string_view text) {
            while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
            while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
                text.remove_suffix(1);
            return text;
        };
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || trim(line.substr(0, colon)) != "Xft.dpi") continue;
        // Read without the locale: the resource is written with a full stop in every language.
        const std::string_view value = trim(line.substr(colon + 1));
        double dpi = 0;
        const auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), dpi);
        const bool usable =
            error == std::errc{} && rest == value.data() + value.size() && dpi > 0 && std::isfinite(dpi);
        scale = usable ? dpi / 96 : 1;
    }
    return scale;
}

ShareableContent readShareableContent() {
    xcb_screen_t* screen = nullptr;
    auto connection = xcb::connect(&screen);
    xcb_connection_t* c = connection.get();

    ShareableContent content;
    content.displays = readDisplays(c, screen);
    // X11 has one interface scale for the whole desktop, whatever monitor a window is on.
    const double scale = readDesktopScale(c, screen);
    for (DisplayDescription& display : content.displays) display.scale = scale;

    const xcb_atom_t netWmName = xcb::internAtom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = xcb::internAtom(c, "UTF8_STRING");
    const xcb_atom_t netWmPid = xcb::internAtom(c, "_NET_WM_PID");

    auto windows = clientWindows(c, screen);
    std::reverse(windows.begin(), windows.end());  // front to back
    std::map<std::pair<std::int64_t, std::string>, bool> seenApplications;
    for (xcb_window_t window : windows) {
        auto attributesCookie = xcb_get_window_attributes(c, window);
        auto geometryCookie = xcb_get_geometry(c, window);
        auto translateCookie = xcb_translate_coordinates(c, window, screen->root, 0, 0);
        auto attributes = xcb::take(xcb_get_window_attributes_reply(c, attributesCookie, nullptr));
        auto geometry = xcb::take(xcb_get_geometry_reply(c, geometryCookie, nullptr));
        auto translated = xcb::take(xcb_translate_coordinates_reply(c, translateCookie, nullptr));
        if (!attributes || !geometry || !translated) continue;  // vanished meanwhile

        WindowDescription description;
        description.windowID = window;
        description.frame = {translated->dst_x, translated->dst_y, geometry->width, geometry->height};
        description.onScreen = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        if (auto title = xcb::propertyBytes(c, window, netWmName, utf8))
            description.title = *title;
        else if (auto legacy = xcb::propertyBytes(c, window, XCB_ATOM_WM_NAME))
            description.title = *legacy;
        ApplicationDescription& application = description.owningApplication;
        if (auto pid = xcb::propertyCardinals(c, window, netWmPid); !pid.empty())
            application.processID = pid[0];
        if (auto wmClass = xcb::propertyBytes(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING)) {
            // Two NUL-terminated strings: instance, then class.
            const auto split = wmClass->find('\0');
            application.bundleIdentifier = wmClass->substr(0, split);
            if (split != std::string::npos) {
                std::string rest = wmClass->substr(split + 1);
                application.applicationName = rest.substr(0, rest.find('\0'));
            }
        }
        if (application.applicationName.empty()) application.applicationName = application.bundleIdentifier;
        const auto key = std::make_pair(application.processID, application.bundleIdentifier);
        if ((application.processID != 0 || !application.bundleIdentifier.empty()) &&
            !seenApplications.count(key)) {
            seenApplications[key] = true;
            content.applications.push_back(application);
        }
        content.windows.push_back(std::move(description));
    }
    return content;
}

}  // namespace vistrel::platform

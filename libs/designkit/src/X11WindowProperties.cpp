#include "designkit/X11WindowProperties.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <thread>

#include <xcb/composite.h>
#include <xcb/xcb.h>

namespace vistrel::platform {

namespace {

constexpr std::uint32_t kNetWmStateAdd = 1;
constexpr std::uint32_t kSourceApplication = 1;

// XCB's replies and errors are malloc'ed and released with free().
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
std::unique_ptr<T, FreeDeleter> take(T* reply) {
    return std::unique_ptr<T, FreeDeleter>(reply);
}

xcb_atom_t internAtom(xcb_connection_t* c, std::string_view name, bool onlyIfExists) {
    auto reply = take(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, onlyIfExists, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The 32-bit values `window` carries under `property` (of `type`, or any); empty when none.
std::vector<std::uint32_t> propertyWords(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                         xcb_atom_t type = XCB_ATOM_ANY) {
    std::vector<std::uint32_t> values;
    if (property == XCB_ATOM_NONE) return values;
    auto reply = take(xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1 << 16), nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 32) return values;
    values.resize(static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / 4);
    std::memcpy(values.data(), xcb_get_property_value(reply.get()), values.size() * 4);
    return values;
}

}  // namespace

std::uint32_t X11WindowProperties::atom(std::string_view name) const {
    return c_ ? internAtom(c_, name, false) : static_cast<std::uint32_t>(XCB_ATOM_NONE);
}

bool X11WindowProperties::setCardinals(std::uint32_t window, std::string_view property,
                                       const std::vector<std::uint32_t>& values, bool checked) const {
    const xcb_atom_t name = atom(property);
    if (name == XCB_ATOM_NONE) return false;
    const auto count = static_cast<std::uint32_t>(values.size());
    if (!checked) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, name, XCB_ATOM_CARDINAL, 32, count,
                            values.data());
        return true;
    }
    auto error = take(
        xcb_request_check(c_, xcb_change_property_checked(c_, XCB_PROP_MODE_REPLACE, window, name,
                                                          XCB_ATOM_CARDINAL, 32, count, values.data())));
    return !error;
}

bool X11WindowProperties::keepTopLevelWindowsRedirected() const {
    if (!c_) return false;
    const auto* extension = xcb_get_extension_data(c_, &xcb_composite_id);
    if (!extension || !extension->present) return false;
    if (!take(xcb_composite_query_version_reply(c_, xcb_composite_query_version(c_, 0, 4), nullptr)))
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    return !take(xcb_request_check(
        c_, xcb_composite_redirect_subwindows_checked(c_, root, XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
}

bool X11WindowProperties::useDefaultColormap(std::uint32_t window) const {
    if (!c_) return false;
    // Both questions in one round trip.
    const auto attributesAsked = xcb_get_window_attributes(c_, window);
    const auto geometryAsked = xcb_get_geometry(c_, window);
    auto attributes = take(xcb_get_window_attributes_reply(c_, attributesAsked, nullptr));
    auto geometry = take(xcb_get_geometry_reply(c_, geometryAsked, nullptr));
    if (!attributes || !geometry) return false;
    if (attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) return true;
    // The screen the window is on: the one whose root is its root.
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(c_)); screens.rem; xcb_screen_next(&screens)) {
        const xcb_screen_t* screen = screens.data;
        if (screen->root != geometry->root) continue;
        if (attributes->visual == screen->root_visual && attributes->colormap != screen->default_colormap) {
            const std::uint32_t colormap = screen->default_colormap;
            xcb_change_window_attributes(c_, window, XCB_CW_COLORMAP, &colormap);
        }
        break;
    }
    return true;
}

std::vector<std::uint32_t> X11WindowProperties::atoms(std::uint32_t window, std::string_view property) const {
    return c_ ? propertyWords(c_, window, atom(property), XCB_ATOM_ATOM) : std::vector<std::uint32_t>{};
}

void X11WindowProperties::addWindowStates(std::uint32_t window,
                                          std::initializer_list<std::string_view> states, bool mapped) const {
    const xcb_atom_t property = atom("_NET_WM_STATE");
    if (property == XCB_ATOM_NONE) return;
    std::vector<std::uint32_t> wanted;
    for (std::string_view state : states) wanted.push_back(atom(state));
    std::vector<std::uint32_t> current = atoms(window, "_NET_WM_STATE");
    for (std::uint32_t state : wanted)
        if (std::find(current.begin(), current.end(), state) == current.end()) current.push_back(state);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(current.size()), current.data());
    if (!mapped) return;
    // A client message names two states at most.
    for (std::size_t i = 0; i < wanted.size(); i += 2)
        sendToRoot(window, property, kNetWmStateAdd, wanted[i], i + 1 < wanted.size() ? wanted[i + 1] : 0);
}

std::optional<std::array<std::uint32_t, 4>> X11WindowProperties::requestFrameExtents(std::uint32_t window,
                                                                                     int limitMs) const {
    if (!c_) return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    // A window manager runs (its check window exists) and answers the request.
    const auto check = propertyWords(c_, root, atom("_NET_SUPPORTING_WM_CHECK"));
    if (check.empty() || !take(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, check.front()), nullptr)))
        return std::nullopt;
    const std::uint32_t request = atom("_NET_REQUEST_FRAME_EXTENTS");
    const auto supported = atoms(root, "_NET_SUPPORTED");
    if (std::find(supported.begin(), supported.end(), request) == supported.end()) return std::nullopt;
    sendToRoot(window, request, 0, 0, 0);
    xcb_flush(c_);
    // The answer is the property, set on the window (a window shown before already has it).
    const xcb_atom_t extents = atom("_NET_FRAME_EXTENTS");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    auto pause = std::chrono::microseconds(250);
    while (true) {
        const auto values = propertyWords(c_, window, extents);
        if (values.size() == 4) return std::array{values[0], values[1], values[2], values[3]};
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(8000));
    }
}

void X11WindowProperties::setDesktop(std::uint32_t window, std::uint32_t desktop, bool mapped) const {
    setCardinals(window, "_NET_WM_DESKTOP", {desktop});
    if (mapped) sendToRoot(window, atom("_NET_WM_DESKTOP"), desktop, 0, 0);
}

bool X11WindowProperties::selectionOwned(std::string_view name) const {
    if (!c_) return false;
    const xcb_atom_t selection = internAtom(c_, name, true);
    if (selection == XCB_ATOM_NONE) return false;
    auto owner =
        take(xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selection), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

void X11WindowProperties::flush() const {
    if (c_) xcb_flush(c_);
}

std::optional<std::uint32_t> X11WindowProperties::propertyNotifyAtom(const void* event) {
    const auto* generic = static_cast<const xcb_generic_event_t*>(event);
    if (!generic || (generic->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return std::nullopt;
    return static_cast<const xcb_property_notify_event_t*>(event)->atom;
}

void X11WindowProperties::sendToRoot(std::uint32_t window, std::uint32_t type, std::uint32_t d0,
                                     std::uint32_t d1, std::uint32_t d2) const {
    auto geometry = take(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr));
    if (!geometry) return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    message.data.data32[0] = d0;
    message.data.data32[1] = d1;
    message.data.data32[2] = d2;
    message.data.data32[3] = kSourceApplication;
    xcb_send_event(c_, 0, geometry->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

}  // namespace vistrel::platform

#include "designkit/X11WindowProperties.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <thread>

#include <xcb/composite.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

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

// The four values of `window`'s _NET_FRAME_EXTENTS (`property`); none while it has none.
std::optional<std::array<std::uint32_t, 4>> frameExtentsOf(xcb_connection_t* c, xcb_window_t window,
                                                           xcb_atom_t property) {
    const auto values = propertyWords(c, window, property);
    if (values.size() != 4) return std::nullopt;
    return std::array{values[0], values[1], values[2], values[3]};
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
    if (!sendFrameExtentsRequest(window)) return std::nullopt;
    // The answer is the property, set on the window (a window shown before already has it).
    const xcb_atom_t property = atom("_NET_FRAME_EXTENTS");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    auto pause = std::chrono::microseconds(250);
    while (true) {
        if (const auto extents = frameExtentsOf(c_, window, property)) return extents;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(8000));
    }
}

bool X11WindowProperties::sendFrameExtentsRequest(std::uint32_t window) const {
    if (!c_) return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    // A window manager runs (its check window exists) and names the request.
    const auto check = propertyWords(c_, root, atom("_NET_SUPPORTING_WM_CHECK"));
    if (check.empty() || !take(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, check.front()), nullptr)))
        return false;
    const std::uint32_t request = atom("_NET_REQUEST_FRAME_EXTENTS");
    const auto supported = atoms(root, "_NET_SUPPORTED");
    if (std::find(supported.begin(), supported.end(), request) == supported.end()) return false;
    sendToRoot(window, request, 0, 0, 0);
    xcb_flush(c_);
    return true;
}

std::optional<std::array<std::uint32_t, 4>> X11WindowProperties::frameExtents(std::uint32_t window) const {
    return c_ ? frameExtentsOf(c_, window, atom("_NET_FRAME_EXTENTS")) : std::nullopt;
}

std::uint32_t X11WindowProperties::createHiddenWindow() const {
    if (!c_) return 0;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    const xcb_window_t window = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    return window;
}

void X11WindowProperties::destroyWindow(std::uint32_t window) const {
    if (!c_ || !window) return;
    xcb_destroy_window(c_, window);
    xcb_flush(c_);
}

std::optional<X11WindowProperties::SizeSteps> X11WindowProperties::sizeSteps(std::uint32_t window) const {
    if (!c_) return std::nullopt;
    // WM_SIZE_HINTS: flags, four obsolete words, least size (5, 6), most size (7, 8), increments
    // (9, 10), aspects (11-14), base size (15, 16), gravity.
    constexpr std::uint32_t kLeastSize = 1u << 4, kIncrements = 1u << 6, kBaseSize = 1u << 8;
    const auto hints = propertyWords(c_, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS);
    if (hints.size() < 11 || !(hints[0] & kIncrements) || hints[9] == 0 || hints[10] == 0)
        return std::nullopt;
    SizeSteps steps;
    steps.widthStep = hints[9];
    steps.heightStep = hints[10];
    if (hints.size() >= 17 && (hints[0] & kBaseSize)) {
        steps.baseWidth = hints[15];
        steps.baseHeight = hints[16];
    } else if (hints[0] & kLeastSize) {
        steps.baseWidth = hints[5];
        steps.baseHeight = hints[6];
    }
    return steps;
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

void X11WindowProperties::setInputShape(std::uint32_t window,
                                        const std::vector<X11Rectangle>& rectangles) const {
    if (!c_) return;
    std::vector<xcb_rectangle_t> shape;
    shape.reserve(rectangles.size());
    for (const X11Rectangle& r : rectangles)
        shape.push_back({static_cast<std::int16_t>(r.x), static_cast<std::int16_t>(r.y),
                         static_cast<std::uint16_t>(r.width), static_cast<std::uint16_t>(r.height)});
    xcb_shape_rectangles(c_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0,
                         static_cast<std::uint32_t>(shape.size()), shape.data());
}

std::optional<X11Rectangle> X11WindowProperties::rectangleOnRoot(std::uint32_t window) const {
    if (!c_) return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    // Both questions in one round trip.
    const auto geometryAsked = xcb_get_geometry(c_, window);
    const auto placeAsked = xcb_translate_coordinates(c_, window, root, 0, 0);
    auto geometry = take(xcb_get_geometry_reply(c_, geometryAsked, nullptr));
    auto place = take(xcb_translate_coordinates_reply(c_, placeAsked, nullptr));
    if (!geometry || !place) return std::nullopt;
    return X11Rectangle{place->dst_x, place->dst_y, geometry->width, geometry->height};
}

std::optional<std::uint32_t> X11WindowProperties::width(std::uint32_t window) const {
    if (!c_) return std::nullopt;
    auto geometry = take(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr));
    if (!geometry) return std::nullopt;
    return geometry->width;
}

void X11WindowProperties::setWidth(std::uint32_t window, std::uint32_t width) const {
    if (c_) xcb_configure_window(c_, window, XCB_CONFIG_WINDOW_WIDTH, &width);
}

std::uint32_t X11WindowProperties::root() const {
    return c_ ? xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root
              : static_cast<std::uint32_t>(XCB_WINDOW_NONE);
}

std::optional<X11Rectangle> X11WindowProperties::workArea() const {
    if (!c_) return std::nullopt;
    const auto area = propertyWords(c_, root(), atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL);
    if (area.size() < 4) return std::nullopt;
    return X11Rectangle{static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
                        static_cast<int>(area[3])};
}

X11WindowProperties::WindowIds X11WindowProperties::windowIds() const {
    if (!c_) return {};
    const xcb_setup_t* setup = xcb_get_setup(c_);
    return {setup->resource_id_base, setup->resource_id_mask};
}

std::vector<X11WindowProperties::StackedWindow> X11WindowProperties::viewableChildren(
    std::uint32_t window) const {
    std::vector<StackedWindow> stack;
    if (!c_) return stack;
    auto tree = take(xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr));
    if (!tree) return stack;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // Every question first, then the answers: one round trip.
    std::vector<xcb_get_window_attributes_cookie_t> asked;
    asked.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) asked.push_back(xcb_get_window_attributes(c_, children[i]));
    for (int i = 0; i < count; ++i) {
        auto a = take(xcb_get_window_attributes_reply(c_, asked[static_cast<std::size_t>(i)], nullptr));
        if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        stack.push_back({children[i], a->override_redirect != 0});
    }
    return stack;
}

std::vector<std::vector<std::uint32_t>> X11WindowProperties::children(
    const std::vector<std::uint32_t>& windows) const {
    std::vector<std::vector<std::uint32_t>> result(windows.size());
    if (!c_) return result;
    std::vector<xcb_query_tree_cookie_t> asked;
    asked.reserve(windows.size());
    for (std::uint32_t window : windows) asked.push_back(xcb_query_tree(c_, window));
    for (std::size_t i = 0; i < windows.size(); ++i) {
        auto tree = take(xcb_query_tree_reply(c_, asked[i], nullptr));
        if (!tree) continue;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        result[i].assign(children, children + xcb_query_tree_children_length(tree.get()));
    }
    return result;
}

std::vector<bool> X11WindowProperties::carry(const std::vector<std::uint32_t>& windows,
                                             std::uint32_t atom) const {
    std::vector<bool> result(windows.size(), false);
    if (!c_ || atom == XCB_ATOM_NONE) return result;
    std::vector<xcb_get_property_cookie_t> asked;
    asked.reserve(windows.size());
    for (std::uint32_t window : windows)
        asked.push_back(xcb_get_property(c_, 0, window, atom, XCB_ATOM_ANY, 0, 0));
    for (std::size_t i = 0; i < windows.size(); ++i) {
        auto reply = take(xcb_get_property_reply(c_, asked[i], nullptr));
        result[i] = reply && reply->type != XCB_ATOM_NONE;
    }
    return result;
}

std::vector<std::uint32_t> X11WindowProperties::windows(std::uint32_t window,
                                                        std::string_view property) const {
    return c_ ? propertyWords(c_, window, atom(property), XCB_ATOM_WINDOW) : std::vector<std::uint32_t>{};
}

void X11WindowProperties::stackAbove(std::uint32_t window, std::uint32_t sibling) const {
    if (!c_) return;
    const std::uint32_t values[] = {sibling, XCB_STACK_MODE_ABOVE};
    xcb_configure_window(c_, window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
}

void X11WindowProperties::setTransientFor(std::uint32_t window, std::uint32_t owner) const {
    if (c_)
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32,
                            1, &owner);
}

void X11WindowProperties::flush() const {
    if (c_) xcb_flush(c_);
}

std::optional<std::uint32_t> X11WindowProperties::propertyNotifyAtom(const void* event) {
    const auto* generic = static_cast<const xcb_generic_event_t*>(event);
    if (!generic || (generic->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return std::nullopt;
    return static_cast<const xcb_property_notify_event_t*>(event)->atom;
}

std::optional<std::uint32_t> X11WindowProperties::destroyNotifyWindow(const void* event) {
    const auto* generic = static_cast<const xcb_generic_event_t*>(event);
    if (!generic || (generic->response_type & 0x7F) != XCB_DESTROY_NOTIFY) return std::nullopt;
    return static_cast<const xcb_destroy_notify_event_t*>(event)->window;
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

std::unique_ptr<X11Connection> X11Connection::open() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return nullptr;
    }
    std::unique_ptr<X11Connection> connection(new X11Connection(c));
    // The first screen: the recorder runs on single-screen X servers (one screen spanning every
    // monitor), as Qt's own windows do.
    connection->root_ = connection->properties().root();
    return connection;
}

X11Connection::~X11Connection() { xcb_disconnect(c_); }

int X11Connection::fileDescriptor() const { return xcb_get_file_descriptor(c_); }

bool X11Connection::broken() const { return xcb_connection_has_error(c_) != 0; }

bool X11Connection::watchSelectionOwner(std::string_view name) {
    selection_ = internAtom(c_, name, false);
    // An owner announces itself by taking the selection and leaves by dropping it or by going away.
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c_, &xcb_xfixes_id);
    if (xfixes && xfixes->present &&
        take(xcb_xfixes_query_version_reply(
            c_, xcb_xfixes_query_version(c_, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr))) {
        xfixesEvent_ = xfixes->first_event;
        xcb_xfixes_select_selection_input(c_, root_, selection_,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    }
    auto owner = take(xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selection_), nullptr));
    xcb_flush(c_);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

void X11Connection::watchRootChildren() {
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c_);
}

X11Connection::Heard X11Connection::readEvents() {
    Heard heard;
    while (auto event = take(xcb_poll_for_event(c_))) {
        const std::uint8_t type = event->response_type & 0x7F;
        if (xfixesEvent_ && type == xfixesEvent_ + XCB_XFIXES_SELECTION_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event.get());
            if (notify->selection == selection_)
                heard.selectionOwned = notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER &&
                                       notify->owner != XCB_WINDOW_NONE;
            continue;
        }
        switch (type) {
            case XCB_CREATE_NOTIFY:
            case XCB_DESTROY_NOTIFY:
            case XCB_UNMAP_NOTIFY:
            case XCB_MAP_NOTIFY:
            case XCB_REPARENT_NOTIFY:
            case XCB_CONFIGURE_NOTIFY:
            case XCB_GRAVITY_NOTIFY:
            case XCB_CIRCULATE_NOTIFY:
                heard.childrenChanged = true;
                break;
            default:  // errors of requests about windows gone meanwhile, and the like
                break;
        }
    }
    return heard;
}

}  // namespace vistrel::platform

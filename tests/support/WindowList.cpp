#include "WindowList.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include <xcb/xcb.h>

namespace vistrel::test {
namespace {

struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, Free>;

using Connection = std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)>;

Connection connect(const std::string& display) { return {xcb_connect(display.c_str(), nullptr), xcb_disconnect}; }

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The property's bytes; nullopt when the window has none (or is gone).
std::optional<std::string> property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name) {
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(bytes, bytes + xcb_get_property_value_length(reply.get()));
}

// A vanished window answers each request with an error, which xcb hands back as a missing reply.
void collectVisibleOf(xcb_connection_t* c, xcb_window_t parent, xcb_atom_t pidAtom, std::uint32_t pid,
                      std::vector<std::uint32_t>& found) {
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr));
    if (!tree) return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t window = children[i];
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
        if (!attributes) continue;
        if (attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
            const auto value = property(c, window, pidAtom);
            std::uint32_t owner = 0;
            if (value && value->size() >= sizeof owner) std::memcpy(&owner, value->data(), sizeof owner);
            if (value && owner == pid) found.push_back(window);
        }
        collectVisibleOf(c, window, pidAtom, pid, found);
    }
}

}  // namespace

std::vector<std::uint32_t> mappedWindowsTitled(const std::string& display, const std::string& title) {
    std::vector<std::uint32_t> found;
    const Connection connection = connect(display);
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c)) return found;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree) return found;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        Reply<xcb_get_property_reply_t> name(xcb_get_property_reply(
            c, xcb_get_property(c, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
            nullptr));
        if (!name) continue;
        const auto* text = static_cast<const char*>(xcb_get_property_value(name.get()));
        if (std::string(text, text + xcb_get_property_value_length(name.get())) == title)
            found.push_back(children[i]);
    }
    return found;
}

std::vector<std::uint32_t> visibleWindowsOf(const std::string& display, long pid) {
    std::vector<std::uint32_t> found;
    const Connection connection = connect(display);
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c)) return found;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    collectVisibleOf(c, root, atom(c, "_NET_WM_PID"), static_cast<std::uint32_t>(pid), found);
    return found;
}

std::string windowName(const std::string& display, std::uint32_t window) {
    const Connection connection = connect(display);
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c)) return {};
    if (auto name = property(c, window, atom(c, "_NET_WM_NAME"))) return *name;
    return property(c, window, XCB_ATOM_WM_NAME).value_or(std::string());
}

}  // namespace vistrel::test

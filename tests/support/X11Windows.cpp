#include "X11Windows.h"

#include <memory>

#include <xcb/xcb.h>

namespace vistrel::test {
namespace {

struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, Free>;

}  // namespace

std::vector<std::uint32_t> mappedWindowsTitled(const std::string& display, const std::string& title) {
    std::vector<std::uint32_t> found;
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection(
        xcb_connect(display.c_str(), nullptr), xcb_disconnect);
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

}  // namespace vistrel::test

#pragma once

// RAII over XCB, for the X11 layer's own sources only (never included above the platform
// layer): the connection and replies are owned from the moment they exist.

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel::platform::xcb {

struct ConnectionDeleter {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using ConnectionPtr = std::unique_ptr<xcb_connection_t, ConnectionDeleter>;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
// Replies and errors are malloc'ed by XCB and released with free().
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Opens $DISPLAY; throws ScreenAccessError when it cannot be opened. `screen` gets the default
// screen's root data.
ConnectionPtr connect(xcb_screen_t** screen);

// Takes a reply (and drops the error, which is returned through `error` when asked for).
template <class T>
Reply<T> take(T* reply) {
    return Reply<T>(reply);
}

xcb_atom_t internAtom(xcb_connection_t* c, std::string_view name, bool onlyIfExists = false);

// The value of a property as bytes, or none when the window does not carry it.
std::optional<std::string> propertyBytes(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                         xcb_atom_t type = XCB_ATOM_ANY);
std::vector<std::uint32_t> propertyCardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property);

// X error codes as text for messages ("BadMatch (8)").
std::string errorText(const xcb_generic_error_t* error);

}  // namespace vistrel::platform::xcb

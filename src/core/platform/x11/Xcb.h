#pragma once

// RAII over XCB, for the X11 layer's own sources only (never included above the platform
// layer): the connection and replies are owned from the moment they exist; and the numbers of a
// connection's requests, counted without wrapping.

#include <xcb/xcb.h>

#include <cstdint>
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
// The same in two steps, so that the questions about many windows share one round trip: asked
// (none for XCB_ATOM_NONE), then answered.
using PropertyQuestion = std::optional<xcb_get_property_cookie_t>;
PropertyQuestion askProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                             xcb_atom_t type = XCB_ATOM_ANY);
std::optional<std::string> propertyBytes(xcb_connection_t* c, const PropertyQuestion& question);
std::vector<std::uint32_t> propertyCardinals(xcb_connection_t* c, const PropertyQuestion& question);

// The numbers of one connection's requests, counted so that they do not wrap. xcb numbers each
// request with 32 bits (a cookie's `sequence`) and gives each event the number of the last
// request the server had handled when it sent it (`full_sequence`, which xcb widens from the 16
// bits the server sends, in the order they arrive). The 16 bits wrap after 65,536 requests (a
// still screen recorded for minutes), the 32 after 2^32. Each number is widened against the last
// one seen, so those given to one counter must come within 2^31 requests of each other: its owner
// widens one at least every tick.
class RequestNumbers {
public:
    std::uint64_t widen(std::uint32_t sequence) {
        const auto ahead = static_cast<std::int32_t>(sequence - static_cast<std::uint32_t>(last_));
        const std::uint64_t number = last_ + static_cast<std::uint64_t>(static_cast<std::int64_t>(ahead));
        if (ahead > 0) last_ = number;
        return number;
    }
    // The number of the last request the server had handled when it sent `event`.
    std::uint64_t of(const xcb_generic_event_t* event) { return widen(event->full_sequence); }

private:
    std::uint64_t last_ = 0;
};

// X error codes as text for messages ("BadMatch (8)").
std::string errorText(const xcb_generic_error_t* error);

}  // namespace vistrel::platform::xcb

#include "core/platform/x11/Xcb.h"

#include <cstring>

#include "core/platform/x11/ScreenCapture.h"

namespace vistrel::platform::xcb {

ConnectionPtr connect(xcb_screen_t** screen) {
    int screenNumber = 0;
    ConnectionPtr connection(xcb_connect(nullptr, &screenNumber));
    if (!connection || xcb_connection_has_error(connection.get())) {
        const char* display = std::getenv("DISPLAY");
        throw ScreenAccessError(std::string("Cannot open the X display ") +
                                (display && *display ? display : "(DISPLAY is not set)"));
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) throw ScreenAccessError("The X display has no screen");
    if (screen) *screen = it.data;
    return connection;
}

xcb_atom_t internAtom(xcb_connection_t* c, std::string_view name, bool onlyIfExists) {
    auto cookie = xcb_intern_atom(c, onlyIfExists, static_cast<std::uint16_t>(name.size()), name.data());
    auto reply = take(xcb_intern_atom_reply(c, cookie, nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

PropertyQuestion askProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    if (property == XCB_ATOM_NONE) return std::nullopt;
    return xcb_get_property(c, 0, window, property, type, 0, 1 << 16);
}

std::optional<std::string> propertyBytes(xcb_connection_t* c, const PropertyQuestion& question) {
    if (!question) return std::nullopt;
    auto reply = take(xcb_get_property_reply(c, *question, nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
    const int length = xcb_get_property_value_length(reply.get());
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
}

std::vector<std::uint32_t> propertyCardinals(xcb_connection_t* c, const PropertyQuestion& question) {
    std::vector<std::uint32_t> values;
    auto bytes = propertyBytes(c, question);
    if (!bytes) return values;
    values.resize(bytes->size() / 4);
    std::memcpy(values.data(), bytes->data(), values.size() * 4);
    return values;
}

std::optional<std::string> propertyBytes(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                         xcb_atom_t type) {
    return propertyBytes(c, askProperty(c, window, property, type));
}

std::vector<std::uint32_t> propertyCardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    return propertyCardinals(c, askProperty(c, window, property));
}

std::string errorText(const xcb_generic_error_t* error) {
    if (!error) return "unknown X error";
    static const char* const names[] = {
        "Success",     "BadRequest", "BadValue",    "BadWindow",   "BadPixmap", "BadAtom",
        "BadCursor",   "BadFont",    "BadMatch",    "BadDrawable", "BadAccess", "BadAlloc",
        "BadColormap", "BadGC",      "BadIDChoice", "BadName",     "BadLength", "BadImplementation"};
    const int code = error->error_code;
    std::string name = code < 18 ? names[code] : "X error";
    return name + " (" + std::to_string(code) + ")";
}

}  // namespace vistrel::platform::xcb

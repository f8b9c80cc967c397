#include "core/platform/x11/ServerClock.h"

#include <algorithm>

#include "core/platform/common/MonotonicClock.h"
#include "core/platform/x11/Xcb.h"

namespace vistrel::platform {
namespace {

constexpr std::int64_t kNanosPerMilli = 1'000'000;

// The server's time now: the stamp of the PropertyNotify a zero-length append to a property of
// an unmapped window of ours makes. None when the server does not answer.
std::optional<std::uint32_t> serverTime(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    xcb_change_property(c, XCB_PROP_MODE_APPEND, window, property, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(c);
    while (auto* event = xcb_wait_for_event(c)) {
        const xcb::Reply<xcb_generic_event_t> owned(event);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) continue;
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notify->window == window && notify->atom == property) return notify->time;
    }
    return std::nullopt;
}

}  // namespace

ServerClock ServerClock::measure() {
    const xcb::ConnectionPtr own(xcb_connect(nullptr, nullptr));
    xcb_connection_t* s = own.get();
    if (xcb_connection_has_error(s)) return {};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(s)).data->root;
    const xcb_window_t window = xcb_generate_id(s);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(s, 0, window, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t property = xcb::internAtom(s, "_VISTREL_SERVER_TIME");
    // The stamp must fall within the milliseconds around the request: a server on our clock does
    // so every time, another one only by chance, so three agreeing answers are asked for.
    int agreeing = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::int64_t before = monotonicNanos() / kNanosPerMilli;
        const auto stamp = serverTime(s, window, property);
        const std::int64_t after = monotonicNanos() / kNanosPerMilli;
        if (!stamp) return {};
        const auto sinceBefore = static_cast<std::int32_t>(*stamp - static_cast<std::uint32_t>(before));
        const auto untilAfter = static_cast<std::int32_t>(static_cast<std::uint32_t>(after) - *stamp);
        if (sinceBefore >= -1 && untilAfter >= -1) ++agreeing;
    }
    return ServerClock(agreeing == 3);  // the window goes with the connection
}

std::optional<std::int64_t> ServerClock::toMonotonicNanos(std::uint32_t serverMilliseconds,
                                                          std::int64_t now) const {
    if (!usable_) return std::nullopt;
    const std::int64_t nowMillis = now / kNanosPerMilli;
    // Milliseconds from the stamp to now, through the 32-bit wrap.
    const auto elapsed =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(nowMillis) - serverMilliseconds);
    constexpr std::int32_t kRecent = 60'000;
    if (elapsed < -kRecent || elapsed > kRecent) return std::nullopt;
    const std::int64_t middle = (nowMillis - elapsed) * kNanosPerMilli + kNanosPerMilli / 2;
    return std::min(middle, now);
}

}  // namespace vistrel::platform

#include "core/platform/x11/ServerClock.h"

#include <xcb/xfixes.h>

#include <algorithm>

#include "core/platform/common/MonotonicClock.h"
#include "core/platform/x11/Xcb.h"

namespace vistrel::platform {
namespace {

constexpr std::int64_t kNanosPerMilli = 1'000'000;

// The server's time now: the stamp of the XFixes notification that a selection of our own
// changed owner (to none). No window comes or goes and no other client hears of it: a compositing
// manager hears of every top-level window made and destroyed, and xcompmgr, told of a short-lived
// one as it drew, at times left the next change of the screen undrawn for as long as nothing else
// happened. None when the server does not answer.
std::optional<std::uint32_t> serverTime(xcb_connection_t* c, xcb_atom_t selection, std::uint8_t notifyType) {
    xcb_set_selection_owner(c, XCB_WINDOW_NONE, selection, XCB_CURRENT_TIME);
    xcb_flush(c);
    while (auto* event = xcb_wait_for_event(c)) {
        const xcb::Reply<xcb_generic_event_t> owned(event);
        if ((event->response_type & 0x7f) != notifyType) continue;
        const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        if (notify->selection == selection) return notify->timestamp;
    }
    return std::nullopt;
}

}  // namespace

ServerClock ServerClock::measure() {
    const xcb::ConnectionPtr own(xcb_connect(nullptr, nullptr));
    xcb_connection_t* s = own.get();
    if (xcb_connection_has_error(s)) return {};
    const auto* xfixes = xcb_get_extension_data(s, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present) return {};
    xcb::take(xcb_xfixes_query_version_reply(s, xcb_xfixes_query_version(s, 5, 0), nullptr));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(s)).data->root;
    const xcb_atom_t selection = xcb::internAtom(s, "_VISTREL_SERVER_TIME");
    xcb_xfixes_select_selection_input(s, root, selection, XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
    const auto notifyType = static_cast<std::uint8_t>(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
    // The stamp must fall within the milliseconds around the request: a server on our clock does
    // so every time, another one only by chance, so three agreeing answers are asked for.
    int agreeing = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::int64_t before = monotonicNanos() / kNanosPerMilli;
        const auto stamp = serverTime(s, selection, notifyType);
        const std::int64_t after = monotonicNanos() / kNanosPerMilli;
        if (!stamp) return {};
        const auto sinceBefore = static_cast<std::int32_t>(*stamp - static_cast<std::uint32_t>(before));
        const auto untilAfter = static_cast<std::int32_t>(static_cast<std::uint32_t>(after) - *stamp);
        if (sinceBefore >= -1 && untilAfter >= -1) ++agreeing;
    }
    return ServerClock(agreeing == 3);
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

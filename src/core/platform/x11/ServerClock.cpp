#include "core/platform/x11/ServerClock.h"

#include <xcb/xfixes.h>

#include <algorithm>

#include "core/platform/common/MonotonicClock.h"
#include "core/platform/x11/Xcb.h"

namespace vistrel::platform {
namespace {

constexpr std::int64_t kNanosPerMilli = 1'000'000;

}  // namespace

ServerTimeProbe::ServerTimeProbe(xcb_connection_t* connection) : connection_(connection) {
    const auto* xfixes = xcb_get_extension_data(connection_, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present) return;
    xcb::take(
        xcb_xfixes_query_version_reply(connection_, xcb_xfixes_query_version(connection_, 5, 0), nullptr));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    selection_ = xcb::internAtom(connection_, "_VISTREL_SERVER_TIME");
    xcb_xfixes_select_selection_input(connection_, root, selection_,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
    notifyType_ = static_cast<std::uint8_t>(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
}

// Every client that asked hears of every change of the selection: another copy of the
// application measuring at the same time, or a client that takes the selection. Their
// notifications may wait in the queue from before the request, carrying an older time. The
// server numbers each event with the last request of ours it had begun when it sent it: the
// notification of our own change is the first one numbered with that change's request (those of
// changes before it carry an earlier number, those after it come after it).
std::optional<std::uint32_t> ServerTimeProbe::now() {
    if (!usable()) return std::nullopt;
    const auto change = xcb_set_selection_owner(connection_, XCB_WINDOW_NONE, selection_, XCB_CURRENT_TIME);
    xcb_flush(connection_);
    while (auto* event = xcb_wait_for_event(connection_)) {
        const xcb::Reply<xcb_generic_event_t> owned(event);
        if ((event->response_type & 0x7f) != notifyType_ || event->full_sequence != change.sequence) continue;
        const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        if (notify->selection == selection_) return notify->timestamp;
    }
    return std::nullopt;
}

ServerClock ServerClock::measure() {
    const xcb::ConnectionPtr own(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(own.get())) return {};
    ServerTimeProbe probe(own.get());
    if (!probe.usable()) return {};
    // The stamp must fall within the milliseconds around the request: a server on our clock does
    // so every time, another one only by chance, so three agreeing answers are asked for.
    int agreeing = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::int64_t before = monotonicNanos() / kNanosPerMilli;
        const auto stamp = probe.now();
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

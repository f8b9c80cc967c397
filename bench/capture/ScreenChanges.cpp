// Counts how often the screen of $DISPLAY changes during a given time: the pictures a recorder
// could have captured at most. Every drawing request reports its damage; requests less than 2 ms
// apart count as one change (a player draws one picture with one or a few requests).
//
//   screen_changes <seconds>      prints: changes=<n> seconds=<s> per_second=<n/s>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <seconds>\n", argv[0]);
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot open the X display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
    if (!damage || !damage->present) {
        std::fprintf(stderr, "the X server lacks DAMAGE\n");
        return 1;
    }
    std::free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    const xcb_damage_damage_t watch = xcb_generate_id(c);
    xcb_damage_create(c, watch, screen->root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    xcb_flush(c);

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    const auto gap = std::chrono::milliseconds(2);
    auto last = start - gap;
    long changes = 0;
    pollfd descriptor{xcb_get_file_descriptor(c), POLLIN, 0};
    for (auto now = Clock::now(); now < end; now = Clock::now()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
        poll(&descriptor, 1, static_cast<int>(left) + 1);
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            if ((event->response_type & 0x7f) == damage->first_event + XCB_DAMAGE_NOTIFY) {
                const auto at = Clock::now();
                if (at - last >= gap) ++changes;
                last = at;
            }
            std::free(event);
        }
        if (xcb_connection_has_error(c)) break;
    }
    std::printf("changes=%ld seconds=%.2f per_second=%.1f\n", changes, seconds, changes / seconds);
    xcb_disconnect(c);
    return 0;
}

// Another client's windows changing beneath a window kept out of recordings, while a benchmark
// measures what a recording costs the desktop: windows at the bottom of the stack in the middle of
// the screen, where a kept-out window of ours lies (kept_out_bar). Runs until killed.
//
//   window_churn map <count> <milliseconds>   every <milliseconds>, <count> new windows mapped
//                                             (the ones mapped before destroyed), as a program
//                                             opening its windows and menus does
//   window_churn move <milliseconds>          one window moved every <milliseconds>, as one dragged
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// A mapped window of `width` × `height` at (`x`, `y`), beneath every other window, in a colour of
// its own: the server paints it at once (a background), as a toolkit's window shows when mapped.
xcb_window_t mapBeneath(xcb_connection_t* c, const xcb_screen_t* screen, int x, int y, int width, int height,
                        std::uint32_t colour) {
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {colour, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    const std::uint32_t below = XCB_STACK_MODE_BELOW;
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &below);
    xcb_map_window(c, window);
    return window;
}

int usage() {
    std::fprintf(stderr, "usage: window_churn map <count> <milliseconds> | move <milliseconds>\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string mode = argv[1];
    const bool maps = mode == "map";
    if ((!maps && mode != "move") || (maps && argc < 4)) return usage();
    const int count = maps ? std::atoi(argv[2]) : 1;
    const int milliseconds = std::atoi(argv[maps ? 3 : 2]);
    if (count <= 0 || milliseconds <= 0) return usage();

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot open the X display\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const int centreX = screen->width_in_pixels / 2, centreY = screen->height_in_pixels / 2;
    const auto interval = std::chrono::milliseconds(milliseconds);
    auto next = std::chrono::steady_clock::now();
    std::vector<xcb_window_t> shown;
    const xcb_window_t moving =
        maps ? 0 : mapBeneath(c, screen, centreX - 200, centreY - 150, 400, 300, 0x3a7bd5);
    for (unsigned step = 0;; ++step) {
        if (maps) {
            for (const xcb_window_t window : shown) xcb_destroy_window(c, window);
            shown.clear();
            for (int i = 0; i < count; ++i) {
                const int offset = static_cast<int>((step * 7 + i * 23) % 200);
                shown.push_back(mapBeneath(c, screen, centreX - 300 + offset, centreY - 200 + offset / 2, 240,
                                           160, (step * 40 + static_cast<unsigned>(i) * 9000) & 0xffffff));
            }
        } else {
            const int offset = static_cast<int>(step % 400);
            const std::uint32_t place[] = {static_cast<std::uint32_t>(centreX - 400 + offset),
                                           static_cast<std::uint32_t>(centreY - 150 + offset / 4)};
            xcb_configure_window(c, moving, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
        }
        // Each step waits for the server, as a client that draws what it asked for does.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        if (xcb_connection_has_error(c)) return 0;
        next += interval;
        std::this_thread::sleep_until(next);
    }
}

// Stands in for the recorder bar while a benchmark records: a 541 × 86 window near the top of the
// screen's centre (100 pixels down, below the rows bench/capture/run reads frame numbers from),
// marked to be kept out of recordings, whose dot pulses twice a second as the bar's does while it
// records. Given a size, a window of that size in the middle of the screen stands in for a larger
// window of ours (the export window left open while recording). Runs until killed.
//
//   kept_out_bar [width height]

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/support/CaptureExclusion.h"

int main(int argc, char** argv) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot open the X display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const bool sized = argc > 2;
    const int width = sized ? std::atoi(argv[1]) : 541, height = sized ? std::atoi(argv[2]) : 86;
    if (width <= 0 || height <= 0 || width > screen->width_in_pixels || height > screen->height_in_pixels) {
        std::fprintf(stderr, "the window's size must be positive and fit the screen\n");
        return 1;
    }
    const int top = sized ? (screen->height_in_pixels - height) / 2 : 100;
    const xcb_window_t bar = xcb_generate_id(c);
    const std::uint32_t values[] = {0x202024, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, bar, screen->root,
                      static_cast<std::int16_t>((screen->width_in_pixels - width) / 2),
                      static_cast<std::int16_t>(top), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    const char* name = vistrel::capture_exclusion::kPropertyName;
    auto* atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const std::uint32_t excluded = vistrel::capture_exclusion::kExcludedValue;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, bar, atom->atom, XCB_ATOM_CARDINAL, 32, 1, &excluded);
    std::free(atom);
    xcb_map_window(c, bar);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, bar, 0, nullptr);
    for (int beat = 0;; ++beat) {
        const std::uint32_t colour = beat % 2 ? 0xff3b30 : 0x7a1c18;
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
        const xcb_rectangle_t dot{24, 35, 16, 16};
        xcb_poly_fill_rectangle(c, bar, gc, 1, &dot);
        xcb_flush(c);
        if (xcb_connection_has_error(c)) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

// Stands in for the recorder bar while a benchmark records: a 541 × 86 window near the top of the
// screen's centre (100 pixels down, below the rows bench/capture/run reads frame numbers from),
// marked to be kept out of recordings, whose dot pulses twice a second as the bar's does while it
// records. Runs until killed.
//
//   kept_out_bar

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/support/CaptureExclusion.h"

int main() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot open the X display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    constexpr int kWidth = 541, kHeight = 86;
    const xcb_window_t bar = xcb_generate_id(c);
    const std::uint32_t values[] = {0x202024, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, bar, screen->root,
                      static_cast<std::int16_t>((screen->width_in_pixels - kWidth) / 2), 100, kWidth, kHeight,
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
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

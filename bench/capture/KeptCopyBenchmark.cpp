// What a display recording that leaves windows out keeps of the screen to recognise a window that
// has not painted yet (UnpaintedWindows): the X server's pixmap bytes of the stream's connection,
// and the stream's heap for such a window, on $DISPLAY (1920×1080). Two windows are left out where
// the application keeps them out of a second recording at 1×: the recording bar (194×80, centred
// 21 pixels from the top) and the export window the first recording's Stop opened (950×700,
// centred in the room below the bar, at 485,243); a window without a background is then mapped
// over the whole screen, and both go again.
//
//   kept_copy_benchmark      prints one line per figure (bytes)

#include <malloc.h>
#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "core/platform/x11/ScreenCapture.h"
#include "core/support/CaptureExclusion.h"

namespace {

using vistrel::platform::PixelRect;

xcb_extension_t xResource = {"X-Resource", 0};

// Sends an X-Resource request (`minor`, `words` of 4 bytes after the header) and waits for its reply.
std::unique_ptr<std::uint8_t, decltype(&std::free)> askXResource(xcb_connection_t* c, std::uint8_t minor,
                                                                 std::vector<std::uint32_t> words) {
    std::vector<std::uint32_t> request(1 + words.size());
    std::copy(words.begin(), words.end(), request.begin() + 1);
    iovec parts[3];
    parts[2].iov_base = request.data();
    parts[2].iov_len = request.size() * 4;
    xcb_protocol_request_t protocol = {1, &xResource, minor, 0};
    const unsigned sequence = xcb_send_request(c, XCB_REQUEST_CHECKED, parts + 2, &protocol);
    xcb_generic_error_t* error = nullptr;
    auto* reply = static_cast<std::uint8_t*>(xcb_wait_for_reply(c, sequence, &error));
    std::free(error);
    return {reply, &std::free};
}

// The resource bases of the server's clients (X-Resource QueryClients).
std::vector<std::uint32_t> clients(xcb_connection_t* c) {
    std::vector<std::uint32_t> bases;
    const auto reply = askXResource(c, 1, {});
    if (!reply) return bases;
    std::uint32_t count = 0;
    std::memcpy(&count, reply.get() + 8, 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t base = 0;
        std::memcpy(&base, reply.get() + 32 + 8 * i, 4);
        bases.push_back(base);
    }
    return bases;
}

// The bytes of the pixmaps the client owning resource `id` holds (X-Resource QueryClientPixmapBytes).
std::uint64_t pixmapBytes(xcb_connection_t* c, std::uint32_t id) {
    const auto reply = askXResource(c, 3, {id});
    if (!reply) return 0;
    std::uint32_t bytes = 0, overflow = 0;
    std::memcpy(&bytes, reply.get() + 8, 4);
    std::memcpy(&overflow, reply.get() + 12, 4);
    return (static_cast<std::uint64_t>(overflow) << 32) | bytes;
}

std::uint64_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

xcb_window_t showWindow(xcb_connection_t* c, xcb_screen_t* screen, const PixelRect& rect, bool keptOut) {
    const xcb_window_t window = xcb_generate_id(c);
    // A kept-out window is painted by the server; the other has no background, as most toolkits'.
    const std::uint32_t values[] = {keptOut ? 0x202024u : static_cast<std::uint32_t>(XCB_BACK_PIXMAP_NONE),
                                    1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<std::int16_t>(rect.x),
                      static_cast<std::int16_t>(rect.y), static_cast<std::uint16_t>(rect.width),
                      static_cast<std::uint16_t>(rect.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual,
                      static_cast<std::uint32_t>(keptOut ? XCB_CW_BACK_PIXEL : XCB_CW_BACK_PIXMAP) |
                          XCB_CW_OVERRIDE_REDIRECT,
                      values);
    if (keptOut) {
        const char* name = vistrel::capture_exclusion::kPropertyName;
        auto* atom = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const std::uint32_t excluded = vistrel::capture_exclusion::kExcludedValue;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom->atom, XCB_ATOM_CARDINAL, 32, 1,
                            &excluded);
        std::free(atom);
    }
    xcb_map_window(c, window);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return window;
}

}  // namespace

int main() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot open the X display\n");
        return 1;
    }
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xResource);
    if (!extension || !extension->present) {
        std::fprintf(stderr, "the X server lacks X-Resource\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const int width = screen->width_in_pixels, height = screen->height_in_pixels;
    auto* owner = xcb_get_selection_owner_reply(
        c,
        xcb_get_selection_owner(
            c, xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 13, "_NET_WM_CM_S0"), nullptr)->atom),
        nullptr);
    const bool manager = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);

    const std::vector<std::uint32_t> before = clients(c);
    vistrel::platform::ScreenStreamConfiguration configuration;
    configuration.sourceRect = {0, 0, width, height};
    configuration.width = width;
    configuration.height = height;
    configuration.frameRate = 30;
    configuration.exclusionProperty = vistrel::capture_exclusion::kPropertyName;
    auto stream =
        vistrel::platform::makeScreenStream(configuration, [](vistrel::platform::ScreenFrame) {}, {});
    stream->start();
    // Whole ticks of the stream (it looks at everything the server did before), then some.
    const auto settle = [&](int ticks) {
        const auto from = stream->statistics().ticks;
        while (stream->statistics().ticks < from + static_cast<std::uint64_t>(ticks))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    settle(15);
    std::vector<std::uint32_t> streams;
    for (std::uint32_t base : clients(c))
        if (std::find(before.begin(), before.end(), base) == before.end()) streams.push_back(base);
    const auto streamPixmapBytes = [&] {
        std::uint64_t bytes = 0;
        for (std::uint32_t base : streams) bytes += pixmapBytes(c, base);
        return bytes;
    };

    const std::uint64_t nothingHidden = streamPixmapBytes();
    const PixelRect bar{(width - 194) / 2, 21, 194, 80};
    const PixelRect exportWindow{(width - 950) / 2, 243, 950, 700};
    const int margin = manager ? 32 : 0;  // where a manager may draw a shadow: hidden too
    const auto placeBytes = [&](const PixelRect& rect) {
        const int left = std::max(0, rect.x - margin), top = std::max(0, rect.y - margin);
        const int right = std::min(width, rect.x + rect.width + margin),
                  bottom = std::min(height, rect.y + rect.height + margin);
        return static_cast<std::uint64_t>(right - left) * (bottom - top) * 4;
    };
    const xcb_window_t barWindow = showWindow(c, screen, bar, true);
    const xcb_window_t exportWindowId = showWindow(c, screen, exportWindow, true);
    settle(45);  // a manager's start of composing settles within 0.6 s
    const std::uint64_t shown = streamPixmapBytes();

    settle(5);
    const std::uint64_t heapBefore = heapInUse();
    const xcb_window_t late = showWindow(c, screen, {0, 0, width, height}, false);
    settle(10);
    const std::uint64_t heapWith = heapInUse();
    xcb_destroy_window(c, late);
    xcb_flush(c);
    settle(10);

    xcb_destroy_window(c, barWindow);
    xcb_destroy_window(c, exportWindowId);
    xcb_flush(c);
    settle(45);
    const std::uint64_t gone = streamPixmapBytes();
    stream->stop();

    std::printf("manager=%s places_bytes=%llu\n", manager ? "yes" : "no",
                static_cast<unsigned long long>(placeBytes(bar) + placeBytes(exportWindow)));
    std::printf("server_pixmap_bytes: nothing_hidden=%llu ours_shown=%llu (+%lld) ours_gone=%llu (+%lld)\n",
                static_cast<unsigned long long>(nothingHidden), static_cast<unsigned long long>(shown),
                static_cast<long long>(shown - nothingHidden), static_cast<unsigned long long>(gone),
                static_cast<long long>(gone - nothingHidden));
    std::printf("heap_for_a_window_mapped_unpainted_over_both=%lld\n",
                static_cast<long long>(heapWith - heapBefore));
    xcb_disconnect(c);
    return 0;
}

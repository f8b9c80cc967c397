// What a display recording that leaves windows out costs the rest of the desktop: how long another
// client's round trips to the X server take (GetInputFocus, every 2 ms, on a connection of its
// own) while nothing records, and while the screen stream records the screen at the given rate,
// keeping out the windows carrying the exclusion mark (run kept_out_bar beside it). The stream
// holds the server while it composes a picture, and another client's requests wait meanwhile.
//   desktop_latency_benchmark <seconds> <fps>
// Prints, for each phase, the round trips' median, 99th percentile and longest in microseconds,
// and how many pictures the stream delivered.
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "core/platform/common/MonotonicClock.h"
#include "core/platform/x11/ScreenCapture.h"
#include "core/support/CaptureExclusion.h"

namespace {

using namespace vistrel;

// Round trips of a client of its own for `seconds`: their durations in microseconds.
std::vector<double> roundTrips(double seconds) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    std::vector<double> micros;
    const std::int64_t end = platform::monotonicNanos() + static_cast<std::int64_t>(seconds * 1e9);
    while (platform::monotonicNanos() < end) {
        const std::int64_t start = platform::monotonicNanos();
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        micros.push_back(static_cast<double>(platform::monotonicNanos() - start) / 1000.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    xcb_disconnect(c);
    return micros;
}

void print(const char* phase, std::vector<double> micros, std::uint64_t pictures) {
    std::sort(micros.begin(), micros.end());
    const auto at = [&](double share) { return micros[static_cast<std::size_t>(share * (micros.size() - 1))]; };
    std::printf("%-10s round trips %zu: median %.0f us, 99th %.0f us, longest %.0f us; pictures %llu\n", phase,
                micros.size(), at(0.5), at(0.99), micros.back(), static_cast<unsigned long long>(pictures));
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    const int fps = argc > 2 ? std::atoi(argv[2]) : 30;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    platform::ScreenStreamConfiguration configuration;
    configuration.sourceRect = {0, 0, screen->width_in_pixels, screen->height_in_pixels};
    configuration.width = screen->width_in_pixels;
    configuration.height = screen->height_in_pixels;
    configuration.frameRate = fps;
    configuration.exclusionProperty = capture_exclusion::kPropertyName;
    xcb_disconnect(c);

    print("idle", roundTrips(seconds), 0);
    std::atomic<std::uint64_t> pictures{0};
    auto stream = platform::makeScreenStream(
        configuration,
        [&](platform::ScreenFrame frame) {
            if (frame.status == platform::FrameStatus::complete) ++pictures;
        },
        {});
    stream->start();
    const std::vector<double> recording = roundTrips(seconds);
    stream->stop();
    print("recording", recording, pictures.load());
    return 0;
}

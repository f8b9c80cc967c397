#include "ScreenWatch.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "core/platform/common/MonotonicClock.h"

namespace vistrel::test {

ScreenWatch::ScreenWatch(const std::string& display, int x, int y, int width, int height, Reader read)
    : connection_(xcb_connect(display.c_str(), nullptr)) {
    if (xcb_connection_has_error(connection_)) {
        error_ = "cannot connect to " + display;
        return;
    }
    thread_ = std::thread(
        [this, x, y, width, height, read = std::move(read)] { watch(x, y, width, height, read); });
}

ScreenWatch::~ScreenWatch() {
    quit_ = true;
    if (thread_.joinable()) thread_.join();
    xcb_disconnect(connection_);
}

void ScreenWatch::watch(int x, int y, int width, int height, const Reader& read) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    std::int64_t lastAsked = 0;  // when the last read showing the current value was asked for
    while (!quit_) {
        const std::int64_t asked = platform::monotonicNanos();
        const std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
            xcb_get_image_reply(
                connection_,
                xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<std::int16_t>(x),
                              static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                              static_cast<std::uint16_t>(height), ~0u),
                nullptr),
            &std::free);
        const std::int64_t answered = platform::monotonicNanos();
        if (!image || xcb_get_image_data_length(image.get()) < width * height * 4) break;
        const std::int64_t value = read(xcb_get_image_data(image.get()), width, height);
        {
            std::lock_guard lock(mutex_);
            if (value_ && *value_ != value) changes_.push_back({lastAsked, answered, value});
            value_ = value;
        }
        lastAsked = asked;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::vector<ScreenWatch::Change> ScreenWatch::changes() const {
    std::lock_guard lock(mutex_);
    return changes_;
}

std::optional<std::int64_t> ScreenWatch::value() const {
    std::lock_guard lock(mutex_);
    return value_;
}

}  // namespace vistrel::test

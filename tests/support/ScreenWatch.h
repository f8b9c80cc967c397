#pragma once

// An area of a test's own X screen read again and again on a thread of its own, each read turned
// into a value (a colour, the number a picture shows), and the moments that value changed, on the
// monotonic clock: what a user sees of a window as it changes.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

typedef struct xcb_connection_t xcb_connection_t;

namespace vistrel::test {

class ScreenWatch {
public:
    // The value changed from one read to the next: after `notBefore` (when the last read that
    // showed the old value was asked for) and by `by` (when the first that showed the new one came
    // back), monotonic nanoseconds.
    struct Change {
        std::int64_t notBefore = 0;
        std::int64_t by = 0;
        std::int64_t value = 0;
    };
    // The value of one read of the area: its pixels, 4 bytes each in memory order B, G, R, x,
    // `width` × `height`, rows one after another.
    using Reader = std::function<std::int64_t(const std::uint8_t* pixels, int width, int height)>;

    // Watches the area (root coordinates) of `display`; `error()` says why it cannot.
    ScreenWatch(const std::string& display, int x, int y, int width, int height, Reader read);
    ~ScreenWatch();
    ScreenWatch(const ScreenWatch&) = delete;
    ScreenWatch& operator=(const ScreenWatch&) = delete;

    const std::string& error() const { return error_; }
    // The changes so far, and the value now (none before the first read came back).
    std::vector<Change> changes() const;
    std::optional<std::int64_t> value() const;

private:
    void watch(int x, int y, int width, int height, const Reader& read);

    std::string error_;
    xcb_connection_t* connection_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<Change> changes_;
    std::optional<std::int64_t> value_;
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

}  // namespace vistrel::test

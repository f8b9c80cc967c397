#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vistrel::media {

// One picture of a live device, converted to 32-bit BGRA.
struct LivePicture {
    std::shared_ptr<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    int stride = 0;              // bytes per row
    std::int64_t timeNanos = 0;  // the clock's time when its data was read
};

// A live video device (a camera) read through one of libavdevice's inputs: its packets (raw or
// compressed) are decoded and converted to BGRA on the reading thread.
class LiveVideoInput {
public:
    // Opens `device` with the input named `inputFormat` ("video4linux2"). Throws MediaError with
    // the reason when the input is missing, the device cannot be opened, delivers no video or
    // its pictures cannot be decoded.
    LiveVideoInput(const std::string& inputFormat, const std::string& device);
    ~LiveVideoInput();
    LiveVideoInput(const LiveVideoInput&) = delete;
    LiveVideoInput& operator=(const LiveVideoInput&) = delete;

    using PictureHandler = std::function<void(LivePicture)>;
    // Reads until interrupt() (returns) or a read error (throws MediaError with the reason);
    // each picture goes to `onPicture` on the calling thread, stamped with `clock()` taken when
    // its data was read.
    void run(const std::function<std::int64_t()>& clock, const PictureHandler& onPicture);

    // Ends run() and any blocking open or read (thread-safe).
    void interrupt() { interrupted_ = true; }
    void resume() { interrupted_ = false; }
    bool interrupted() const { return interrupted_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::atomic<bool> interrupted_{false};
};

}  // namespace vistrel::media

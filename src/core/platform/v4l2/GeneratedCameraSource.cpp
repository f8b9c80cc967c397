// Frames made up in memory, for machines without a camera.

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/platform/common/MonotonicClock.h"
#include "core/platform/v4l2/CameraSource.h"

namespace vistrel::platform {
namespace {

class GeneratedCameraSource final : public CameraSource {
public:
    GeneratedCameraSource(int width, int height, int frameRate)
        : width_(width), height_(height), frameRate_(frameRate > 0 ? frameRate : 30) {
        if (width_ < 2 || height_ < 2) throw CameraError("The generated camera's size is too small");
    }
    ~GeneratedCameraSource() override { stop(); }

    const std::string& name() const override { return name_; }

    void start(FrameHandler onFrame, ErrorHandler) override {
        if (thread_.joinable()) return;
        running_ = true;
        thread_ = std::thread([this, onFrame = std::move(onFrame)] {
            pthread_setname_np(pthread_self(), kCameraThreadName);
            using Clock = std::chrono::steady_clock;
            auto next = Clock::now();
            for (std::int64_t n = 0; running_; ++n) {
                if (onFrame) onFrame(picture(n));
                next += std::chrono::nanoseconds(1'000'000'000 / frameRate_);
                std::this_thread::sleep_until(next);
            }
        });
    }

    void stop() override {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }

private:
    CameraFrame picture(std::int64_t n) const {
        CameraFrame frame;
        frame.width = width_;
        frame.height = height_;
        frame.stride = width_ * 4;
        std::shared_ptr<std::uint8_t> pixels(
            new std::uint8_t[static_cast<std::size_t>(frame.stride) * height_],
            std::default_delete<std::uint8_t[]>());
        const int bar = static_cast<int>((n * 8) % width_);
        for (int y = 0; y < height_; ++y) {
            std::uint8_t* row = pixels.get() + static_cast<std::size_t>(y) * frame.stride;
            for (int x = 0; x < width_; ++x) {
                const bool inBar = x >= bar && x < bar + width_ / 8;
                row[4 * x + 0] = inBar ? 255 : static_cast<std::uint8_t>(255 * y / height_);  // blue
                row[4 * x + 1] = inBar ? 255 : 40;                                            // green
                row[4 * x + 2] = inBar ? 255 : static_cast<std::uint8_t>(255 * x / width_);   // red
                row[4 * x + 3] = 255;
            }
        }
        frame.pixels = std::move(pixels);
        frame.presentationTimeNanos = monotonicNanos();
        return frame;
    }

    std::string name_ = "Generated Camera";
    int width_;
    int height_;
    int frameRate_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

}  // namespace

std::unique_ptr<CameraSource> makeGeneratedCameraSource(int width, int height, int frameRate) {
    return std::make_unique<GeneratedCameraSource>(width, height, frameRate);
}

}  // namespace vistrel::platform

// A V4L2 camera read through the media core's live input (libavdevice's video4linux2): packets
// (raw or MJPEG) are decoded and converted to BGRA on the source's thread.

#include <pthread.h>

#include <thread>

#include "core/media/LiveVideoInput.h"
#include "core/media/MediaError.h"
#include "core/platform/common/MonotonicClock.h"
#include "core/platform/v4l2/CameraSource.h"

namespace vistrel::platform {
namespace {

class V4L2CameraSource final : public CameraSource {
public:
    V4L2CameraSource(const std::string& path, std::string name) : name_(std::move(name)) {
        try {
            input_ = std::make_unique<media::LiveVideoInput>("video4linux2", path);
        } catch (const media::MediaError& e) {
            throw CameraError("Cannot open the camera " + path + ": " + e.what());
        }
    }

    ~V4L2CameraSource() override { stop(); }

    const std::string& name() const override { return name_; }

    void start(FrameHandler onFrame, ErrorHandler onError) override {
        if (thread_.joinable()) return;
        onFrame_ = std::move(onFrame);
        onError_ = std::move(onError);
        input_->resume();
        thread_ = std::thread([this] { run(); });
    }

    void stop() override {
        input_->interrupt();
        if (thread_.joinable()) thread_.join();
    }

private:
    void run() {
        pthread_setname_np(pthread_self(), kCameraThreadName);
        try {
            input_->run(monotonicNanos, [this](media::LivePicture picture) {
                if (!onFrame_) return;
                CameraFrame out;
                out.width = picture.width;
                out.height = picture.height;
                out.stride = picture.stride;
                out.pixels = std::move(picture.pixels);
                out.presentationTimeNanos = picture.timeNanos;
                onFrame_(std::move(out));
            });
        } catch (const media::MediaError& e) {
            if (!input_->interrupted() && onError_) onError_(std::string("The camera stopped: ") + e.what());
        }
    }

    std::string name_;
    std::unique_ptr<media::LiveVideoInput> input_;
    FrameHandler onFrame_;
    ErrorHandler onError_;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<CameraSource> makeV4L2CameraSource(const std::string& devicePath, const std::string& name) {
    return std::make_unique<V4L2CameraSource>(devicePath, name);
}

}  // namespace vistrel::platform

#pragma once

// A camera as the webcam recording sees it: frames of 32-bit BGRA pixels at the size the
// camera delivers, stamped with the monotonic clock every track of a recording shares.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace vistrel::platform {

class CameraError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CameraFrame {
    int width = 0;
    int height = 0;
    int stride = 0;                              // bytes per row
    std::shared_ptr<const std::uint8_t> pixels;  // BGRA
    std::int64_t presentationTimeNanos = 0;      // monotonic time of the capture
};

// The name of a running camera's thread.
inline constexpr char kCameraThreadName[] = "vistrel.camera";

class CameraSource {
public:
    using FrameHandler = std::function<void(CameraFrame)>;
    // Called once, on the camera's thread, when the camera stops by itself.
    using ErrorHandler = std::function<void(const std::string& reason)>;

    virtual ~CameraSource() = default;
    virtual const std::string& name() const = 0;
    // Starts delivering frames on a thread of the source's own (named kCameraThreadName, so that
    // a look at the process shows whether a camera is held). Throws CameraError.
    virtual void start(FrameHandler onFrame, ErrorHandler onError) = 0;
    // Stops and waits for the thread; no handler runs after it returns. Safe to call twice.
    virtual void stop() = 0;
};

// A V4L2 device ("/dev/video0"), opened at once through libavdevice's video4linux2 input:
// throws CameraError when it cannot be opened.
std::unique_ptr<CameraSource> makeV4L2CameraSource(const std::string& devicePath, const std::string& name);

// Generated frames for machines without a camera: a moving bar over a colour gradient,
// `frameRate` frames a second. The picture of frame n is the same in every run.
std::unique_ptr<CameraSource> makeGeneratedCameraSource(int width, int height, int frameRate);

}  // namespace vistrel::platform

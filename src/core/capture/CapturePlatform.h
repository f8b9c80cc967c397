#pragma once

// The platform services the capture engine uses, behind one interface so that a test can make
// one of them fail. The default is the Linux platform: X11 for the screen, PulseAudio for audio.

#include <filesystem>
#include <memory>
#include <vector>

#include "core/capture/CaptureConfiguration.h"
#include "core/platform/pulse/AudioRecording.h"
#include "core/platform/x11/ScreenCapture.h"

namespace vistrel {

class CapturePlatform {
public:
    virtual ~CapturePlatform() = default;
    // Throws platform::ScreenAccessError when the screen cannot be read.
    virtual platform::ShareableContent readShareableContent() = 0;
    virtual std::unique_ptr<platform::ScreenStream> makeScreenStream(
        const platform::ScreenStreamConfiguration& configuration,
        platform::ScreenStream::FrameHandler onFrame, platform::ScreenStream::ErrorHandler onError) = 0;
    virtual std::unique_ptr<platform::AudioRecording> makeSystemAudioRecording(
        platform::AudioRecording::BufferHandler onBuffer, platform::AudioRecording::ErrorHandler onError) = 0;
    // Microphones and other audio inputs (sound-server sources that are not monitors).
    virtual std::vector<CaptureDevice> audioInputDevices() = 0;
    virtual std::vector<CaptureDevice> cameraDevices() = 0;
};

std::unique_ptr<CapturePlatform> makeLinuxCapturePlatform();

// The video capture devices of a video4linux folder of sysfs, by device path: the name is the
// card's name as the kernel gives it, the manufacturer the vendor in the udev database
// (`udevData`), else the USB device's own manufacturer text, else empty.
std::vector<CaptureDevice> listCameraDevices(
    const std::filesystem::path& video4linux = "/sys/class/video4linux",
    const std::filesystem::path& udevData = "/run/udev/data");

}  // namespace vistrel

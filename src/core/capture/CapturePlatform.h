#pragma once

// The platform services the capture engine uses, behind one interface so that a test can make
// one of them fail. The default is the Linux platform: X11 for the screen, PulseAudio for audio.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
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
    // Microphones and other audio inputs (sound-server sources that are not monitors). Asked on
    // the main thread and on the engine's own, maybe both at once.
    virtual std::vector<CaptureDevice> audioInputDevices() = 0;
    virtual std::vector<CaptureDevice> cameraDevices() = 0;
};

std::unique_ptr<CapturePlatform> makeLinuxCapturePlatform();

// The sound-server source of a chosen input device, or the default source when none is chosen.
std::string audioSourceName(const std::optional<CaptureDevice>& device);
// How a recording records each of its audio sources (kept ready the same way beforehand): system
// audio is the default sink's monitor in stereo, the microphone is mono, the second input stereo.
platform::AudioRecordingOptions systemAudioRecordingOptions();
platform::AudioRecordingOptions microphoneRecordingOptions(const std::optional<CaptureDevice>& device);
platform::AudioRecordingOptions secondaryAudioRecordingOptions(const CaptureDevice& device);

// The capabilities a V4L2 node ("/dev/video0") reports for itself; none when it cannot be asked.
using CameraNodeQuery = std::function<std::optional<std::uint32_t>(const std::string& devicePath)>;

// The cameras of a video4linux folder of sysfs: the nodes that stream video (a camera's
// metadata node is left out, so each camera is listed once), by device path in the order of
// their numbers (video2 before video10). The name is the card's name as the kernel gives it,
// the manufacturer the vendor in the udev database (`udevData`), else the USB device's own
// manufacturer text, else empty. `queryNode` asks a node for its capabilities (none given: the
// device itself is asked).
std::vector<CaptureDevice> listCameraDevices(
    const std::filesystem::path& video4linux = "/sys/class/video4linux",
    const std::filesystem::path& udevData = "/run/udev/data", const CameraNodeQuery& queryNode = {});

// The generated camera (platform::makeGeneratedCameraSource) as a device of its own: listed after
// the V4L2 cameras while $VISTREL_GENERATED_CAMERA is "1", so that the application films something
// on a machine without a camera (its tests); none otherwise ("0", "false", "no" or anything else).
inline constexpr char kGeneratedCameraID[] = "generated-camera";
std::optional<CaptureDevice> generatedCameraDevice();

}  // namespace vistrel

#pragma once

// What can be recorded and with what: the permission (opening the X display), the displays,
// windows and applications, and the audio inputs and cameras. Main thread only; the capture
// engine publishes its lists and forwards its changes as its own signals.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/capture/CaptureConfiguration.h"
#include "core/capture/CaptureError.h"
#include "core/capture/CapturePlatform.h"

namespace vistrel {

class DeviceCatalogue {
public:
    struct Observer {
        std::function<void()> permissionChanged;
        std::function<void()> contentChanged;  // displays, windows, applications
        std::function<void()> devicesChanged;  // microphones, audio inputs, webcams
        std::function<void(CaptureError)> failed;
    };

    DeviceCatalogue(CapturePlatform& platform, Observer observer)
        : platform_(platform), observer_(std::move(observer)) {}

    // Reads the content (the X display opening is the permission), then the devices. A failure:
    // no permission, and `failed` with permissionDenied.
    void requestPermission();
    // Re-reads the content when permission is known; a failure only reports contentRefreshFailed.
    void refreshContent();
    // Lists the audio inputs and takes them (setAudioDevices).
    void refreshAudioDevices();
    // Sorts audio inputs as listed into built-in microphones and other inputs, then reads the
    // cameras.
    void setAudioDevices(std::vector<CaptureDevice> devices);
    void refreshWebcams();

    bool hasPermission() const { return hasPermission_; }
    const std::vector<platform::DisplayDescription>& displays() const { return displays_; }
    const std::vector<platform::WindowDescription>& windows() const { return windows_; }
    const std::vector<platform::ApplicationDescription>& applications() const { return applications_; }
    const std::vector<CaptureDevice>& microphones() const { return microphones_; }
    const std::vector<CaptureDevice>& audioInputs() const { return audioInputs_; }
    const std::vector<CaptureDevice>& webcams() const { return webcams_; }

private:
    void applyContent(platform::ShareableContent content);
    void setPermission(bool value);

    CapturePlatform& platform_;
    Observer observer_;
    bool hasPermission_ = false;
    std::vector<platform::DisplayDescription> displays_;
    std::vector<platform::WindowDescription> windows_;
    std::vector<platform::ApplicationDescription> applications_;
    std::vector<CaptureDevice> microphones_;
    std::vector<CaptureDevice> audioInputs_;
    std::vector<CaptureDevice> webcams_;
    std::string loggedMicrophones_, loggedAudioInputs_, loggedWebcams_;  // the lists last logged
};

}  // namespace vistrel

#pragma once

// The trackers and device sessions of this folder, as the factories the capture engine
// starts and stops (CaptureComponents). The live overlays are windows and come from
// views/overlays (addLiveOverlays).

#include <functional>
#include <memory>
#include <optional>

#include "core/capture/CaptureComponents.h"
#include "core/capture/CaptureConfiguration.h"
#include "core/capture/inputs/WebcamCapture.h"
#include "core/platform/v4l2/CameraSource.h"

namespace vistrel {

struct InputComponentOptions {
    // The camera for a recording: the chosen device or, with none chosen, the first camera;
    // null when there is none. Default: V4L2 devices. Throws when the device cannot be opened.
    std::function<std::unique_ptr<platform::CameraSource>(const std::optional<CaptureDevice>&)> makeCamera;
    // The screen movie's time zero, asked on the writer queue (see WebcamCaptureSession).
    // Default: the engine's (RecordingContext::screenTimeZero).
    std::function<WebcamCaptureSession::TimeZero(const RecordingContext&)> screenTimeZero;
    // Where the microphone goes when the webcam movie does not take it (writer queue).
    // Default: `screen.mov`'s "Microphone" track (RecordingContext::appendMicrophoneAudio).
    std::function<MicrophoneRoute::Sink(const RecordingContext&)> microphoneToScreenMovie;
};

// The first camera of the platform's list, or the chosen one (V4L2, or the generated camera of
// generatedCameraDevice()); null without any.
std::unique_ptr<platform::CameraSource> makeDefaultCamera(const std::optional<CaptureDevice>& chosen);

CaptureComponents makeInputComponents(InputComponentOptions options = {});

}  // namespace vistrel

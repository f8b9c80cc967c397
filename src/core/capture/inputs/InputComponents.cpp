#include "core/capture/inputs/InputComponents.h"

#include "core/capture/CapturePlatform.h"
#include "core/capture/inputs/AudioInputSessions.h"
#include "core/capture/inputs/CursorTracker.h"
#include "core/capture/inputs/KeyboardShortcutTracker.h"

namespace vistrel {

std::unique_ptr<platform::CameraSource> makeDefaultCamera(const std::optional<CaptureDevice>& chosen) {
    std::optional<CaptureDevice> device = chosen;
    if (!device) {
        const auto cameras = makeLinuxCapturePlatform()->cameraDevices();
        if (cameras.empty()) return nullptr;
        device = cameras.front();
    }
    if (device->uniqueID == kGeneratedCameraID) return platform::makeGeneratedCameraSource(640, 480, 30);
    return platform::makeV4L2CameraSource(device->uniqueID, device->localizedName);
}

CaptureComponents makeInputComponents(InputComponentOptions options) {
    if (!options.makeCamera) options.makeCamera = makeDefaultCamera;
    if (!options.screenTimeZero)
        options.screenTimeZero = [](const RecordingContext& context) { return context.screenTimeZero; };
    if (!options.microphoneToScreenMovie)
        options.microphoneToScreenMovie = [](const RecordingContext& context) { return context.appendMicrophoneAudio; };
    // The microphone route of the recording being started: made with the microphone session,
    // taken by the webcam session that follows it in the same start.
    auto currentRoute = std::make_shared<std::shared_ptr<MicrophoneRoute>>();

    CaptureComponents components;
    components.makeCursorTracker = [] { return std::make_unique<CursorTracker>(); };
    components.makeKeyboardTracker = [] { return std::make_unique<KeyboardShortcutTracker>(); };
    components.makeMicrophoneSession = [options, currentRoute](const RecordingContext& context) {
        auto route = std::make_shared<MicrophoneRoute>();
        if (options.microphoneToScreenMovie) route->setScreenMovie(options.microphoneToScreenMovie(context));
        *currentRoute = route;
        return std::make_unique<MicrophoneCaptureSession>(context, route);
    };
    components.makeSecondaryAudioSession = [](const RecordingContext& context) {
        return std::make_unique<SecondaryAudioCaptureSession>(context);
    };
    components.makeWebcamSession = [options, currentRoute](const RecordingContext& context) {
        std::shared_ptr<MicrophoneRoute> route;
        if (context.configuration.captureMicrophone) {
            route = *currentRoute ? *currentRoute : std::make_shared<MicrophoneRoute>();
        }
        currentRoute->reset();
        auto camera = options.makeCamera(context.configuration.selectedWebcam);
        WebcamCaptureSession::TimeZero zero = options.screenTimeZero ? options.screenTimeZero(context) : nullptr;
        return std::make_unique<WebcamCaptureSession>(context, std::move(camera), std::move(route), std::move(zero));
    };
    components.makeMicrophonePreview = [](SerialQueue& queue, std::function<void(float)> publish) {
        return std::make_unique<MicrophonePreview>(queue, std::move(publish));
    };
    return components;
}

}  // namespace vistrel

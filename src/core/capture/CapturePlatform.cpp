#include "core/capture/CapturePlatform.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace vistrel {
namespace {

class LinuxCapturePlatform final : public CapturePlatform {
public:
    platform::ShareableContent readShareableContent() override { return platform::readShareableContent(); }

    std::unique_ptr<platform::ScreenStream> makeScreenStream(
        const platform::ScreenStreamConfiguration& configuration,
        platform::ScreenStream::FrameHandler onFrame, platform::ScreenStream::ErrorHandler onError) override {
        return platform::makeScreenStream(configuration, std::move(onFrame), std::move(onError));
    }

    std::unique_ptr<platform::AudioRecording> makeSystemAudioRecording(
        platform::AudioRecording::BufferHandler onBuffer,
        platform::AudioRecording::ErrorHandler onError) override {
        platform::AudioRecordingOptions options;
        options.source = platform::kDefaultMonitorSource;
        options.streamName = "System Audio";
        return platform::makeAudioRecording(options, std::move(onBuffer), std::move(onError));
    }

    std::vector<CaptureDevice> audioInputDevices() override {
        std::vector<CaptureDevice> devices;
        for (const auto& source : platform::listAudioSources())
            if (!source.isMonitor) devices.push_back({source.name, source.description});
        return devices;
    }

    // Video capture devices as the kernel names them (/sys/class/video4linux/videoN/name).
    std::vector<CaptureDevice> cameraDevices() override {
        std::vector<CaptureDevice> devices;
        std::error_code error;
        const std::filesystem::path root = "/sys/class/video4linux";
        if (!std::filesystem::is_directory(root, error)) return devices;
        for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
            std::ifstream nameFile(entry.path() / "name");
            std::string name;
            std::getline(nameFile, name);
            const std::string node = "/dev/" + entry.path().filename().string();
            devices.push_back({node, name.empty() ? node : name});
        }
        std::sort(devices.begin(), devices.end(),
                  [](const auto& a, const auto& b) { return a.uniqueID < b.uniqueID; });
        return devices;
    }
};

}  // namespace

std::unique_ptr<CapturePlatform> makeLinuxCapturePlatform() {
    return std::make_unique<LinuxCapturePlatform>();
}

}  // namespace vistrel

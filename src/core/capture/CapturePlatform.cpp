#include "core/capture/CapturePlatform.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <tuple>

#include "core/platform/v4l2/CameraNodes.h"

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
        return platform::makeAudioRecording(systemAudioRecordingOptions(), std::move(onBuffer),
                                            std::move(onError));
    }

    std::vector<CaptureDevice> audioInputDevices() override {
        std::vector<CaptureDevice> devices;
        for (const auto& source : platform::listAudioSources())
            if (!source.isMonitor) devices.push_back({source.name, source.description, source.vendor});
        return devices;
    }

    std::vector<CaptureDevice> cameraDevices() override {
        std::vector<CaptureDevice> cameras = listCameraDevices();
        if (auto generated = generatedCameraDevice()) cameras.push_back(std::move(*generated));
        return cameras;
    }
};

std::string firstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The vendor udev recorded for a character device ("E:ID_VENDOR_FROM_DATABASE=…", else
// "E:ID_VENDOR=…" with its underscores back to spaces).
std::string udevVendor(const std::filesystem::path& udevData, const std::string& majorMinor) {
    std::ifstream in(udevData / ("c" + majorMinor));
    std::string line, fromDatabase, plain;
    while (std::getline(in, line)) {
        if (line.starts_with("E:ID_VENDOR_FROM_DATABASE=")) fromDatabase = line.substr(26);
        if (line.starts_with("E:ID_VENDOR=")) plain = line.substr(12);
    }
    if (!fromDatabase.empty()) return fromDatabase;
    std::replace(plain.begin(), plain.end(), '_', ' ');
    return plain;
}

// A node's name split into its stem and number ("video10" → "video", 10), so that nodes sort
// by number; a name without a number sorts before the numbered ones of its stem.
std::tuple<std::string, long long, std::string> nodeOrder(const std::string& node) {
    std::size_t digits = node.size();
    while (digits > 0 && node[digits - 1] >= '0' && node[digits - 1] <= '9') --digits;
    long long number = -1;
    const char* end = node.data() + node.size();
    if (digits < node.size() && std::from_chars(node.data() + digits, end, number).ptr != end) number = -1;
    return {node.substr(0, digits), number, node};
}

}  // namespace

std::vector<CaptureDevice> listCameraDevices(const std::filesystem::path& video4linux,
                                             const std::filesystem::path& udevData,
                                             const CameraNodeQuery& queryNode) {
    std::vector<CaptureDevice> devices;
    std::error_code error;
    if (!std::filesystem::is_directory(video4linux, error)) return devices;
    for (const auto& entry : std::filesystem::directory_iterator(video4linux, error)) {
        const std::string node = "/dev/" + entry.path().filename().string();
        // Only a node that streams pictures is a camera to offer.
        const auto capabilities = queryNode ? queryNode(node) : platform::queryCameraNodeCapabilities(node);
        if (!capabilities || !platform::isVideoCaptureNode(*capabilities)) continue;
        const std::string name = firstLine(entry.path() / "name");
        std::string maker = udevVendor(udevData, firstLine(entry.path() / "dev"));
        // A USB camera's interface sits inside the USB device, which names its maker.
        if (maker.empty()) maker = firstLine(entry.path() / "device" / ".." / "manufacturer");
        devices.push_back({node, name.empty() ? node : name, maker});
    }
    std::sort(devices.begin(), devices.end(), [](const CaptureDevice& a, const CaptureDevice& b) {
        return nodeOrder(a.uniqueID) < nodeOrder(b.uniqueID);
    });
    return devices;
}

std::optional<CaptureDevice> generatedCameraDevice() {
    const char* wanted = std::getenv("VISTREL_GENERATED_CAMERA");
    if (!wanted || std::string_view(wanted) != "1") return std::nullopt;
    return CaptureDevice{kGeneratedCameraID, "Generated Camera", "Orvane Vistrel"};
}

std::string audioSourceName(const std::optional<CaptureDevice>& device) {
    return device && !device->uniqueID.empty() ? device->uniqueID : std::string("@DEFAULT_SOURCE@");
}

platform::AudioRecordingOptions systemAudioRecordingOptions() {
    platform::AudioRecordingOptions options;
    options.source = platform::kDefaultMonitorSource;
    options.streamName = "System Audio";
    // Nothing plays while the sink is suspended: the recording takes that as silence, and the
    // sink may sleep while the bar keeps this stream ready.
    options.letsDeviceSuspend = true;
    return options;
}

platform::AudioRecordingOptions microphoneRecordingOptions(const std::optional<CaptureDevice>& device) {
    platform::AudioRecordingOptions options;
    options.source = audioSourceName(device);
    options.streamName = "Microphone";
    options.channels = 1;
    return options;
}

platform::AudioRecordingOptions secondaryAudioRecordingOptions(const CaptureDevice& device) {
    platform::AudioRecordingOptions options;
    options.source = audioSourceName(device);
    options.streamName = "Secondary Audio";
    options.channels = 2;
    return options;
}

std::unique_ptr<CapturePlatform> makeLinuxCapturePlatform() {
    return std::make_unique<LinuxCapturePlatform>();
}

}  // namespace vistrel

#include "core/capture/DeviceCatalogue.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>
#include <string_view>

#include "core/capture/CaptureLog.h"

namespace vistrel {

namespace {

// Textual form of a list of names: ["a", "b"].
std::string nameList(const std::vector<CaptureDevice>& devices) {
    std::string text = "[";
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (i) text += ", ";
        text += "\"" + devices[i].localizedName + "\"";
    }
    return text + "]";
}

bool containsIgnoringCase(const std::string& text, std::string_view word) {
    auto lower = [](unsigned char c) { return static_cast<char>(std::tolower(c)); };
    std::string a, b;
    std::transform(text.begin(), text.end(), std::back_inserter(a), lower);
    std::transform(word.begin(), word.end(), std::back_inserter(b), lower);
    return a.find(b) != std::string::npos;
}

// A device list is logged when it differs from the one logged before: the application and the
// recorder window both read the devices at launch, and the same lists need saying once.
void logOnChange(std::string& logged, std::string line) {
    if (line == logged) return;
    capturelog::line(line);
    logged = std::move(line);
}

}  // namespace

void DeviceCatalogue::setPermission(bool value) {
    if (hasPermission_ == value) return;
    hasPermission_ = value;
    if (observer_.permissionChanged) observer_.permissionChanged();
}

void DeviceCatalogue::applyContent(platform::ShareableContent content) {
    displays_ = std::move(content.displays);
    std::vector<platform::WindowDescription> windows;
    for (auto& window : content.windows)
        if (window.onScreen && window.frame.width > 100) windows.push_back(std::move(window));
    windows_ = std::move(windows);
    applications_ = std::move(content.applications);
    if (observer_.contentChanged) observer_.contentChanged();
}

void DeviceCatalogue::requestPermission() {
    try {
        applyContent(platform_.readShareableContent());
    } catch (const std::exception& e) {
        setPermission(false);
        if (observer_.failed) observer_.failed(CaptureError(CaptureError::Code::permissionDenied, e.what()));
        return;
    }
    setPermission(true);
    refreshAudioDevices();
}

void DeviceCatalogue::refreshContent() {
    capturelog::line(std::string("🔄 refreshContent called, hasPermission: ") +
                     (hasPermission_ ? "true" : "false"));
    if (!hasPermission_) {
        capturelog::line("❌ No permission, skipping refresh");
        return;
    }
    try {
        auto content = platform_.readShareableContent();
        const std::size_t allWindows = content.windows.size();
        applyContent(std::move(content));
        capturelog::line("✅ Refreshed: " + std::to_string(displays_.size()) + " displays, " +
                         std::to_string(windows_.size()) + "/" + std::to_string(allWindows) + " windows");
    } catch (const std::exception& e) {
        capturelog::line(std::string("❌ Refresh failed: ") + e.what());
        if (observer_.failed)
            observer_.failed(CaptureError(CaptureError::Code::contentRefreshFailed, e.what()));
    }
}

void DeviceCatalogue::refreshAudioDevices() { setAudioDevices(platform_.audioInputDevices()); }

void DeviceCatalogue::setAudioDevices(std::vector<CaptureDevice> devices) {
    std::vector<CaptureDevice> builtIn, others;
    for (auto& device : devices) {
        const bool isBuiltIn = containsIgnoringCase(device.localizedName, "MacBook") ||
                               containsIgnoringCase(device.localizedName, "Built-in") ||
                               containsIgnoringCase(device.localizedName, "Internal");
        (isBuiltIn ? builtIn : others).push_back(std::move(device));
    }
    microphones_ = std::move(builtIn);
    audioInputs_ = std::move(others);
    logOnChange(loggedMicrophones_, "🎙️ Found " + std::to_string(microphones_.size()) +
                                        " built-in microphones: " + nameList(microphones_));
    logOnChange(loggedAudioInputs_, "🔊 Found " + std::to_string(audioInputs_.size()) +
                                        " additional audio inputs: " + nameList(audioInputs_));
    refreshWebcams();
}

void DeviceCatalogue::refreshWebcams() {
    webcams_ = platform_.cameraDevices();
    logOnChange(loggedWebcams_,
                "📷 Found " + std::to_string(webcams_.size()) + " webcams: " + nameList(webcams_));
    if (observer_.devicesChanged) observer_.devicesChanged();
}

}  // namespace vistrel

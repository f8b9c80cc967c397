// What the catalogue keeps of the platform's lists: windows that can be picked, and the audio
// inputs sorted into built-in microphones and other inputs by name.

#include "core/capture/DeviceCatalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/support/Log.h"

namespace vistrel {
namespace {

// A platform whose lists are the test's.
class ListedPlatform : public CapturePlatform {
public:
    platform::ShareableContent content;
    std::vector<CaptureDevice> audio;
    platform::ShareableContent readShareableContent() override { return content; }
    std::unique_ptr<platform::ScreenStream> makeScreenStream(const platform::ScreenStreamConfiguration&,
                                                             platform::ScreenStream::FrameHandler,
                                                             platform::ScreenStream::ErrorHandler) override {
        return nullptr;
    }
    std::unique_ptr<platform::AudioRecording> makeSystemAudioRecording(
        platform::AudioRecording::BufferHandler, platform::AudioRecording::ErrorHandler) override {
        return nullptr;
    }
    std::vector<CaptureDevice> audioInputDevices() override { return audio; }
    std::vector<CaptureDevice> cameraDevices() override { return {}; }
};

platform::WindowDescription window(std::uint32_t id, int width, bool onScreen) {
    platform::WindowDescription w;
    w.windowID = id;
    w.frame = {10, 10, width, 300};
    w.onScreen = onScreen;
    return w;
}

std::vector<std::uint32_t> ids(const std::vector<platform::WindowDescription>& windows) {
    std::vector<std::uint32_t> result;
    for (const auto& w : windows) result.push_back(w.windowID);
    return result;
}

std::vector<std::string> names(const std::vector<CaptureDevice>& devices) {
    std::vector<std::string> result;
    for (const auto& d : devices) result.push_back(d.localizedName);
    return result;
}

// Only windows on screen and wider than 100 pixels are offered, in the platform's order; a
// refresh replaces the list whole.
TEST(DeviceCatalogue, ListsOnScreenWindowsWiderThanAHundred) {
    ListedPlatform platform;
    platform.content.windows = {window(1, 100, true), window(2, 101, true), window(3, 2000, false),
                                window(4, 640, true), window(5, 99, true)};
    DeviceCatalogue catalogue(platform, {});
    catalogue.requestPermission();
    ASSERT_TRUE(catalogue.hasPermission());
    EXPECT_EQ(ids(catalogue.windows()), (std::vector<std::uint32_t>{2, 4}));

    platform.content.windows = {window(6, 300, true)};
    catalogue.refreshContent();
    EXPECT_EQ(ids(catalogue.windows()), (std::vector<std::uint32_t>{6}));
}

// A device whose name holds "MacBook", "Built-in" or "Internal" in any case is a built-in
// microphone, whatever kind of device it is; every other one is another input. Both lists
// keep the platform's order.
TEST(DeviceCatalogue, SortsAudioInputsIntoBuiltInAndOthersByName) {
    ListedPlatform platform;
    platform.audio = {{"usb", "USB Audio CODEC"},
                      {"a", "built-in audio analog stereo"},
                      {"hdmi", "HDMI Capture"},
                      {"b", "MacBook Pro Microphone"},
                      {"c", "Scarlett 2i2 INTERNAL loopback"},
                      {"d", "Webcam C920 Analog Mono"}};
    DeviceCatalogue catalogue(platform, {});
    catalogue.refreshAudioDevices();
    EXPECT_EQ(names(catalogue.microphones()),
              (std::vector<std::string>{"built-in audio analog stereo", "MacBook Pro Microphone",
                                        "Scarlett 2i2 INTERNAL loopback"}));
    EXPECT_EQ(names(catalogue.audioInputs()),
              (std::vector<std::string>{"USB Audio CODEC", "HDMI Capture", "Webcam C920 Analog Mono"}));
}

// The device lists are logged when they change, not on every reading: the application and the
// recorder window both read them at launch.
TEST(DeviceCatalogue, LogsEachDeviceListOnceUntilItChanges) {
    ListedPlatform platform;
    platform.audio = {{"a", "Built-in Audio"}, {"usb", "USB Audio CODEC"}};
    std::vector<std::string> logged;
    const log::Sink previous = log::setSink([&](const log::Entry& e) { logged.push_back(e.message); });
    DeviceCatalogue catalogue(platform, {});
    catalogue.requestPermission();
    catalogue.requestPermission();
    platform.audio.pop_back();
    catalogue.refreshAudioDevices();
    log::setSink(previous);
    std::vector<std::string> found;
    for (const auto& line : logged)
        if (line.find(" Found ") != std::string::npos) found.push_back(line);
    EXPECT_EQ(found,
              (std::vector<std::string>{"🎙️ Found 1 built-in microphones: [\"Built-in Audio\"]",
                                        "🔊 Found 1 additional audio inputs: [\"USB Audio CODEC\"]",
                                        "📷 Found 0 webcams: []", "🔊 Found 0 additional audio inputs: []"}));
}

}  // namespace
}  // namespace vistrel

#pragma once

// A capture engine over a made-up platform for the recorder's tests: displays, microphones,
// other inputs and cameras as the test sets them; a screen stream that records the source it
// was asked for and then refuses to start, so a start fails without touching the screen.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SettingsSandbox.h"
#include "TempDir.h"
#include "core/capture/CaptureEngine.h"
#include "views/recorder/RecorderModel.h"

namespace vistrel::test {

struct MadeUpPlatformState {
    platform::ShareableContent content;
    bool refuseScreen = false;  // readShareableContent throws (no X server: no permission)
    std::vector<CaptureDevice> audioInputs;
    std::vector<CaptureDevice> cameras;
    std::vector<platform::ScreenStreamConfiguration> streams;  // every stream asked for
};

class MadeUpPlatform : public CapturePlatform {
public:
    explicit MadeUpPlatform(std::shared_ptr<MadeUpPlatformState> state) : state_(std::move(state)) {}
    platform::ShareableContent readShareableContent() override;
    std::unique_ptr<platform::ScreenStream> makeScreenStream(
        const platform::ScreenStreamConfiguration& configuration, platform::ScreenStream::FrameHandler,
        platform::ScreenStream::ErrorHandler) override;
    std::unique_ptr<platform::AudioRecording> makeSystemAudioRecording(
        platform::AudioRecording::BufferHandler, platform::AudioRecording::ErrorHandler) override;
    std::vector<CaptureDevice> audioInputDevices() override { return state_->audioInputs; }
    std::vector<CaptureDevice> cameraDevices() override { return state_->cameras; }

private:
    std::shared_ptr<MadeUpPlatformState> state_;
};

platform::DisplayDescription display(std::uint32_t id, const std::string& name, int x, int width, int height);

// A floating preview that only counts what it was asked.
struct CountingPreview : views::WebcamPreview {
    std::vector<std::string> calls;  // "show:<id or default>", "hide", "release"
    bool showing = false;
    void show(const std::optional<CaptureDevice>& device) override {
        calls.push_back("show:" + (device ? device->uniqueID : std::string("default")));
        showing = true;
    }
    void hide() override {
        calls.push_back("hide");
        showing = false;
    }
    bool releaseCamera() override {
        calls.push_back("release");
        return showing;
    }
};

// What the recorder's tests share: their own settings, a recordings folder the settings name,
// and an engine over the made-up platform with two displays (101 "HDMI-1" at x 0, 202 "DP-2" at
// x 1920).
class RecorderFixture : public ::testing::Test {
protected:
    RecorderFixture();

    SettingsSandbox sandbox;
    TempDir recordings;
    std::shared_ptr<MadeUpPlatformState> state = std::make_shared<MadeUpPlatformState>();
    CaptureEngine engine{std::make_unique<MadeUpPlatform>(state)};
    CountingPreview preview;
};

// Runs the event loop until `condition` holds or `ms` have passed.
bool waitUntil(const std::function<bool()>& condition, int ms = 10000);
void pump(int ms);

}  // namespace vistrel::test

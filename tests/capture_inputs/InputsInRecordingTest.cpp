#include <gtest/gtest.h>

#include <QSettings>

#include <algorithm>
#include <cmath>

#include "InputTestSupport.h"
#include "TempDir.h"
#include "core/capture/CaptureEngine.h"
#include "core/capture/inputs/InputComponents.h"
#include "core/capture/inputs/KeyboardShortcutTracker.h"
#include "media/TestMedia.h"

namespace vistrel {
namespace {

using namespace std::chrono_literals;

// Whole recordings through the engine with the input components installed.
class InputsInRecording : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::useTestDisplay() || !test::useTestSoundServer()) GTEST_SKIP() << "no X or sound server";
        microphone_ = std::make_unique<test::TestMicrophone>(scratch_.path());
        ASSERT_TRUE(microphone_->ready());
        test::runFor(2500ms);  // the null sink under the test microphone leaves its idle blocks
        QSettings().setValue(kSaveLocationKey, QString::fromStdString(recordings_.path().string()));
    }

    std::unique_ptr<CaptureEngine> makeEngine(bool webcam) {
        InputComponentOptions options;
        options.makeCamera = [](const std::optional<CaptureDevice>&) {
            return platform::makeGeneratedCameraSource(160, 120, 30);
        };
        auto engine =
            std::make_unique<CaptureEngine>(makeLinuxCapturePlatform(), makeInputComponents(options));
        engine->requestPermission();
        auto& c = engine->configuration();
        c.frameRate = 10;
        c.captureSystemAudio = false;
        c.captureMicrophone = true;
        c.selectedMicrophone = CaptureDevice{test::TestMicrophone::sourceName, "Test Microphone"};
        c.captureWebcam = webcam;
        c.captureKeyboardShortcuts = true;
        return engine;
    }

    void record(CaptureEngine& engine, const std::function<void()>& during) {
        test::ColorWindow changing(100, 100, 200, 120, 0x306030);
        bool started = false;
        std::exception_ptr error;
        engine.startCapture(std::nullopt, std::nullopt, {}, Rect{{80, 80}, {320, 180}},
                            [&](std::exception_ptr e) {
                                error = e;
                                started = true;
                            });
        ASSERT_TRUE(test::waitUntil([&] { return started; }, 15s));
        ASSERT_EQ(error, nullptr);
        test::runFor(300ms);
        test::ColorWindow moved(150, 130, 60, 40, 0xe0e020);  // a change: the first complete frame
        during();
        bool stopped = false;
        engine.stopCapture([&] { stopped = true; });
        ASSERT_TRUE(test::waitUntil([&] { return stopped; }, 30s));
    }

    test::TempDir recordings_;
    test::TempDir scratch_;
    std::unique_ptr<test::TestMicrophone> microphone_;
};

double rms(const std::vector<float>& samples, std::size_t from) {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = from; i < samples.size(); ++i, ++n)
        sum += static_cast<double>(samples[i]) * samples[i];
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
}

TEST_F(InputsInRecording, WithoutTheWebcamTheMicrophoneIsATrackOfTheScreenMovie) {
    auto engine = makeEngine(false);
    record(*engine, [] {
        test::run("xdotool key ctrl+alt+super+k");
        test::runFor(1500ms);
    });
    const auto movie = *engine->outputURL();
    EXPECT_FALSE(engine->webcamOutputURL());
    const auto facts = test::media::probe(movie);
    ASSERT_EQ(facts.count("audio"), 1) << "the microphone's own track";
    const auto audio = test::media::readAudio(movie, 0, 48000, 2);  // the screen movie's tracks are stereo
    ASSERT_GT(audio.size(), 48000u);
    EXPECT_NEAR(rms(audio, audio.size() - 48000), 0.1, 0.03) << "the −20 dB sine, over the last half second";
    const auto shortcuts = KeyboardEventMetadata::read(movie.parent_path() / "keyboard_events.json");
    ASSERT_EQ(shortcuts.events.size(), 1u);
    EXPECT_EQ(shortcuts.events[0].combo, "⌃⌥⌘K");
    EXPECT_TRUE(std::filesystem::exists(movie.parent_path() / "cursor.json"));
    EXPECT_FALSE(std::filesystem::exists(movie.parent_path() / "tracks.journal")) << "removed by the stop";
}

TEST_F(InputsInRecording, TheWebcamMovieStartsAtTheScreenMoviesTimeZero) {
    auto engine = makeEngine(true);
    record(*engine, [] {
        for (int i = 0; i < 15; ++i) {  // the screen keeps changing to the end
            test::ColorWindow blink(120 + 10 * i, 150, 30, 30, 0xffffff);
            test::runFor(100ms);
        }
    });
    const auto movie = *engine->outputURL();
    ASSERT_TRUE(engine->webcamOutputURL());
    EXPECT_EQ(engine->webcamOutputURL()->filename(), "webcam_with_mic.mov");
    const auto screen = test::media::probe(movie);
    EXPECT_EQ(screen.count("audio"), 0) << "the microphone went into the webcam movie";
    EXPECT_FALSE(std::filesystem::exists(movie.parent_path() / "keyboard_events.json")) << "nothing pressed";
    const auto webcam = test::media::probe(*engine->webcamOutputURL());
    ASSERT_EQ(webcam.count("audio"), 1);
    const auto* video = webcam.firstOf("video");
    ASSERT_TRUE(video);
    const double first = *std::min_element(video->packetSeconds.begin(), video->packetSeconds.end());
    EXPECT_NEAR(first, 0.0, 1e-6);
    // The webcam's first frame stands at the screen's first frame, within one frame of the screen
    // movie as written. (Their ends depend on when a busy machine delivered the last frames.)
    const auto* screenVideo = screen.firstOf("video");
    ASSERT_TRUE(screenVideo);
    std::vector<double> screenFrames = screenVideo->packetSeconds;
    ASSERT_GE(screenFrames.size(), 2u);
    std::sort(screenFrames.begin(), screenFrames.end());
    EXPECT_NEAR(first, screenFrames[0], screenFrames[1] - screenFrames[0]);
}

}  // namespace
}  // namespace vistrel

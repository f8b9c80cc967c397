#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <thread>

#include "InputTestSupport.h"
#include "TempDir.h"
#include "core/capture/inputs/AudioInputSessions.h"
#include "core/capture/inputs/WebcamCapture.h"
#include "core/platform/x11/ScreenCapture.h"
#include "core/support/SerialQueue.h"
#include "media/TestMedia.h"

namespace vistrel {
namespace {

class WebcamCapture : public ::testing::Test {
protected:
    void SetUp() override {
        context_.folder = folder_.path();
        context_.writerQueue = &writer_;
        context_.microphoneQueue = &mic_;
        context_.secondaryAudioQueue = &secondary_;
        context_.webcamQueue = &webcam_;
        context_.stopping = &stopping_;
        context_.paused = &paused_;
    }

    // Stops and finishes as the engine's stop does.
    void finish(WebcamCaptureSession& session) {
        stopping_ = true;
        session.stop();
        std::promise<void> done;
        session.finish([&] { done.set_value(); });
        done.get_future().wait();
    }

    test::TempDir folder_;
    SerialQueue writer_{"com.orvane.vistrel.writer"};
    SerialQueue mic_{"com.orvane.vistrel.microphone"};
    SerialQueue secondary_{"com.orvane.vistrel.secondary-audio"};
    SerialQueue webcam_{"com.orvane.vistrel.webcam"};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> paused_{false};
    RecordingContext context_;
};

TEST_F(WebcamCapture, CameraFramesAndMicrophoneEndUpInWebcamWithMic) {
    if (!test::useTestSoundServer()) GTEST_SKIP() << "no sound server";
    test::TestMicrophone microphone(folder_.path());
    ASSERT_TRUE(microphone.ready());
    context_.configuration.captureMicrophone = true;
    context_.configuration.captureWebcam = true;
    context_.configuration.selectedMicrophone = CaptureDevice{test::TestMicrophone::sourceName, "Sine"};
    context_.publishMicrophoneLevel = [](float) {};
    auto route = std::make_shared<MicrophoneRoute>();
    MicrophoneCaptureSession mic(context_, route);
    mic.start();
    WebcamCaptureSession webcam(context_, platform::makeGeneratedCameraSource(320, 240, 30), route);
    webcam.start();
    ASSERT_EQ(webcam.outputFile(), folder_.path() / "webcam_with_mic.mov");
    ASSERT_TRUE(test::waitUntil([&] {
        std::int64_t written = 0;
        writer_.sync([&] { written = webcam.microphoneBuffersWritten(); });
        return written > 40;  // about a second of microphone
    }, std::chrono::seconds(15)));
    mic.stop();
    finish(webcam);
    EXPECT_GT(webcam.framesWritten(), 10);

    const auto file = folder_.path() / "webcam_with_mic.mov";
    const auto facts = test::media::probe(file);
    const auto* video = facts.firstOf("video");
    ASSERT_TRUE(video);
    EXPECT_EQ(video->codec, "hevc");
    EXPECT_EQ(video->codecTag, "hvc1");
    EXPECT_EQ(video->width, 640);
    EXPECT_EQ(video->height, 480);
    ASSERT_EQ(facts.count("audio"), 1);
    EXPECT_EQ(facts.firstOf("audio")->codec, "aac");
    EXPECT_EQ(facts.firstOf("audio")->channels, 1);
    // The first microphone audio is at or after the first webcam frame.
    EXPECT_GE(facts.firstOf("audio")->packetSeconds.front(), video->packetSeconds.front());

    const auto pictures = test::media::readPictures(file);
    ASSERT_GT(pictures.size(), 10u);
    // The generated picture: red grows to the right (a white bar stands at the far left of
    // the first one); the camera's 320 × 240 fills 640 × 480.
    EXPECT_LT(pictures[0].at(120, 400)[0], 80);
    EXPECT_GT(pictures[0].at(600, 400)[0], 200);
    // The last half second (the test microphone's sound server starts slowly).
    const auto audio = test::media::readAudio(file, 0, 48000, 1);
    ASSERT_GT(audio.size(), 24000u);
    double sum = 0;
    for (std::size_t i = audio.size() - 24000; i < audio.size(); ++i) sum += static_cast<double>(audio[i]) * audio[i];
    EXPECT_NEAR(std::sqrt(sum / 24000), 0.1, 0.03) << "the −20 dB sine";
}

TEST_F(WebcamCapture, WithoutMicrophoneTheMovieIsWebcamMovWithVideoOnly) {
    WebcamCaptureSession webcam(context_, platform::makeGeneratedCameraSource(160, 120, 30), nullptr);
    webcam.start();
    ASSERT_TRUE(test::waitUntil([&] {
        std::int64_t frames = 0;
        writer_.sync([&] { frames = webcam.framesWritten(); });
        return frames >= 5;
    }));
    finish(webcam);
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "webcam_with_mic.mov"));
    const auto facts = test::media::probe(folder_.path() / "webcam.mov");
    EXPECT_EQ(facts.count("video"), 1);
    EXPECT_EQ(facts.count("audio"), 0);
}

TEST_F(WebcamCapture, StartsAtTheScreenMoviesTimeZero) {
    // The screen movie's first frame came 400 ms before the camera's; before it nothing counts.
    std::atomic<std::int64_t> screenZero{0};
    std::atomic<bool> screenStarted{false};
    WebcamCaptureSession webcam(context_, platform::makeGeneratedCameraSource(160, 120, 30), nullptr,
                                [&]() -> std::optional<std::int64_t> {
                                    if (!screenStarted) return std::nullopt;
                                    return screenZero.load();
                                });
    webcam.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // frames before the screen's first: dropped
    EXPECT_EQ(webcam.framesWritten(), 0);
    screenZero = platform::monotonicNanos() - 400'000'000;
    screenStarted = true;
    const auto zero = screenZero.load();
    ASSERT_TRUE(test::waitUntil([&] {
        std::int64_t frames = 0;
        writer_.sync([&] { frames = webcam.framesWritten(); });
        return frames >= 10;
    }));
    finish(webcam);
    const double elapsed = static_cast<double>(platform::monotonicNanos() - zero) / 1e9;

    const auto facts = test::media::probe(folder_.path() / "webcam.mov");
    const auto* video = facts.firstOf("video");
    ASSERT_TRUE(video);
    ASSERT_GE(video->packetSeconds.size(), 3u);
    std::vector<double> times = video->packetSeconds;
    std::sort(times.begin(), times.end());
    EXPECT_NEAR(times[0], 0.0, 1e-6) << "the movie starts at the screen's time zero";
    // The camera's first picture came 0.4 s after time zero and also stands for the time before.
    EXPECT_GE(times[1], 0.35);
    EXPECT_LE(times[1], 0.6);
    EXPECT_LE(times.back(), elapsed);
}

TEST_F(WebcamCapture, WithoutACameraNothingIsRecordedAndTheStartGoesOn) {
    WebcamCaptureSession webcam(context_, nullptr, nullptr);
    EXPECT_NO_THROW(webcam.start());
    EXPECT_EQ(webcam.outputFile(), std::nullopt);
    finish(webcam);
    EXPECT_TRUE(std::filesystem::is_empty(folder_.path()));
}

TEST(CameraSource, AMissingV4L2DeviceIsAClearError) {
    try {
        platform::makeV4L2CameraSource("/dev/video-vistrel-none", "None");
        FAIL() << "opened a missing device";
    } catch (const platform::CameraError& e) {
        EXPECT_NE(std::string(e.what()).find("/dev/video-vistrel-none"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace vistrel

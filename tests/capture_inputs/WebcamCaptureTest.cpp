#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <thread>

#include "InputTestSupport.h"
#include "TempDir.h"
#include "core/capture/inputs/AudioInputSessions.h"
#include "core/capture/inputs/WebcamCapture.h"
#include "core/platform/common/MonotonicClock.h"
#include "core/platform/v4l2/CameraSource.h"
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
    ASSERT_TRUE(test::waitUntil(
        [&] {
            std::int64_t written = 0;
            writer_.sync([&] { written = webcam.microphoneBuffersWritten(); });
            return written > 40;  // about a second of microphone
        },
        std::chrono::seconds(15)));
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
    // The first microphone audio is at or after the first webcam frame (the first packet starts
    // with the AAC encoder's 1024 priming samples, which lie before the movie's time zero).
    EXPECT_GE(facts.firstOf("audio")->packetSeconds.front() + 1024.0 / 48000,
              video->packetSeconds.front() - 1e-6);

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
    for (std::size_t i = audio.size() - 24000; i < audio.size(); ++i)
        sum += static_cast<double>(audio[i]) * audio[i];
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

// A camera whose frames the test hands over itself, with the capture times it chooses: what
// the session makes of a frame then depends on the frame, not on when a busy machine runs it.
class HandFedCamera final : public platform::CameraSource {
public:
    const std::string& name() const override { return name_; }
    void start(FrameHandler onFrame, ErrorHandler) override { onFrame_ = std::move(onFrame); }
    void stop() override { onFrame_ = nullptr; }
    void deliver(std::int64_t captureTimeNanos) {
        platform::CameraFrame frame;
        frame.width = 160;
        frame.height = 120;
        frame.stride = frame.width * 4;
        std::shared_ptr<std::uint8_t> pixels(
            new std::uint8_t[static_cast<std::size_t>(frame.stride) * frame.height](),
            std::default_delete<std::uint8_t[]>());
        frame.pixels = std::move(pixels);
        frame.presentationTimeNanos = captureTimeNanos;
        if (onFrame_) onFrame_(std::move(frame));
    }

private:
    std::string name_ = "Hand-fed Camera";
    FrameHandler onFrame_;
};

TEST_F(WebcamCapture, StartsAtTheScreenMoviesTimeZero) {
    // The screen movie's first frame came 400 ms before the camera's; before it nothing counts.
    std::atomic<std::int64_t> screenZero{0};
    std::atomic<bool> screenStarted{false};
    auto camera = std::make_unique<HandFedCamera>();
    HandFedCamera& frames = *camera;
    WebcamCaptureSession webcam(context_, std::move(camera), nullptr, [&]() -> std::optional<std::int64_t> {
        if (!screenStarted) return std::nullopt;
        return screenZero.load();
    });
    webcam.start();
    constexpr std::int64_t kFrame = 1'000'000'000 / 30;
    const std::int64_t zero = platform::monotonicNanos();
    // Frames that arrive while the screen movie has not begun are dropped, even those taken after
    // what becomes its time zero.
    for (int i = 0; i < 6; ++i) frames.deliver(zero + i * kFrame);
    webcam_.sync([] {});
    writer_.sync([] {});
    EXPECT_EQ(webcam.framesWritten(), 0);
    screenZero = zero;
    screenStarted = true;
    // Then a frame taken before time zero is still dropped; from 0.4 s on they count.
    frames.deliver(zero - kFrame);
    const std::int64_t first = zero + 400'000'000;
    for (int i = 0; i < 10; ++i) frames.deliver(first + i * kFrame);
    webcam_.sync([] {});
    writer_.sync([] {});
    EXPECT_EQ(webcam.framesWritten(), 10);
    finish(webcam);

    const auto facts = test::media::probe(folder_.path() / "webcam.mov");
    const auto* video = facts.firstOf("video");
    ASSERT_TRUE(video);
    std::vector<double> times = video->packetSeconds;
    ASSERT_EQ(times.size(), 11u) << "the ten frames and the first one again at time zero";
    std::sort(times.begin(), times.end());
    EXPECT_NEAR(times[0], 0.0, 1e-6) << "the movie starts at the screen's time zero";
    // The camera's first picture came 0.4 s after time zero and also stands for the time before.
    EXPECT_NEAR(times[1], 0.4, 0.002);
    EXPECT_NEAR(times.back(), 0.4 + 9.0 / 30, 0.002);
}

TEST_F(WebcamCapture, KeepsTheMicrophoneAudioThatComesBeforeTheCamerasFirstPicture) {
    // The screen movie began at time zero; the camera's first picture comes 0.4 s later, the
    // microphone's sound from time zero on. The webcam movie holds all of that sound, as the
    // screen movie holds its sound from its own time zero.
    context_.configuration.captureMicrophone = true;
    auto route = std::make_shared<MicrophoneRoute>();
    auto camera = std::make_unique<HandFedCamera>();
    HandFedCamera& frames = *camera;
    const std::int64_t zero = platform::monotonicNanos();
    WebcamCaptureSession webcam(context_, std::move(camera), route,
                                [&]() -> std::optional<std::int64_t> { return zero; });
    webcam.start();
    const MicrophoneRoute::Sink microphone = route->target();
    ASSERT_TRUE(microphone);
    constexpr std::int64_t kBuffer = 20'000'000;
    auto speak = [&](int from, int to) {  // 20 ms buffers of a 440 Hz tone, numbered from time zero
        for (int i = from; i < to; ++i) {
            platform::AudioBuffer buffer;
            buffer.channels = 1;
            buffer.presentationTimeNanos = zero + i * kBuffer;
            buffer.sequence = i;
            buffer.continuesPrevious = i > 0;
            for (int n = 0; n < 960; ++n)
                buffer.samples.push_back(
                    0.5f * static_cast<float>(std::sin(2 * M_PI * 440.0 * (i * 960 + n) / 48000)));
            writer_.sync([&] { microphone(std::move(buffer)); });
        }
    };
    speak(0, 20);  // 0 … 0.4 s, before any picture
    constexpr std::int64_t kFrame = 1'000'000'000 / 30;
    for (int i = 0; i < 18; ++i) {
        frames.deliver(zero + 400'000'000 + i * kFrame);
        if (i == 0) {
            webcam_.sync([] {});
            writer_.sync([] {});
            speak(20, 50);  // 0.4 … 1 s
        }
    }
    webcam_.sync([] {});
    writer_.sync([] {});
    finish(webcam);

    const auto file = folder_.path() / "webcam_with_mic.mov";
    const auto audio = test::media::readAudio(file, 0, 48000, 1);
    ASSERT_GE(audio.size(), 46'000u);
    auto rms = [&](double from, double to) {
        double sum = 0;
        for (auto n = static_cast<std::size_t>(from * 48000); n < static_cast<std::size_t>(to * 48000); ++n)
            sum += static_cast<double>(audio[n]) * audio[n];
        return std::sqrt(sum / ((to - from) * 48000));
    };
    const double tone = 0.5 / std::sqrt(2.0);
    EXPECT_NEAR(rms(0.02, 0.38), tone, 0.03) << "the sound before the camera's first picture";
    EXPECT_NEAR(rms(0.42, 0.95), tone, 0.03);
    const auto facts = test::media::probe(file);
    ASSERT_TRUE(facts.firstOf("video"));
    const auto& pictureTimes = facts.firstOf("video")->packetSeconds;
    ASSERT_FALSE(pictureTimes.empty());
    EXPECT_NEAR(*std::min_element(pictureTimes.begin(), pictureTimes.end()), 0.0, 1e-6)
        << "the picture, too, starts at time zero";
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

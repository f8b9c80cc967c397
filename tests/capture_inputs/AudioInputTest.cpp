#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "InputTestSupport.h"
#include "TempDir.h"
#include "core/capture/inputs/AudioInputSessions.h"
#include "core/platform/pulse/AudioRecording.h"
#include "core/support/SerialQueue.h"

namespace vistrel {
namespace {

constexpr const char* kMicName = test::TestMicrophone::sourceName;

class AudioInputs : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::useTestSoundServer()) GTEST_SKIP() << "no sound server";
        sine_ = std::make_unique<test::TestMicrophone>(folder_.path());
        ASSERT_TRUE(sine_->ready());
        context_.folder = folder_.path();
        context_.writerQueue = &writer_;
        context_.microphoneQueue = &mic_;
        context_.secondaryAudioQueue = &secondary_;
        context_.webcamQueue = &webcam_;
        context_.stopping = &stopping_;
        context_.paused = &paused_;
        context_.configuration.selectedMicrophone = CaptureDevice{kMicName, "Sine"};
        context_.configuration.selectedSecondaryAudioInput = CaptureDevice{kMicName, "Sine"};
        context_.publishMicrophoneLevel = [this](float level) {
            std::lock_guard guard(mutex_);
            levels_.push_back(level);
        };
    }

    std::vector<float> levels() {
        std::lock_guard guard(mutex_);
        return levels_;
    }

    test::TempDir folder_;
    std::unique_ptr<test::TestMicrophone> sine_;
    SerialQueue writer_{"com.orvane.vistrel.writer"};
    SerialQueue mic_{"com.orvane.vistrel.microphone"};
    SerialQueue secondary_{"com.orvane.vistrel.secondary-audio"};
    SerialQueue webcam_{"com.orvane.vistrel.webcam"};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> paused_{false};
    RecordingContext context_;
    std::mutex mutex_;
    std::vector<float> levels_;
};

TEST_F(AudioInputs, MicrophoneDrivesTheMeterAndReachesTheScreenMovieWithoutAWebcam) {
    auto route = std::make_shared<MicrophoneRoute>();
    std::mutex buffersMutex;
    std::vector<platform::AudioBuffer> routed;
    route->setScreenMovie([&](platform::AudioBuffer buffer) {
        EXPECT_TRUE(writer_.isCurrent());
        std::lock_guard guard(buffersMutex);
        routed.push_back(std::move(buffer));
    });
    MicrophoneCaptureSession session(context_, route);
    session.start();
    ASSERT_TRUE(test::waitUntil([&] { return levels().size() >= 15; }, std::chrono::seconds(15)));
    session.stop();
    const auto published = levels();
    const std::size_t afterStop = published.size();
    // Smoothing rises to the buffer level and dips by 0.85 at most once in a while.
    const float highest = *std::max_element(published.begin() + 5, published.end());
    EXPECT_NEAR(highest, test::TestMicrophone::sineLevel, 0.02);
    for (std::size_t i = 5; i < published.size(); ++i)
        EXPECT_GT(published[i], test::TestMicrophone::sineLevel * 0.8f) << i;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(levels().size(), afterStop) << "nothing published after the stop";

    writer_.sync([] {});
    std::lock_guard guard(buffersMutex);
    ASSERT_GT(routed.size(), 10u);
    EXPECT_EQ(routed.front().channels, 1);
    for (std::size_t i = 1; i < routed.size(); ++i)
        EXPECT_GT(routed[i].presentationTimeNanos, routed[i - 1].presentationTimeNanos);
}

// A virtual microphone (a remap source over a sink's monitor, whose timing scatters): its buffers
// come numbered and each continues the one before, so nothing is put between them or cut, until
// the sound server suspends the source. The first buffer after it resumes starts anew, at its
// own time after the gap.
TEST_F(AudioInputs, AMicrophoneRunsEndToEndUntilTheServerSuspendsIt) {
    std::mutex mutex;
    std::vector<platform::AudioBuffer> buffers;
    auto count = [&] {
        std::lock_guard guard(mutex);
        return buffers.size();
    };
    platform::AudioRecordingOptions options;
    options.source = kMicName;
    options.streamName = "Microphone";
    options.channels = 1;
    auto recording = platform::makeAudioRecording(options,
                                                  [&](platform::AudioBuffer buffer) {
                                                      std::lock_guard guard(mutex);
                                                      buffers.push_back(std::move(buffer));
                                                  },
                                                  {});
    recording->start();
    ASSERT_TRUE(test::waitUntil([&] { return count() >= 25; }, std::chrono::seconds(15)));
    const std::string source = kMicName;
    auto state = [&] {
        const std::string sources = test::output("pactl list short sources");
        const auto line = sources.find(source + "\t");
        return line == std::string::npos ? std::string()
                                         : sources.substr(line, sources.find('\n', line) - line);
    };
    const std::size_t beforeSuspension = count();
    ASSERT_EQ(test::run("pactl suspend-source " + source + " 1"), 0);
    ASSERT_TRUE(test::waitUntil([&] { return state().find("SUSPENDED") != std::string::npos; }));
    ASSERT_EQ(test::run("pactl suspend-source " + source + " 0"), 0);
    const std::size_t resumed = count();
    ASSERT_TRUE(test::waitUntil([&] { return count() >= resumed + 10; }, std::chrono::seconds(15)));
    recording->stop();

    std::lock_guard guard(mutex);
    for (std::size_t i = 0; i < buffers.size(); ++i)
        ASSERT_EQ(buffers[i].sequence, static_cast<std::int64_t>(i));
    EXPECT_FALSE(buffers[0].continuesPrevious);
    for (std::size_t i = 1; i < beforeSuspension; ++i)
        EXPECT_TRUE(buffers[i].continuesPrevious) << "buffer " << i;
    std::size_t fresh = beforeSuspension;
    while (fresh < buffers.size() && buffers[fresh].continuesPrevious) ++fresh;
    ASSERT_LT(fresh, buffers.size()) << "a buffer after the suspension starts anew";
    const auto& before = buffers[fresh - 1];
    const std::int64_t end =
        before.presentationTimeNanos + before.frameCount() * 1'000'000'000 / before.sampleRate;
    EXPECT_GE(buffers[fresh].presentationTimeNanos, end - 5'000'000) << "at its own time, after the gap";
}

TEST_F(AudioInputs, PausedOrStoppingRecordingDropsMicrophoneBuffers) {
    for (std::atomic<bool>* flag : {&paused_, &stopping_}) {
        flag->store(true);
        auto route = std::make_shared<MicrophoneRoute>();
        std::atomic<int> routed{0};
        route->setScreenMovie([&](platform::AudioBuffer) { ++routed; });
        levels_.clear();
        MicrophoneCaptureSession session(context_, route);
        session.start();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        session.stop();
        writer_.sync([] {});
        EXPECT_EQ(routed, 0);
        EXPECT_TRUE(levels().empty());
        flag->store(false);
    }
}

TEST_F(AudioInputs, AnAudioInputThatCannotBeOpenedFailsItsSessionOnly) {
    const CaptureDevice missing{"no_such_source", "Missing"};
    context_.configuration.selectedMicrophone = missing;
    context_.configuration.selectedSecondaryAudioInput = missing;
    MicrophoneCaptureSession microphone(context_, std::make_shared<MicrophoneRoute>());
    EXPECT_ANY_THROW(microphone.start());
    microphone.stop();
    SecondaryAudioCaptureSession secondary(context_);
    EXPECT_ANY_THROW(secondary.start());
    secondary.stop();
}

TEST_F(AudioInputs, SecondAudioInputGoesToTheScreenMoviesSecondTrack) {
    std::atomic<int> buffers{0};
    std::atomic<int> channels{0};
    context_.appendSecondaryAudio = [&](platform::AudioBuffer buffer) {
        channels = buffer.channels;
        ++buffers;
    };
    SecondaryAudioCaptureSession session(context_);
    session.start();
    ASSERT_TRUE(test::waitUntil([&] { return buffers >= 5; }, std::chrono::seconds(15)));
    session.stop();
    const int count = buffers;
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(buffers, count);
    EXPECT_EQ(channels, 2);
}

TEST_F(AudioInputs, PreviewMeasuresFromTheEleventhBufferAndKeepsRunningForTheSameDevice) {
    MicrophonePreview preview(mic_, context_.publishMicrophoneLevel);
    const CaptureDevice device{kMicName, "Sine"};
    preview.start(device);
    ASSERT_TRUE(test::waitUntil([&] { return levels().size() >= 8; }, std::chrono::seconds(15)));
    EXPECT_GT(preview.sampleCount(), 10);
    const auto count = preview.sampleCount();
    preview.start(device);  // the same device: the running preview stays
    EXPECT_TRUE(preview.isRunning());
    EXPECT_GE(preview.sampleCount(), count);
    preview.stop();
    const auto published = levels();
    EXPECT_NEAR(*std::max_element(published.begin(), published.end()), test::TestMicrophone::sineLevel, 0.02);
    EXPECT_EQ(published.back(), 0.0f) << "stopping publishes silence";
    EXPECT_FALSE(preview.isRunning());

    preview.start(CaptureDevice{"no_such_source", "Missing"});
    EXPECT_EQ(levels().back(), 0.0f);
    EXPECT_FALSE(preview.isRunning());
    preview.stop();
}

}  // namespace
}  // namespace vistrel

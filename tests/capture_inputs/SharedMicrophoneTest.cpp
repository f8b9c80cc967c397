// The microphone's level meter and the stream kept ready of the microphone on a sound server of
// the test's own: one record stream of the microphone serves both, a recording takes it over, and
// the server going away ends the meter's listening cleanly.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "InputTestSupport.h"
#include "PrivateSoundServer.h"
#include "TempDir.h"
#include "core/capture/CapturePlatform.h"
#include "core/capture/inputs/AudioInputSessions.h"
#include "core/platform/pulse/AudioRecording.h"
#include "core/support/SerialQueue.h"

namespace vistrel {
namespace {

// The test microphone's sine has −20 dB RMS: (−20 + 50) ÷ 47.
constexpr float kSineLevel = 30.0f / 47.0f;

class SharedMicrophone : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = std::make_unique<test::PrivateSoundServer>(test::PrivateSoundServer::Options{});
        if (server_->address().empty()) GTEST_SKIP() << "no sound server of the test's own: " << server_->error();
        server_->use();
        sine_ = std::make_unique<test::TestMicrophone>(folder_.path());
        ASSERT_TRUE(sine_->ready());
    }
    void TearDown() override {
        sine_.reset();
        server_.reset();
    }

    std::vector<std::string> streams() const {
        auto names = server_->recordStreamsOf(::getpid());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<float> levels() {
        std::lock_guard guard(mutex_);
        return levels_;
    }
    // Whether the standby's stream is ready and the meter has heard more than 20 buffers.
    static bool bothHear(platform::AudioStandby& standby, const MicrophonePreview& preview) {
        return test::waitUntil([&] { return standby.ready() && preview.sampleCount() > 20; },
                               std::chrono::seconds(15));
    }
    // Whether the meter hears `more` buffers after this call (it counts those it heard).
    bool meterHearsMore(MicrophonePreview& preview, std::int64_t more = 10) {
        const std::int64_t from = preview.sampleCount();
        return test::waitUntil([&] { return preview.sampleCount() >= from + more; }, std::chrono::seconds(15));
    }

    const CaptureDevice device_{test::TestMicrophone::sourceName, "Sine"};
    const platform::AudioRecordingOptions options_ = microphoneRecordingOptions(device_);
    test::TempDir folder_;
    std::unique_ptr<test::PrivateSoundServer> server_;
    std::unique_ptr<test::TestMicrophone> sine_;
    SerialQueue queue_{"com.orvane.vistrel.microphone"};
    std::mutex mutex_;
    std::vector<float> levels_;
    MicrophonePreview::Publish publish_ = [this](float level) {
        std::lock_guard guard(mutex_);
        levels_.push_back(level);
    };
};

// Whichever comes first, the meter and the standby of the microphone hold one stream; the meter
// reads the microphone's level from it; when the meter stops, the standby keeps the stream, and
// when the standby lets go as well, none is left.
TEST_F(SharedMicrophone, TheMeterAndTheStandbyHoldOneStreamOfTheMicrophoneWhicheverComesFirst) {
    for (const bool meterFirst : {true, false}) {
        SCOPED_TRACE(meterFirst ? "meter first" : "standby first");
        auto standby = platform::makeAudioStandby();
        MicrophonePreview preview(queue_, publish_);
        if (meterFirst) {
            ASSERT_TRUE(preview.start(device_));
            standby->keep({options_});
        } else {
            standby->keep({options_});
            ASSERT_TRUE(test::waitUntil([&] { return standby->ready(); }, std::chrono::seconds(15)));
            ASSERT_TRUE(preview.start(device_));
        }
        ASSERT_TRUE(bothHear(*standby, preview));
        EXPECT_EQ(streams(), std::vector<std::string>{"Microphone"});
        EXPECT_TRUE(meterHearsMore(preview));
        const auto published = levels();
        ASSERT_FALSE(published.empty());
        EXPECT_NEAR(*std::max_element(published.begin(), published.end()), kSineLevel, 0.02);

        preview.stop();
        EXPECT_EQ(streams(), std::vector<std::string>{"Microphone"});
        EXPECT_TRUE(standby->ready());
        standby->keep({});
        EXPECT_TRUE(test::waitUntil([&] { return streams().empty(); }, std::chrono::seconds(15)))
            << streams().size();
    }
}

// A recording of the microphone takes the shared stream over: the meter hears it while the
// recording runs, hears of its end at the stop, and listens again by itself, with the standby,
// to one stream again.
TEST_F(SharedMicrophone, ARecordingTakesTheStreamOverAndTheMeterComesBackAfterIt) {
    auto standby = platform::makeAudioStandby();
    MicrophonePreview preview(queue_, publish_);
    standby->keep({options_});
    ASSERT_TRUE(preview.start(device_));
    ASSERT_TRUE(bothHear(*standby, preview));

    std::mutex mutex;
    std::size_t recorded = 0;
    auto recording = platform::makeAudioRecording(
        options_,
        [&](platform::AudioBuffer) {
            std::lock_guard guard(mutex);
            ++recorded;
        },
        [](const std::string&) {});
    recording->start();
    ASSERT_TRUE(test::waitUntil(
        [&] {
            std::lock_guard guard(mutex);
            return recorded > 20;
        },
        std::chrono::seconds(15)));
    EXPECT_EQ(streams(), std::vector<std::string>{"Microphone"});
    EXPECT_TRUE(meterHearsMore(preview));

    recording->stop();
    recording.reset();
    standby->keep({options_});  // as the engine does after a stop
    EXPECT_FALSE(preview.isRunning()) << "the meter heard of the end";
    EXPECT_TRUE(test::waitUntil([&] { return preview.isRunning() && standby->ready(); }, std::chrono::seconds(15)));
    EXPECT_TRUE(meterHearsMore(preview));
    EXPECT_TRUE(test::waitUntil([&] { return streams() == std::vector<std::string>{"Microphone"}; },
                                std::chrono::seconds(15)))
        << streams().size();
}

// The server going away ends the shared stream: the meter hears of it (it stops running), and
// stopping it and the standby afterwards is clean.
TEST_F(SharedMicrophone, TheServerGoingAwayEndsTheMetersListening) {
    auto standby = platform::makeAudioStandby();
    MicrophonePreview preview(queue_, publish_);
    standby->keep({options_});
    ASSERT_TRUE(preview.start(device_));
    ASSERT_TRUE(bothHear(*standby, preview));

    sine_.reset();
    server_.reset();
    EXPECT_TRUE(test::waitUntil([&] { return !preview.isRunning(); }, std::chrono::seconds(15)));
    EXPECT_FALSE(standby->ready());
    preview.stop();
    standby.reset();
}

}  // namespace
}  // namespace vistrel

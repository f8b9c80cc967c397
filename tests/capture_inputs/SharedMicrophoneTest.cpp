// The microphone's level meter and the stream kept ready of the microphone on a sound server of
// the test's own: one record stream of the microphone serves both, a recording takes it over, and
// the server going away ends the meter's listening cleanly.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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
            preview.start(device_);
            ASSERT_TRUE(test::waitUntil([&] { return preview.isRunning(); }, std::chrono::seconds(15)));
            standby->keep({options_});
        } else {
            standby->keep({options_});
            ASSERT_TRUE(test::waitUntil([&] { return standby->ready(); }, std::chrono::seconds(15)));
            preview.start(device_);
        }
        ASSERT_TRUE(bothHear(*standby, preview));
        EXPECT_EQ(streams(), std::vector<std::string>{"Microphone"});
        EXPECT_TRUE(meterHearsMore(preview));
        const auto published = levels();
        ASSERT_FALSE(published.empty());
        EXPECT_NEAR(*std::max_element(published.begin(), published.end()), test::TestMicrophone::sineLevel,
                    0.02);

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
    preview.start(device_);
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
    preview.start(device_);
    ASSERT_TRUE(bothHear(*standby, preview));

    sine_.reset();
    server_.reset();
    EXPECT_TRUE(test::waitUntil([&] { return !preview.isRunning(); }, std::chrono::seconds(15)));
    EXPECT_FALSE(standby->ready());
    preview.stop();
    standby.reset();
}

// A sound server that takes every connection and never answers (a hung server, or one stopped
// while its socket still takes connections), at a socket of its own that PULSE_SERVER names for
// the life of the value.
class SilentSoundServer {
public:
    explicit SilentSoundServer(const std::filesystem::path& folder) {
        const std::string path = (folder / "silent-server").string();
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 8) != 0)
            return;
        if (const char* before = std::getenv("PULSE_SERVER")) before_ = before;
        setenv("PULSE_SERVER", ("unix:" + path).c_str(), 1);
        accepting_ = std::thread([this] {
            for (;;) {
                const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0) return;
                std::lock_guard guard(mutex_);
                clients_.push_back(client);
                connected_.notify_all();
            }
        });
    }
    ~SilentSoundServer() {
        if (before_) setenv("PULSE_SERVER", before_->c_str(), 1);
        ::shutdown(listener_, SHUT_RDWR);
        if (accepting_.joinable()) accepting_.join();
        ::close(listener_);
        for (const int client : clients_) ::close(client);
    }
    bool listening() const { return accepting_.joinable(); }
    std::size_t connections() {
        std::lock_guard guard(mutex_);
        return clients_.size();
    }
    // Waits until the server has taken `count` connections in all; false after 15 s.
    bool waitForConnections(std::size_t count) {
        std::unique_lock lock(mutex_);
        return connected_.wait_for(lock, std::chrono::seconds(15), [&] { return clients_.size() >= count; });
    }

private:
    int listener_ = -1;
    std::optional<std::string> before_;
    std::thread accepting_;
    std::mutex mutex_;
    std::condition_variable connected_;
    std::vector<int> clients_;
};

// Letting go of the microphone's level meter, and of the standby keeping its stream ready (the
// bar closing, the application quitting), while either is connecting to a server that does not
// answer ends that attempt at once: neither waits the server's answer limit out.
TEST(SilentSoundServerTest, ConnectionsUnderWayEndAtOnceWhenTheMeterOrTheStandbyLetsGo) {
    const CaptureDevice device{"Built-in_Microphone", "Built-in Microphone"};
    const platform::AudioRecordingOptions options = microphoneRecordingOptions(device);
    // Far less than the limit the attempt would otherwise wait out, whatever the machine's load.
    constexpr auto kAtOnce = platform::kSoundServerAnswerLimit - std::chrono::milliseconds(250);
    using Clock = std::chrono::steady_clock;
    struct Case {
        const char* name;
        // Starts what connects; returns how many connections the server has taken in all once it
        // connects in the background.
        std::function<std::size_t(SilentSoundServer&)> start;
        std::function<void()> letGo;
    };
    SerialQueue queue("com.orvane.vistrel.microphone");
    std::unique_ptr<platform::AudioStandby> standby;
    std::unique_ptr<MicrophonePreview> preview;
    const Case cases[] = {
        {"the standby",
         [&](SilentSoundServer&) {
             standby = platform::makeAudioStandby();
             standby->keep({options});
             return std::size_t{1};
         },
         [&] { standby.reset(); }},
        {"the level meter",
         [&](SilentSoundServer&) {
             preview = std::make_unique<MicrophonePreview>(queue, [](float) {});
             preview->start(device);  // connects in the background
             return std::size_t{1};
         },
         [&] { preview->stop(); }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        test::TempDir folder;
        SilentSoundServer server(folder.path());
        ASSERT_TRUE(server.listening());
        const std::size_t connections = each.start(server);
        ASSERT_TRUE(server.waitForConnections(connections));
        const Clock::time_point asked = Clock::now();
        each.letGo();
        EXPECT_LT(Clock::now() - asked, kAtOnce);
    }
}

}  // namespace
}  // namespace vistrel

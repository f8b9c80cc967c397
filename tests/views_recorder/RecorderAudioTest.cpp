// The recorder bar's audio on a sound server of the test's own: what the bar keeps connected while
// it shows, what it lets go of when it closes, and a server that stops answering (SIGSTOP).

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <QSettings>

#include "PrivateSoundServer.h"
#include "RecorderTestSupport.h"
#include "core/capture/inputs/InputComponents.h"
#include "views/recorder/RecorderView.h"

namespace vistrel::views {
namespace {

namespace Key = RecorderSettingsKey;

// The made-up displays, and the sound server's own inputs.
class SoundServerInputs : public test::MadeUpPlatform {
public:
    using MadeUpPlatform::MadeUpPlatform;
    std::vector<CaptureDevice> audioInputDevices() override {
        return makeLinuxCapturePlatform()->audioInputDevices();
    }
};

class RecorderAudioTest : public test::RecorderFixture {
protected:
    void SetUp() override {
        if (server.address().empty()) GTEST_SKIP() << "no sound server of the test's own: " << server.error();
        server.use();
        // The microphone: a source remapped from the null sink's monitor, named as a built-in one.
        ASSERT_NE(server.pactl("load-module module-remap-source master=" + server.sink() +
                               ".monitor source_name=private_mic "
                               "source_properties=device.description=Built-in_Microphone"),
                  "");
        audio.setComponents(makeInputComponents());
    }

    // The names of the record streams this process holds, sorted.
    std::vector<std::string> streams() const {
        auto names = server.recordStreamsOf(::getpid());
        std::sort(names.begin(), names.end());
        return names;
    }

    RecorderServices services() {
        RecorderServices s;
        s.engine = &audio;
        s.webcamPreview = &preview;
        s.print = [this](const std::string& line) {
            if (line.rfind("🔄 Restored devices", 0) == 0) ++appearances;
        };
        return s;
    }

    void choose(bool systemAudio, bool microphoneOn) {
        QSettings().setValue(Key::captureSystemAudio, systemAudio);
        QSettings().setValue(Key::captureMicrophone, microphoneOn);
        QSettings().setValue(Key::selectedMicrophoneID, QString::fromStdString(microphone.uniqueID));
    }

    static std::string joined(const std::vector<std::string>& names) {
        std::string text;
        for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
        return "[" + text + "]";
    }

    test::PrivateSoundServer server{{}};
    const CaptureDevice microphone{"private_mic", "Built-in_Microphone"};
    CaptureEngine audio{std::make_unique<SoundServerInputs>(state)};
    int appearances = 0;
};

// While the bar shows it keeps connected exactly the sources a recording would take, one stream
// each (the microphone's level meter hears the microphone's); when it closes, as the window
// manager closes it, it lets go of all of them, and a source switched off is never connected.
TEST_F(RecorderAudioTest, TheBarKeepsOnlyTheChosenAudioConnectedAndLetsGoOfAllOfItWhenItCloses) {
    struct Case {
        bool systemAudio;
        bool microphone;
        std::vector<std::string> streams;  // sorted
    };
    for (const Case& c : {Case{false, false, {}},
                          Case{true, false, {"System Audio"}},
                          Case{false, true, {"Microphone"}},
                          Case{true, true, {"Microphone", "System Audio"}}}) {
        SCOPED_TRACE(testing::Message() << "system audio " << c.systemAudio << ", microphone " << c.microphone);
        choose(c.systemAudio, c.microphone);
        const int before = appearances;
        auto view = std::make_unique<RecorderView>(services());
        view->show();
        ASSERT_TRUE(test::waitUntil(
            [&] { return appearances > before && audio.audioSourcesReady() && streams() == c.streams; }, 30000))
            << joined(streams()) << " appeared " << (appearances > before) << " ready " << audio.audioSourcesReady();

        view->close();
        EXPECT_TRUE(test::waitUntil([&] { return streams().empty(); }, 30000)) << joined(streams());
        // Nothing is asked for any more: the standby has nothing left to connect.
        EXPECT_TRUE(test::waitUntil([&] { return audio.audioSourcesReady(); }));
        EXPECT_EQ(streams(), std::vector<std::string>{});
        EXPECT_EQ(audio.microphoneAudioLevel(), 0.0f);
    }
}

// A sound server that is stopped (SIGSTOP) while the bar shows answers nothing: every call the bar
// makes still returns (the bar closes and appears again, lists the devices, switches system audio
// and chooses microphones), the audio shows as unavailable (no microphone listed, the meter at 0),
// and once the server runs again the audio the bar keeps comes back by itself.
TEST_F(RecorderAudioTest, AStoppedSoundServerFreezesNoCallOfTheBarAndTheAudioComesBackWhenItRuns) {
    choose(true, true);
    RecorderModel model(services());
    model.appear();
    const std::vector<std::string> kept = {"Microphone", "System Audio"};
    ASSERT_TRUE(test::waitUntil([&] { return audio.audioSourcesReady() && streams() == kept; }, 30000))
        << joined(streams());

    server.pause();
    // The server runs again after a minute at the latest, so that a call that waits for it cannot
    // hang the test; that it had to is the failure.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::atomic<bool> resumedByWatchdog{false};
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!finished.wait_for(lock, std::chrono::seconds(60), [&] { return done; })) {
            resumedByWatchdog = true;
            server.resume();
        }
    });
    model.disappear();
    model.appear();
    model.microphoneIndicatorClicked();
    model.setCaptureSystemAudio(false);
    model.setCaptureSystemAudio(true);
    model.chooseMicrophone(std::nullopt);
    model.chooseMicrophone(microphone);
    model.audioIndicatorClicked();
    const bool unavailable = audio.availableMicrophones().empty() && audio.availableAudioInputs().empty() &&
                             audio.microphoneAudioLevel() == 0.0f;
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_all();
    watchdog.join();
    EXPECT_FALSE(resumedByWatchdog) << "a call of the bar waited for the stopped server";
    EXPECT_TRUE(unavailable);

    server.resume();
    EXPECT_TRUE(test::waitUntil([&] { return audio.audioSourcesReady() && streams() == kept; }, 30000))
        << joined(streams());
    model.microphoneIndicatorClicked();  // lists the devices again, off the main thread
    ASSERT_TRUE(test::waitUntil([&] { return audio.availableMicrophones().size() == 1; }, 30000));
    EXPECT_EQ(audio.availableMicrophones()[0].uniqueID, microphone.uniqueID);
    model.disappear();
    EXPECT_TRUE(test::waitUntil([&] { return streams().empty(); }, 30000)) << joined(streams());
}

}  // namespace
}  // namespace vistrel::views

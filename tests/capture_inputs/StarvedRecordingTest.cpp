// A recording whose threads get only a small part of the processor (one core, shared with busy
// processes), so that its writer falls far behind its sources: the sound the sources delivered is
// in the movie all the same, at its time, and the movie has no silence where they played.

#include <gtest/gtest.h>

#include <QSettings>

#include <cmath>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

#include "InputTestSupport.h"
#include "PrivateSoundServer.h"
#include "StarvedCore.h"
#include "TempDir.h"
#include "core/capture/CaptureEngine.h"
#include "core/capture/inputs/InputComponents.h"
#include "core/support/Log.h"
#include "media/TestMedia.h"

namespace vistrel {
namespace {

using namespace std::chrono_literals;

constexpr int kRate = 48000;

// Stretches of silence in mono samples at kRate, as `silencedetect=n=-50dB:d=0.05` finds them:
// every run of samples below −50 dB of full scale that lasts 50 ms or more, as (start, length) in
// seconds.
std::vector<std::pair<double, double>> silences(const std::vector<float>& samples) {
    const float threshold = static_cast<float>(std::pow(10.0, -50.0 / 20));
    std::vector<std::pair<double, double>> found;
    std::size_t run = 0;
    for (std::size_t i = 0; i <= samples.size(); ++i) {
        if (i < samples.size() && std::abs(samples[i]) < threshold) {
            ++run;
            continue;
        }
        if (run >= kRate / 20)
            found.emplace_back(static_cast<double>(i - run) / kRate, static_cast<double>(run) / kRate);
        run = 0;
    }
    return found;
}

TEST(StarvedRecording, KeepsTheSoundOfBothSourcesWithoutSilenceTheyDidNotHave) {
    if (!test::useTestDisplay()) GTEST_SKIP() << "no X server";
    // Tones that never stop, made in the sound server (which is not starved): the system sound on
    // the default sink, the microphone on a second sink, whose monitor is recorded as one.
    test::PrivateSoundServer server({.sink = "starved_system"});
    if (server.address().empty()) GTEST_SKIP() << "no sound server of the test's own: " << server.error();
    server.use();
    ASSERT_NE(server.pactl("load-module module-null-sink sink_name=starved_mic"), "");
    ASSERT_NE(server.pactl("load-module module-sine sink=" + server.sink() + " frequency=440"), "");
    ASSERT_NE(server.pactl("load-module module-sine sink=starved_mic frequency=660"), "");
    ASSERT_TRUE(server.waitForSound(server.sink() + ".monitor"));
    ASSERT_TRUE(server.waitForSound("starved_mic.monitor"));
    test::TempDir recordings;
    QSettings().setValue(kSaveLocationKey, QString::fromStdString(recordings.path().string()));
    std::mutex logMutex;
    std::string log;
    const log::Sink previousSink = log::setSink([&](const log::Entry& entry) {
        std::lock_guard lock(logMutex);
        log += entry.message + "\n";
    });

    std::optional<std::filesystem::path> movie;
    {
        // The engine's threads, made from here on, share one core with three busy processes.
        test::StarvedCore starved(3);
        ASSERT_GE(starved.core(), 0);
        CaptureEngine engine(makeLinuxCapturePlatform(), makeInputComponents());
        engine.requestPermission();
        ASSERT_TRUE(engine.hasPermission());
        CaptureConfiguration& c = engine.configuration();
        c.frameRate = 30;
        c.captureSystemAudio = true;
        c.captureMicrophone = true;
        c.selectedMicrophone = CaptureDevice{"starved_mic.monitor", "Test Microphone"};
        c.captureCursor = false;
        engine.prepareAudioSources(c);
        ASSERT_TRUE(test::waitUntil([&] { return engine.audioSourcesReady(); }, 30s));

        // A screen that changes all the time, so that the writer has a picture to write at every tick.
        test::ColorWindow changing(0, 0, 960, 540, 0x406080);
        bool started = false;
        std::exception_ptr error;
        engine.startCapture(std::nullopt, std::nullopt, {}, Rect{{0, 0}, {960, 540}},
                            [&](std::exception_ptr e) {
                                error = e;
                                started = true;
                            });
        ASSERT_TRUE(test::waitUntil([&] { return started; }, 30s));
        ASSERT_EQ(error, nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return engine.statistics().framesWritten > 0; }, 30s));
        const auto until = std::chrono::steady_clock::now() + 3s;
        while (std::chrono::steady_clock::now() < until) {
            changing.repaint();
            test::runFor(20ms);
        }
        bool stopped = false;
        engine.stopCapture([&] { stopped = true; });
        ASSERT_TRUE(test::waitUntil([&] { return stopped; }, 120s));
        movie = engine.outputURL();
    }
    log::setSink(previousSink);
    QSettings().remove(kSaveLocationKey);
    ASSERT_TRUE(movie);

    const test::media::FileFacts facts = test::media::probe(*movie);
    ASSERT_EQ(facts.count("audio"), 2);
    for (int track = 0; track < 2; ++track) {
        const std::vector<float> samples = test::media::readAudio(*movie, track, kRate, 1);
        EXPECT_GT(samples.size(), static_cast<std::size_t>(2 * kRate)) << "track " << track;
        std::ostringstream found;
        for (const auto& [start, length] : silences(samples))
            found << " " << length << " s at " << start << " s;";
        EXPECT_TRUE(found.str().empty())
            << "track " << track << " (of " << facts.duration << " s) is silent for" << found.str() << "\n"
            << log;
    }
}

}  // namespace
}  // namespace vistrel

#include <gtest/gtest.h>

#include <QSettings>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "FileSizeLimit.h"
#include "InputTestSupport.h"
#include "TempDir.h"
#include "core/capture/CaptureEngine.h"
#include "core/capture/inputs/InputComponents.h"
#include "core/capture/inputs/KeyboardShortcutTracker.h"
#include "core/editor/CursorMetadata.h"
#include "core/recording/TrackJournal.h"
#include "core/services/NotificationCenter.h"
#include "core/support/Log.h"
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

    std::unique_ptr<CaptureEngine> makeEngine(bool webcam, int cameraWidth = 160, int cameraHeight = 120) {
        InputComponentOptions options;
        options.makeCamera = [cameraWidth, cameraHeight](const std::optional<CaptureDevice>&) {
            return platform::makeGeneratedCameraSource(cameraWidth, cameraHeight, 30);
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
    // From its first sound on, the microphone's track has no hole: nothing the source delivered
    // was dropped or replaced by silence (a 440 Hz sine is near zero for a few samples only).
    const auto first = std::find_if(audio.begin(), audio.end(), [](float v) { return std::abs(v) > 0.05f; });
    ASSERT_NE(first, audio.end());
    std::size_t quiet = 0, longestQuiet = 0;
    for (auto it = first; it < audio.end() - 2 * 960; it += 2) {  // the left channel, up to the last 20 ms
        quiet = std::abs(*it) < 0.003f ? quiet + 1 : 0;
        longestQuiet = std::max(longestQuiet, quiet);
    }
    EXPECT_LT(longestQuiet, 240u) << "a silent hole of 5 ms or more";
    // The screen stood still for the last 1.5 s: its last picture lasts until the stop, with the sound.
    const auto* video = facts.firstOf("video");
    const auto* sound = facts.firstOf("audio");
    ASSERT_TRUE(video && sound);
    const double videoEnd = *std::max_element(video->packetSeconds.begin(), video->packetSeconds.end()) + 0.1;
    const double soundEnd =
        *std::max_element(sound->packetSeconds.begin(), sound->packetSeconds.end()) + 1024.0 / 48000;
    EXPECT_NEAR(videoEnd, soundEnd, 0.1) << "both tracks end together, within a frame";
    const auto shortcuts = KeyboardEventMetadata::read(movie.parent_path() / "keyboard_events.json");
    ASSERT_EQ(shortcuts.events.size(), 1u);
    EXPECT_EQ(shortcuts.events[0].combo, "Ctrl+Alt+Super+K");
    EXPECT_TRUE(std::filesystem::exists(movie.parent_path() / "cursor.json"));
    EXPECT_TRUE(test::waitUntil(
        [&] { return !std::filesystem::exists(movie.parent_path() / "tracks.journal"); }, 30s))
        << "removed by the stop, once the basic timeline is written";
}

// The root mean square of `channels`-interleaved samples between two times (seconds).
double rmsBetween(const std::vector<float>& samples, int channels, double from, double to) {
    const auto first = static_cast<std::size_t>(from * 48000) * channels;
    const auto last = std::min(samples.size(), static_cast<std::size_t>(to * 48000) * channels);
    double sum = 0;
    for (std::size_t i = first; i < last; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return last > first ? std::sqrt(sum / static_cast<double>(last - first)) : 0;
}

// A recording holds what happens from its start on: a click and a shortcut made as soon as the
// start call returns are in its tracks, and every audio track (system audio, the second input,
// the microphone, in the screen movie or the webcam movie) has its sound from the movie's first
// moment, the sources having been kept ready as the recorder window keeps them.
TEST_F(InputsInRecording, EverythingFromTheStartCallOnIsRecorded) {
    // The test microphone's tone plays into the default sink too: that is system audio.
    QProcess systemSound;
    systemSound.start("paplay",
                      {"--device=" + qEnvironmentVariable("VISTREL_TEST_PULSE_SINK", "vistrel_null"),
                       QString::fromStdString((scratch_.path() / "microphone-tone.wav").string())});
    ASSERT_TRUE(systemSound.waitForStarted());
    const CaptureDevice testSource{test::TestMicrophone::sourceName, "Test Microphone"};
    for (const bool webcam : {false, true}) {
        SCOPED_TRACE(webcam ? "with the webcam" : "without the webcam");
        auto engine = makeEngine(webcam);
        auto& c = engine->configuration();
        c.captureSystemAudio = true;
        c.captureSecondaryAudio = true;
        c.selectedSecondaryAudioInput = testSource;
        c.captureCursor = true;
        engine->prepareAudioSources(c);
        ASSERT_TRUE(test::waitUntil([&] { return engine->audioSourcesReady(); }, 15s));

        test::ColorWindow changing(100, 100, 200, 120, 0x306030);
        test::run("xdotool mousemove 1777 999");
        bool started = false;
        std::exception_ptr error;
        engine->startCapture(std::nullopt, std::nullopt, {}, Rect{{80, 80}, {320, 180}},
                             [&](std::exception_ptr e) {
                                 error = e;
                                 started = true;
                             });
        EXPECT_TRUE(engine->isRecording()) << "the recording runs when the start call returns";
        test::run("xdotool click 1 key ctrl+alt+super+j");
        ASSERT_TRUE(test::waitUntil([&] { return started; }, 15s));
        ASSERT_EQ(error, nullptr);
        test::run("xdotool mousemove 1700 900");
        for (int i = 0; i < 8; ++i) {
            changing.repaint();
            test::runFor(100ms);
        }
        bool stopped = false;
        engine->stopCapture([&] { stopped = true; });
        ASSERT_TRUE(test::waitUntil([&] { return stopped; }, 30s));

        const auto movie = *engine->outputURL();
        const auto folder = movie.parent_path();
        const auto cursor = CursorMetadata::read(folder / "cursor.json");
        EXPECT_TRUE(std::any_of(cursor.frames.begin(), cursor.frames.end(), [](const auto& frame) {
            return frame.isClicking && frame.position.x == 1777 && frame.position.y == 1080 - 999;
        })) << "the click made right after the start";
        const auto shortcutsFile = folder / "keyboard_events.json";
        EXPECT_TRUE(std::filesystem::exists(shortcutsFile)) << "the shortcut made right after the start";
        if (std::filesystem::exists(shortcutsFile)) {
            const auto shortcuts = KeyboardEventMetadata::read(shortcutsFile);
            ASSERT_EQ(shortcuts.events.size(), 1u);
            EXPECT_EQ(shortcuts.events[0].combo, "Ctrl+Alt+Super+J");
        }

        // Each audio track sounds (the −20 dB sine) from the movie's start: its first 20 ms
        // aside, where the encoder starts up.
        struct Track {
            std::filesystem::path file;
            int index;
            int channels;
            const char* name;
        };
        std::vector<Track> tracks = {{movie, 0, 2, "system audio"}, {movie, 1, 2, "second input"}};
        if (webcam)
            tracks.push_back({*engine->webcamOutputURL(), 0, 1, "webcam movie's microphone"});
        else
            tracks.push_back({movie, 2, 2, "microphone"});
        for (const Track& track : tracks) {
            const auto audio = test::media::readAudio(track.file, track.index, 48000, track.channels);
            EXPECT_GT(rmsBetween(audio, track.channels, 0.02, 0.12), 0.05) << track.name;
            EXPECT_GT(rmsBetween(audio, track.channels, 0.12, 0.5), 0.05) << track.name;
        }
    }
    systemSound.kill();
    systemSound.waitForFinished();
}

// The level meter listens to the microphone outside recordings: a recording takes the
// microphone over, and gives it back to the meter when it ends.
TEST_F(InputsInRecording, TheLevelMeterListensAgainAfterARecording) {
    auto engine = makeEngine(false);
    const CaptureDevice microphone{test::TestMicrophone::sourceName, "Test Microphone"};
    engine->startMicrophonePreview(microphone);
    ASSERT_TRUE(test::waitUntil([&] { return engine->microphoneAudioLevel() > 0.4f; }, 15s));
    record(*engine, [] { test::runFor(500ms); });
    ASSERT_FALSE(engine->isRecording());
    EXPECT_TRUE(test::waitUntil([&] { return engine->microphoneAudioLevel() > 0.4f; }, 15s))
        << "the meter shows the microphone again";
    engine->stopMicrophonePreview();
    EXPECT_EQ(engine->microphoneAudioLevel(), 0.0f);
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

// The disk fills up under the webcam movie, the file of this recording that grows fastest: the
// recording stops itself at once and says which movie failed and why, as it does for the screen
// movie, and the screen movie and the tracks keep what was recorded.
TEST_F(InputsInRecording, AWebcamMovieThatCannotBeWrittenStopsTheRecordingAndSaysWhy) {
    std::mutex linesMutex;
    std::vector<std::string> lines;
    const log::Sink previousSink = log::setSink([&](const log::Entry& entry) {
        std::lock_guard lock(linesMutex);
        lines.push_back(entry.message);
    });
    auto logged = [&](const std::string& text) {
        std::lock_guard lock(linesMutex);
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };

    auto engine = makeEngine(true, 640, 480);
    QObject context;
    bool completed = false;
    NotificationCenter::defaultCenter().addObserver(NotificationName::recordingCompleted, &context,
                                                    [&](const QVariantMap&) { completed = true; });
    // Room for the webcam movie's first fragments (one that does not fit is cut off again).
    test::FileSizeLimit limit(256 * 1024);
    std::vector<bool> recordingWhenTheErrorCame;
    QObject::connect(engine.get(), &CaptureEngine::lastErrorChanged, &context, [&] {
        recordingWhenTheErrorCame.push_back(engine->isRecording());
        limit.lift();  // the stop that follows writes the tracks and the screen movie's end
    });
    test::ColorWindow still(100, 100, 200, 120, 0x306030);
    bool started = false;
    engine->startCapture(std::nullopt, std::nullopt, {}, Rect{{80, 80}, {320, 180}},
                         [&](std::exception_ptr e) { started = !e; });
    ASSERT_TRUE(test::waitUntil([&] { return started; }, 15s));
    const std::filesystem::path folder = *engine->recordingFolderURL();
    const bool stoppedItself = test::waitUntil([&] { return !engine->isRecording(); }, 30s);
    limit.lift();
    EXPECT_TRUE(stoppedItself) << "the recording stopped by itself";
    EXPECT_TRUE(test::waitUntil([&] { return completed; }, 30s));
    log::setSink(previousSink);

    ASSERT_TRUE(engine->lastError());
    EXPECT_EQ(engine->lastError()->code(), CaptureError::Code::streamFailed);
    EXPECT_EQ(std::string(engine->lastError()->what()), "The recording could not be written to \u201C" +
                                                            (folder / "webcam_with_mic.mov").string() +
                                                            "\u201D: File too large.");
    ASSERT_FALSE(recordingWhenTheErrorCame.empty());
    EXPECT_TRUE(recordingWhenTheErrorCame.front()) << "the error is told before the stop, not after it";
    EXPECT_EQ(recordingWhenTheErrorCame.size(), 1u) << "one failure, told once";
    EXPECT_TRUE(logged("⚠️ Webcam writer not in writing state, status: 3, error: "));

    // What was recorded is kept: both movies up to the failure, the cursor track.
    const auto screen = test::media::probe(folder / "screen.mov");
    ASSERT_TRUE(screen.firstOf("video"));
    EXPECT_FALSE(screen.firstOf("video")->packetSeconds.empty());
    const auto webcam = test::media::probe(folder / "webcam_with_mic.mov");
    ASSERT_TRUE(webcam.firstOf("video"));
    EXPECT_FALSE(webcam.firstOf("video")->packetSeconds.empty());
    EXPECT_TRUE(std::filesystem::exists(folder / "cursor.json"));
    EXPECT_TRUE(test::waitUntil(
        [&] { return !std::filesystem::exists(folder / recording::kTrackJournalFileName); }, 30s));
}

}  // namespace
}  // namespace vistrel

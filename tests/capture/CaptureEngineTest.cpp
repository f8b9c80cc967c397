// Recordings on the real X server and sound server that scripts/test starts.

#include "core/capture/CaptureEngine.h"

#include <QCoreApplication>
#include <QSettings>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <regex>
#include <thread>

#include "DecodedMovie.h"
#include "FileSizeLimit.h"
#include "FuseFolders.h"
#include "MemoryReleaseWatch.h"
#include "MovieBoxes.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "TestScreen.h"
#include "core/recording/TrackJournal.h"
#include "core/services/NotificationCenter.h"
#include "core/support/AtomicFile.h"
#include "core/support/Json.h"
#include "core/support/Log.h"

namespace vistrel {
namespace {

using namespace std::chrono_literals;

// The suite's other tests put their windows near the top left and the centre; these stay clear.
constexpr int kX = 1300;
constexpr int kY = 700;

constexpr test::Rgb kGreen{40, 200, 40};
constexpr test::Rgb kRed{220, 40, 40};
constexpr test::Rgb kBlue{40, 40, 220};
constexpr test::Rgb kYellow{230, 220, 40};

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The longest stretch without a frame (a pause): its start time and length in seconds.
std::pair<double, double> longestFrameGap(const test::DecodedMovie& movie) {
    double longest = 0, start = 0;
    for (std::size_t i = 1; i < movie.frames.size(); ++i) {
        const double gap = movie.frames[i].time - movie.frames[i - 1].time;
        if (gap > longest) {
            longest = gap;
            start = movie.frames[i - 1].time;
        }
    }
    return {start, longest};
}

class CaptureEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::xDisplay() || !test::pulseServer())
            GTEST_SKIP() << "needs the X and sound servers of scripts/test";
        QSettings().setValue(kSaveLocationKey, QString::fromStdString(recordings.path().string()));
        previousSink = log::setSink([this](const log::Entry& entry) {
            std::lock_guard lock(logMutex);
            logLines.push_back(entry.category + ": " + entry.message);
        });
    }
    void TearDown() override {
        QSettings().remove(kSaveLocationKey);
        if (previousSink) log::setSink(previousSink);
    }

    bool logged(const std::string& text) {
        std::lock_guard lock(logMutex);
        for (const auto& line : logLines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    // Starts and waits; returns the error the start reported (null on success).
    std::exception_ptr start(CaptureEngine& engine, std::optional<CaptureDisplay> display,
                             std::optional<CaptureWindow> window, std::optional<Rect> crop) {
        bool finished = false;
        std::exception_ptr error;
        engine.startCapture(display, window, {}, crop, [&](std::exception_ptr e) {
            error = e;
            finished = true;
        });
        EXPECT_TRUE(test::waitUntil([&] { return finished; }, 15s));
        return error;
    }

    void stop(CaptureEngine& engine) {
        bool finished = false;
        engine.stopCapture([&] { finished = true; });
        EXPECT_TRUE(test::waitUntil([&] { return finished; }, 30s));
    }

    test::TempDir recordings;
    test::TempDir scratch;
    log::Sink previousSink;
    std::mutex logMutex;
    std::vector<std::string> logLines;
};

// An area recording of painted windows with a tone playing: the folder, the movie's tracks,
// sizes and level, the pause gap, the excluded window, the recording information and the
// basic FCPXML.
TEST_F(CaptureEngineTest, RecordsAnAreaWithSystemAudioIntoARecordingFolder) {
    test::TestWindow normal(kX + 100, kY + 100, 200, 120, kGreen.r, kGreen.g, kGreen.b);
    test::TestWindow excluded(kX + 150, kY + 120, 100, 60, kRed.r, kRed.g, kRed.b,
                              /*excludedFromCapture=*/true);
    test::TestWindow changing(kX + 300, kY + 200, 60, 40, kBlue.r, kBlue.g, kBlue.b);
    test::TonePlayer tone(scratch.path(), 8.0, 0.5);

    QVariantMap completed;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(NotificationName::recordingCompleted, &context,
                                                    [&](const QVariantMap& info) { completed = info; });

    CaptureEngine engine;
    engine.requestPermission();
    ASSERT_TRUE(engine.hasPermission());
    ASSERT_FALSE(engine.availableDisplays().empty());
    engine.configuration().frameRate = 10;
    test::runFor(2500ms);  // the null sink leaves its two-second idle blocks

    ASSERT_EQ(start(engine, std::nullopt, std::nullopt, Rect{{kX + 80, kY + 80}, {320, 180}}), nullptr);
    ASSERT_TRUE(engine.isRecording());
    EXPECT_EQ(engine.configuration().width, 320);
    EXPECT_EQ(engine.configuration().height, 180);
    int tick = 0;
    auto animate = [&] {  // a new colour every 150 ms, out of step with the 100 ms frames
        const auto& c = ((++tick / 3) % 2) ? kYellow : kBlue;
        changing.fill(c.r, c.g, c.b);
    };
    test::runFor(1200ms, animate);
    engine.pauseCapture();
    EXPECT_TRUE(engine.isPaused());
    test::runFor(1200ms, animate);
    engine.resumeCapture();
    test::runFor(1000ms, animate);
    stop(engine);
    EXPECT_FALSE(engine.isRecording());
    EXPECT_FALSE(engine.isPaused());
    EXPECT_FALSE(engine.isStopping());

    ASSERT_TRUE(engine.outputURL());
    const auto folder = engine.outputURL()->parent_path();
    EXPECT_EQ(folder.parent_path(), recordings.path());
    EXPECT_TRUE(std::regex_search(folder.filename().string(),
                                  std::regex(R"(^Recording_\d{4}-\d\d-\d\dT\d\d-\d\d-\d\dZ)")));
    EXPECT_EQ(completed.value("url").toUrl().toLocalFile().toStdString(), engine.outputURL()->string());
    EXPECT_TRUE(completed.contains("webcamURL"));
    EXPECT_TRUE(completed.value("webcamURL").isNull());

    const auto movie = test::decodeMovie(*engine.outputURL());
    EXPECT_EQ(movie.videoCodec, "hevc");
    EXPECT_EQ(movie.videoTag, "hvc1");
    EXPECT_EQ(movie.width, 320);
    EXPECT_EQ(movie.height, 180);
    ASSERT_GE(movie.frames.size(), 10u);
    // The pause: one gap of about its length, with no frame inside.
    const auto [gapStart, longestGap] = longestFrameGap(movie);
    EXPECT_GT(longestGap, 0.9);
    EXPECT_LT(longestGap, 1.6);
    EXPECT_NEAR(movie.duration, 3.4, 0.6);
    // The excluded window is absent; the window under it and the changing one are present.
    bool sawYellow = false;
    for (const auto& frame : movie.frames) {
        EXPECT_FALSE(frame.contains(kRed, 40)) << "at " << frame.time;
        sawYellow = sawYellow || frame.contains(kYellow);
    }
    EXPECT_TRUE(movie.frames.front().contains(kGreen));
    EXPECT_TRUE(movie.frames.back().contains(kGreen));
    EXPECT_TRUE(sawYellow);
    // Under the excluded window lies the normal one: (200, 150) from the corner of the windows.
    const auto under = movie.frames.back().at(200 - 80, 150 - 80);
    EXPECT_NEAR(under.g, kGreen.g, 30);

    ASSERT_EQ(movie.audio.size(), 1u);
    const auto& audio = movie.audio[0];
    EXPECT_EQ(audio.codec, "aac");
    EXPECT_EQ(audio.sampleRate, 48000);
    EXPECT_EQ(audio.channels, 2);
    const double toneRms = 0.5 / std::sqrt(2.0);
    EXPECT_NEAR(audio.rms(0.2, gapStart - 0.1), toneRms, 0.08);
    EXPECT_LT(audio.rms(gapStart + 0.3, gapStart + longestGap - 0.3), 0.02);  // silent while paused
    EXPECT_NEAR(audio.rms(gapStart + longestGap + 0.2, movie.duration - 0.2), toneRms, 0.08);

    // The area in global points with the origin at the bottom left of the 1920 × 1080 display.
    const auto info = decodeRecordingInfo(readText(folder / "recording_info.json"));
    EXPECT_EQ(info.displayWidth, 1920);
    EXPECT_EQ(info.displayHeight, 1080);
    ASSERT_TRUE(info.cropRect);
    EXPECT_EQ(*info.cropRect, (Rect{{kX + 80, 1080 - (kY + 80) - 180}, {320, 180}}));
    EXPECT_EQ(info.screenBounds, *info.cropRect);
    EXPECT_EQ(info.frameRate, engine.configuration().frameRate);

    const auto fcpxml = folder / (folder.filename().string() + ".fcpxml");
    ASSERT_TRUE(test::waitUntil([&] { return std::filesystem::exists(fcpxml); }, 20s));
    const std::string document = readText(fcpxml);
    EXPECT_NE(document.find("<fcpxml version=\"1.11\">"), std::string::npos);
    const std::string validate = "xmllint --noout --dtdvalid '" + test::fcpxmlDtd("1.11").string() + "' '" +
                                 fcpxml.string() + "' 2>" + (scratch / "xmllint.txt").string();
    EXPECT_EQ(std::system(validate.c_str()), 0) << readText(scratch / "xmllint.txt");
    EXPECT_TRUE(logged("capture: ✅ Video writer created with system audio"));
    EXPECT_TRUE(logged("capture: ✅ Basic FCPXML saved: " + fcpxml.filename().string()));
}

// A window recording: the window sits at the top left of a display-sized picture.
TEST_F(CaptureEngineTest, RecordsOneWindowWithoutSystemAudio) {
    test::TestWindow target(kX + 100, kY + 100, 160, 100, kBlue.r, kBlue.g, kBlue.b);
    test::TestWindow other(kX + 300, kY + 100, 160, 100, kGreen.r, kGreen.g, kGreen.b);
    CaptureEngine engine;
    engine.requestPermission();
    engine.configuration().frameRate = 10;
    engine.configuration().captureSystemAudio = false;
    const auto it = std::find_if(engine.availableWindows().begin(), engine.availableWindows().end(),
                                 [&](const auto& w) { return w.windowID == target.id(); });
    ASSERT_NE(it, engine.availableWindows().end());
    EXPECT_EQ(it->frame, (platform::PixelRect{kX + 100, kY + 100, 160, 100}));
    ASSERT_EQ(start(engine, std::nullopt, *it, std::nullopt), nullptr);
    int tick = 0;
    test::runFor(800ms, [&] {
        const auto& c = ((++tick / 3) % 2) ? kYellow : kBlue;
        target.fill(c.r, c.g, c.b);
    });
    stop(engine);
    const auto movie = test::decodeMovie(*engine.outputURL());
    EXPECT_EQ(movie.width, 1920);
    EXPECT_EQ(movie.height, 1080);
    EXPECT_TRUE(movie.audio.empty());
    ASSERT_FALSE(movie.frames.empty());
    const auto& last = movie.frames.back();
    const auto corner = last.at(80, 50);
    EXPECT_TRUE(corner.b > 180 || corner.r > 180) << corner.r << "," << corner.g << "," << corner.b;
    EXPECT_FALSE(last.contains(kGreen));
    EXPECT_TRUE(logged("capture: ✅ Video writer created with no audio"));
    // Said in this platform's terms: the X screen capture, not another platform's stream class.
    EXPECT_TRUE(logged("capture: ✅ Screen capture started"));
    EXPECT_FALSE(logged("SCStream"));
    const auto info =
        decodeRecordingInfo(readText(engine.outputURL()->parent_path() / "recording_info.json"));
    EXPECT_EQ(info.screenBounds, (Rect{{kX + 100, 1080 - (kY + 100) - 1080}, {1920, 1080}}));
    EXPECT_FALSE(info.cropRect);
}

// A platform whose screen stream cannot start.
class RefusingPlatform : public CapturePlatform {
public:
    std::unique_ptr<CapturePlatform> real = makeLinuxCapturePlatform();
    platform::ShareableContent readShareableContent() override { return real->readShareableContent(); }
    std::unique_ptr<platform::ScreenStream> makeScreenStream(const platform::ScreenStreamConfiguration&,
                                                             platform::ScreenStream::FrameHandler,
                                                             platform::ScreenStream::ErrorHandler) override {
        struct Refusing : platform::ScreenStream {
            void start() override { throw platform::ScreenStreamError("refused"); }
            void stop() override {}
            platform::ScreenStreamStatistics statistics() const override { return {}; }
        };
        return std::make_unique<Refusing>();
    }
    std::unique_ptr<platform::AudioRecording> makeSystemAudioRecording(
        platform::AudioRecording::BufferHandler onBuffer,
        platform::AudioRecording::ErrorHandler onError) override {
        return real->makeSystemAudioRecording(std::move(onBuffer), std::move(onError));
    }
    std::vector<CaptureDevice> audioInputDevices() override { return {}; }
    std::vector<CaptureDevice> cameraDevices() override { return {}; }
};

// A steady 440 Hz tone made here (20 ms buffers of `channels`), each buffer delivered 400 ms
// after it was captured, as a busy sound server may deliver it.
struct LateTone : platform::AudioRecording {
    platform::AudioRecording::BufferHandler deliver;
    int channels = 2;
    std::thread thread;
    std::atomic<bool> running{false};
    void start() override {
        running = true;
        thread = std::thread([this] {
            constexpr int kFrames = 960;  // 20 ms
            std::deque<platform::AudioBuffer> inFlight;
            std::int64_t next = platform::monotonicNanos();
            std::int64_t sample = 0;
            while (running) {
                platform::AudioBuffer buffer;
                buffer.presentationTimeNanos = next;
                buffer.channels = channels;
                buffer.samples.resize(static_cast<std::size_t>(kFrames * channels));
                for (int i = 0; i < kFrames; ++i, ++sample) {
                    const float v = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440.0 * sample / 48000.0));
                    for (int c = 0; c < channels; ++c)
                        buffer.samples[static_cast<std::size_t>(channels * i + c)] = v;
                }
                inFlight.push_back(std::move(buffer));
                next += 20'000'000;
                while (platform::monotonicNanos() < next) std::this_thread::sleep_for(1ms);
                while (!inFlight.empty() &&
                       inFlight.front().presentationTimeNanos < platform::monotonicNanos() - 400'000'000) {
                    deliver(std::move(inFlight.front()));
                    inFlight.pop_front();
                }
            }
        });
    }
    void stop() override {
        running = false;
        if (thread.joinable()) thread.join();
    }
    ~LateTone() override { stop(); }
};

// A platform whose system audio is the late tone.
class LateAudioPlatform : public CapturePlatform {
public:
    std::unique_ptr<CapturePlatform> real = makeLinuxCapturePlatform();
    platform::ShareableContent readShareableContent() override { return real->readShareableContent(); }
    std::unique_ptr<platform::ScreenStream> makeScreenStream(
        const platform::ScreenStreamConfiguration& c, platform::ScreenStream::FrameHandler onFrame,
        platform::ScreenStream::ErrorHandler onError) override {
        return real->makeScreenStream(c, std::move(onFrame), std::move(onError));
    }
    std::unique_ptr<platform::AudioRecording> makeSystemAudioRecording(
        platform::AudioRecording::BufferHandler onBuffer, platform::AudioRecording::ErrorHandler) override {
        auto tone = std::make_unique<LateTone>();
        tone->deliver = std::move(onBuffer);
        return tone;
    }
    std::vector<CaptureDevice> audioInputDevices() override { return {}; }
    std::vector<CaptureDevice> cameraDevices() override { return {}; }
};

// A microphone whose sound is the late tone (mono), passed on as the real microphone session
// does: dropped when it arrives during a pause, otherwise appended on the writer queue to the
// screen movie's "Microphone" track.
class LateMicrophone : public DeviceSession {
public:
    explicit LateMicrophone(const RecordingContext& context) : context_(context) {
        tone_.channels = 1;
        tone_.deliver = [this](platform::AudioBuffer buffer) {
            if (context_.paused->load() || context_.stopping->load()) return;
            context_.writerQueue->async(
                [append = context_.appendMicrophoneAudio, buffer = std::move(buffer)] { append(buffer); });
        };
    }
    void start() override { tone_.start(); }
    void stop() override { tone_.stop(); }

private:
    RecordingContext context_;
    LateTone tone_;
};

// Records 1.2 s, pauses 1.5 s, records 1.2 s of a changing square with the late tone on one
// audio track: the audio captured during the pause stays out of the movie also when it arrives
// after the resume.
void expectLateAudioFromAPauseStaysOut(CaptureEngine& engine,
                                       const std::function<std::exception_ptr()>& startRecording) {
    test::TestWindow changing(kX + 20, kY + 20, 40, 40, kBlue.r, kBlue.g, kBlue.b);
    engine.requestPermission();
    engine.configuration().frameRate = 10;
    ASSERT_EQ(startRecording(), nullptr);
    // A new colour every time: the stream delivers only pictures that changed, and the pause
    // must show as the one long gap between them.
    int tick = 0;
    auto animate = [&] { changing.fill((++tick * 25) % 256, 120, 200); };
    test::runFor(1200ms, animate);
    engine.pauseCapture();
    test::runFor(1500ms, animate);
    engine.resumeCapture();
    test::runFor(1200ms, animate);
}

void expectPauseGapSilent(const std::filesystem::path& movieFile) {
    const auto movie = test::decodeMovie(movieFile);
    const auto [gapStart, longestGap] = longestFrameGap(movie);
    ASSERT_GT(longestGap, 1.0);
    ASSERT_EQ(movie.audio.size(), 1u);
    // The last 400 ms of the pause arrive after the resume: they must not be written.
    EXPECT_LT(movie.audio[0].rms(gapStart + 0.2, gapStart + longestGap - 0.15), 0.02);
    EXPECT_NEAR(movie.audio[0].rms(gapStart + longestGap + 0.1, movie.duration - 0.5), 0.5 / std::sqrt(2.0),
                0.08);
}

// Audio captured during a pause stays out of the movie also when it arrives after the resume.
TEST_F(CaptureEngineTest, LateAudioFromAPauseStaysOut) {
    CaptureEngine engine(std::make_unique<LateAudioPlatform>());
    expectLateAudioFromAPauseStaysOut(engine, [&] {
        return start(engine, std::nullopt, std::nullopt, Rect{{kX, kY}, {96, 96}});
    });
    stop(engine);
    ASSERT_TRUE(engine.outputURL());
    expectPauseGapSilent(*engine.outputURL());
}

// The same on the screen movie's "Microphone" track (the microphone recorded without the webcam).
TEST_F(CaptureEngineTest, LateMicrophoneAudioFromAPauseStaysOut) {
    CaptureComponents components;
    components.makeMicrophoneSession = [](const RecordingContext& context) {
        return std::make_unique<LateMicrophone>(context);
    };
    CaptureEngine engine(makeLinuxCapturePlatform(), components);
    engine.configuration().captureSystemAudio = false;
    engine.configuration().captureMicrophone = true;
    expectLateAudioFromAPauseStaysOut(engine, [&] {
        return start(engine, std::nullopt, std::nullopt, Rect{{kX, kY}, {96, 96}});
    });
    stop(engine);
    ASSERT_TRUE(engine.outputURL());
    expectPauseGapSilent(*engine.outputURL());
}

struct FakeTracker : InputTracker {
    int* stops;
    explicit FakeTracker(int* s) : stops(s) {}
    void startTracking(std::optional<std::int64_t>) override {}
    void setStartTime(std::int64_t) override {}
    void stopTracking() override { ++*stops; }
    void writeFile(const std::filesystem::path&) override {}
};

TEST_F(CaptureEngineTest, FailedStartRollsEverythingBack) {
    int trackerStops = 0;
    CaptureComponents components;
    components.makeCursorTracker = [&] { return std::make_unique<FakeTracker>(&trackerStops); };
    CaptureEngine engine(std::make_unique<RefusingPlatform>(), components);
    engine.requestPermission();
    const auto error = start(engine, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_NE(error, nullptr);
    EXPECT_THROW(std::rethrow_exception(error), platform::ScreenStreamError);
    EXPECT_FALSE(engine.isRecording());
    EXPECT_EQ(trackerStops, 1);
    EXPECT_FALSE(engine.outputURL());
    EXPECT_TRUE(std::filesystem::is_empty(recordings.path()));  // no half-made folder
    // A stop afterwards returns at once.
    stop(engine);
    EXPECT_FALSE(engine.isRecording());
}

struct ThrowingTracker : InputTracker {
    void startTracking(std::optional<std::int64_t>) override {}
    void setStartTime(std::int64_t) override {}
    void stopTracking() override { throw std::runtime_error("tracker stuck"); }
    void writeFile(const std::filesystem::path&) override { throw std::runtime_error("disk full"); }
};

// Failing stop steps are noted and the movie is still finished, the FCPXML written and the
// completion announced.
TEST_F(CaptureEngineTest, StopFinishesTheMovieWhenOtherStepsFail) {
    CaptureComponents components;
    components.makeCursorTracker = [] { return std::make_unique<ThrowingTracker>(); };
    CaptureEngine engine(makeLinuxCapturePlatform(), components);
    bool notified = false;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(NotificationName::recordingCompleted, &context,
                                                    [&](const QVariantMap&) { notified = true; });
    engine.requestPermission();
    engine.configuration().frameRate = 10;
    engine.configuration().captureSystemAudio = false;
    ASSERT_EQ(start(engine, std::nullopt, std::nullopt, Rect{{kX, kY}, {64, 64}}), nullptr);
    test::runFor(500ms);
    const auto folder = *engine.recordingFolderURL();
    EXPECT_FALSE(recording::repairRecordingFolder(folder).journalFound)
        << "a running recording is left alone";
    EXPECT_TRUE(std::filesystem::exists(folder / recording::kTrackJournalFileName));
    stop(engine);
    EXPECT_TRUE(std::filesystem::exists(folder / recording::kTrackJournalFileName))
        << "the track that could not be written stays in the journal";
    EXPECT_TRUE(notified);
    ASSERT_TRUE(engine.lastError());
    EXPECT_EQ(engine.lastError()->code(), CaptureError::Code::metadataSaveFailed);
    EXPECT_FALSE(test::decodeMovie(*engine.outputURL(), false).frames.empty());
    EXPECT_TRUE(logged("capture: ✅ Video writer finished successfully"));
}

// The recording's buffers go back to the system once it ended, released on a thread of their own:
// a release walks every heap (tens of milliseconds after a long recording), which the main thread's
// frames must not wait for.
TEST_F(CaptureEngineTest, TheRecordingsMemoryGoesBackOffTheMainThreadAfterTheStop) {
    CaptureEngine engine;
    engine.requestPermission();
    engine.configuration().frameRate = 10;
    engine.configuration().captureSystemAudio = false;
    ASSERT_EQ(start(engine, std::nullopt, std::nullopt, Rect{{kX, kY}, {64, 64}}), nullptr);
    test::runFor(500ms);
    const test::MemoryReleases before = test::memoryReleases();
    stop(engine);
    const test::MemoryReleases after = test::waitForMemoryReleaseAfter(before.count, 30s);
    EXPECT_GT(after.count, before.count) << "the recording's memory was not released";
    EXPECT_EQ(after.onCaller, before.onCaller) << "the main thread released it";
}

// A tracker whose file is a few bytes, written as the real ones write theirs.
struct SmallFileTracker : InputTracker {
    void startTracking(std::optional<std::int64_t>) override {}
    void setStartTime(std::int64_t) override {}
    void stopTracking() override {}
    void writeFile(const std::filesystem::path& folder) override {
        writeFileAtomically(folder / "cursor.json", "{\"frames\" : []}");
    }
};

// Whether a movie file (ISO base media) is a run of whole boxes: each box ends within the file, the
// last one with it, so nothing in it promises data the file does not hold.
bool isWholeBoxes(const std::filesystem::path& file) {
    try {
        return !test::topLevelBoxes(test::readFile(file)).empty();
    } catch (const std::runtime_error&) {
        return false;
    }
}

// The disk fills up mid-recording: the engine stops the recording itself at once (no REC over
// a movie that no longer grows), keeps what the movie got, writes the tracks and the basic
// timeline, and says what failed, where and why. What was written plays: the movie ends with its
// last whole fragment (the one the disk could not take is cut off again).
TEST_F(CaptureEngineTest, AFullDiskStopsTheRecordingAndSaysWhy) {
    // New noise in every frame: the movie grows by tens of kilobytes a second.
    test::TestWindow changing(kX, kY, 320, 180, kBlue.r, kBlue.g, kBlue.b);
    std::uint32_t seed = 12345;
    auto animate = [&] { changing.paintNoise(320, 180, seed); };
    CaptureComponents components;
    components.makeCursorTracker = [] { return std::make_unique<SmallFileTracker>(); };
    CaptureEngine engine(makeLinuxCapturePlatform(), components);
    bool notified = false;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(NotificationName::recordingCompleted, &context,
                                                    [&](const QVariantMap&) { notified = true; });
    std::vector<bool> recordingWhenTheErrorCame;
    QObject::connect(&engine, &CaptureEngine::lastErrorChanged, &context,
                     [&] { recordingWhenTheErrorCame.push_back(engine.isRecording()); });
    engine.requestPermission();
    engine.configuration().frameRate = 10;
    engine.configuration().captureSystemAudio = false;
    std::filesystem::path folder;
    {
        // Room for the movie's first fragments.
        test::FileSizeLimit limit(512 * 1024);
        ASSERT_EQ(start(engine, std::nullopt, std::nullopt, Rect{{kX, kY}, {320, 180}}), nullptr);
        folder = *engine.recordingFolderURL();
        EXPECT_TRUE(test::waitUntil(
            [&] {
                animate();
                test::runFor(40ms);
                return !engine.isRecording();
            },
            30s))
            << "the recording stopped by itself";
        EXPECT_TRUE(test::waitUntil([&] { return notified; }, 10s));
    }
    ASSERT_TRUE(engine.lastError());
    EXPECT_EQ(engine.lastError()->code(), CaptureError::Code::streamFailed);
    EXPECT_EQ(std::string(engine.lastError()->what()),
              "The recording could not be written to \u201C" + folder.string() + "\u201D: File too large.");
    ASSERT_FALSE(recordingWhenTheErrorCame.empty());
    EXPECT_TRUE(recordingWhenTheErrorCame.front()) << "the error is told before the stop, not after it";
    EXPECT_TRUE(logged("capture: ❌ Writer failed: ") || logged("capture: ❌ Failed to append video frame"));
    {
        // The samples refused after the failure are counted on one line, not logged one by one.
        std::lock_guard lock(logMutex);
        const auto failures = std::count_if(logLines.begin(), logLines.end(), [](const std::string& line) {
            return line.find("❌ Writer failed: ") != std::string::npos;
        });
        EXPECT_LE(failures, 1);
        for (const auto& line : logLines) {
            if (line.find("❌ Writer failed: ") != std::string::npos) {
                EXPECT_TRUE(line.ends_with(" dropped)")) << line;
            }
        }
    }
    EXPECT_TRUE(std::filesystem::exists(folder / "screen.mov"));
    EXPECT_TRUE(std::filesystem::exists(folder / "cursor.json"));
    EXPECT_TRUE(test::waitUntil(
        [&] { return std::filesystem::exists(folder / (folder.filename().string() + ".fcpxml")); }, 10s));
    // The journal goes last, once the basic timeline is written.
    EXPECT_TRUE(test::waitUntil(
        [&] { return !std::filesystem::exists(folder / recording::kTrackJournalFileName); }, 30s));
    EXPECT_TRUE(isWholeBoxes(folder / "screen.mov"));
    const test::DecodedMovie written = test::decodeMovie(folder / "screen.mov", false);
    EXPECT_FALSE(written.frames.empty());
    EXPECT_GT(written.duration, 0.0);
}

// The recordings folder on a FAT drive, where setting a file's mode fails (ENOSYS): every file of
// the recording is written, as on any other drive.
TEST_F(CaptureEngineTest, RecordsEveryFileOnAFATDrive) {
    const test::FuseFolder drive(test::FuseFolder::Kind::fat, scratch / "usb");
    if (!drive.failure().empty()) GTEST_SKIP() << drive.failure();
    QSettings().setValue(kSaveLocationKey, QString::fromStdString(drive.path().string()));
    CaptureComponents components;
    components.makeCursorTracker = [] { return std::make_unique<SmallFileTracker>(); };
    std::filesystem::path folder;
    {
        CaptureEngine engine(makeLinuxCapturePlatform(), components);
        engine.requestPermission();
        engine.configuration().frameRate = 10;
        engine.configuration().captureSystemAudio = false;
        ASSERT_EQ(start(engine, std::nullopt, std::nullopt, Rect{{kX, kY}, {64, 64}}), nullptr);
        folder = *engine.recordingFolderURL();
        test::runFor(500ms);
        stop(engine);
        EXPECT_FALSE(engine.lastError()) << engine.lastError()->what();
    }
    EXPECT_EQ(folder.parent_path(), drive.path());
    EXPECT_EQ(decodeRecordingInfo(readText(folder / "recording_info.json")).screenBounds.size.width, 64);
    EXPECT_EQ(readText(folder / "cursor.json"), "{\"frames\" : []}");
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / (folder.filename().string() + ".fcpxml")));
    EXPECT_FALSE(test::decodeMovie(folder / "screen.mov", false).frames.empty());
    EXPECT_FALSE(std::filesystem::exists(folder / recording::kTrackJournalFileName)) << "a normal stop";
}

// Quitting: an engine that goes away while recording finishes the movie first.
TEST_F(CaptureEngineTest, EngineGoingAwayFinishesTheRecording) {
    std::filesystem::path movie;
    {
        CaptureEngine engine;
        engine.requestPermission();
        engine.configuration().frameRate = 10;
        engine.configuration().captureSystemAudio = false;
        ASSERT_EQ(start(engine, std::nullopt, std::nullopt, Rect{{kX, kY}, {64, 64}}), nullptr);
        test::runFor(500ms);
        movie = *engine.outputURL();
    }
    const auto decoded = test::decodeMovie(movie, false);
    EXPECT_FALSE(decoded.frames.empty());
    EXPECT_GT(decoded.duration, 0.0);
    const auto folder = movie.parent_path();
    EXPECT_TRUE(std::filesystem::exists(folder / (folder.filename().string() + ".fcpxml")));
    EXPECT_FALSE(std::filesystem::exists(folder / recording::kTrackJournalFileName)) << "a normal stop";
}

TEST_F(CaptureEngineTest, StartFailuresBeforeAnyFolder) {
    CaptureEngine engine;
    // Without permission.
    EXPECT_THROW(std::rethrow_exception(start(engine, std::nullopt, std::nullopt, std::nullopt)),
                 CaptureError);
    engine.requestPermission();
    // An area outside the display.
    const auto error = start(engine, std::nullopt, std::nullopt, Rect{{1800, 1000}, {320, 180}});
    try {
        std::rethrow_exception(error);
        ADD_FAILURE() << "no error";
    } catch (const CaptureError& e) {
        EXPECT_EQ(e.code(), CaptureError::Code::streamStartFailed);
    }
    EXPECT_TRUE(std::filesystem::is_empty(recordings.path()));

    // A recordings folder that cannot be made (a file stands where its parent should be).
    std::ofstream(recordings / "file") << "not a folder";
    QSettings().setValue(kSaveLocationKey,
                         QString::fromStdString((recordings / "file" / "Recordings").string()));
    try {
        std::rethrow_exception(start(engine, std::nullopt, std::nullopt, Rect{{kX, kY}, {64, 64}}));
        ADD_FAILURE() << "no error";
    } catch (const CaptureError& e) {
        EXPECT_EQ(e.code(), CaptureError::Code::writerSetupFailed);
        EXPECT_EQ(std::string(e.what()), "The recording could not be created in \u201C" +
                                             (recordings / "file" / "Recordings").string() +
                                             "\u201D: Not a directory.");
    }
}

// Recordings whose folder name is taken (started within the same second) get their own folder.
TEST_F(CaptureEngineTest, FolderOfTheSameSecondIsNeverShared) {
    CaptureEngine engine;
    engine.requestPermission();
    engine.configuration().frameRate = 10;
    engine.configuration().captureSystemAudio = false;
    // Take the names of this second and the next ones, each with a file that must survive.
    const auto now = WallClock::now();
    for (int s = 0; s < 4; ++s) {
        const auto taken = recordings / CaptureEngine::recordingFolderName(now + std::chrono::seconds(s));
        std::filesystem::create_directories(taken);
        std::ofstream(taken / "screen.mov") << "earlier recording";
    }
    ASSERT_EQ(start(engine, std::nullopt, std::nullopt, Rect{{kX, kY}, {64, 64}}), nullptr);
    stop(engine);  // at once: the movie still gets the first frame
    const auto folder = engine.outputURL()->parent_path();
    EXPECT_TRUE(std::regex_match(folder.filename().string(),
                                 std::regex(R"(Recording_\d{4}-\d\d-\d\dT\d\d-\d\d-\d\dZ_2)")));
    for (int s = 0; s < 4; ++s) {
        const auto taken = recordings / CaptureEngine::recordingFolderName(now + std::chrono::seconds(s));
        EXPECT_EQ(readText(taken / "screen.mov"), "earlier recording");
    }
    EXPECT_FALSE(test::decodeMovie(*engine.outputURL(), false).frames.empty());
}

// A display chosen before the screen changed size (RandR) is recorded as the screen is at the
// start: the movie, the configuration and recording_info.json have the display's size now.
TEST_F(CaptureEngineTest, ADisplayChosenBeforeTheScreenChangedIsRecordedAtItsSizeNow) {
    CaptureEngine engine;
    engine.requestPermission();
    ASSERT_FALSE(engine.availableDisplays().empty());
    engine.configuration().frameRate = 10;
    engine.configuration().captureSystemAudio = false;
    const CaptureDisplay now = engine.availableDisplays().front();
    CaptureDisplay chosen = now;  // as it was when the screen was smaller
    chosen.frame.width = 1280;
    chosen.frame.height = 720;

    ASSERT_EQ(start(engine, chosen, std::nullopt, std::nullopt), nullptr);
    stop(engine);
    EXPECT_EQ(engine.configuration().width, now.frame.width);
    EXPECT_EQ(engine.configuration().height, now.frame.height);
    const auto info =
        decodeRecordingInfo(readText(engine.outputURL()->parent_path() / "recording_info.json"));
    EXPECT_EQ(info.displayWidth, now.frame.width);
    EXPECT_EQ(info.displayHeight, now.frame.height);
    EXPECT_EQ(info.screenBounds.size,
              (Size{static_cast<double>(now.frame.width), static_cast<double>(now.frame.height)}));
    const auto movie = test::decodeMovie(*engine.outputURL(), false);
    EXPECT_EQ(movie.width, now.frame.width);
    EXPECT_EQ(movie.height, now.frame.height);
}

TEST_F(CaptureEngineTest, PermissionFollowsTheDisplayAndIdleStopDoesNothing) {
    CaptureEngine engine;
    bool notified = false;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(NotificationName::recordingCompleted, &context,
                                                    [&](const QVariantMap&) { notified = true; });
    stop(engine);
    EXPECT_TRUE(engine.stoppingFlag());
    EXPECT_FALSE(engine.isRecording());
    engine.refreshContent();
    EXPECT_TRUE(logged("capture: 🔄 refreshContent called, hasPermission: false"));
    EXPECT_TRUE(logged("capture: ❌ No permission, skipping refresh"));

    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    setenv("DISPLAY", ":4711", 1);
    engine.requestPermission();
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_FALSE(engine.hasPermission());
    ASSERT_TRUE(engine.lastError());
    EXPECT_EQ(engine.lastError()->code(), CaptureError::Code::permissionDenied);
    engine.requestPermission();
    EXPECT_TRUE(engine.hasPermission());
    EXPECT_EQ(engine.lastError()->code(), CaptureError::Code::permissionDenied);  // left as it was
    EXPECT_EQ(engine.availableDisplays().front().frame, (platform::PixelRect{0, 0, 1920, 1080}));
    test::runFor(100ms);
    EXPECT_FALSE(notified);
}

}  // namespace
}  // namespace vistrel

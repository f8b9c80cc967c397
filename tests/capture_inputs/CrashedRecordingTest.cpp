#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "InputTestSupport.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "core/editor/OrvaneProject.h"
#include "core/export/timeline/ExportService.h"
#include "core/recording/KeyboardEvents.h"
#include "core/recording/RecordingFolder.h"
#include "core/recording/TrackJournal.h"
#include "core/support/Json.h"
#include "media/TestMedia.h"

namespace vistrel {
namespace {

// Longer than any recording these tests make: no sample is left out for lying past the movie.
constexpr double kAnyRecordingLength = 3600;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double secondsBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// The time of the last cursor sample the running recording's journal holds (-1: none yet).
double lastJournaledCursorTime(const std::filesystem::path& journal) {
    std::ifstream in(journal);
    double last = -1;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("{\"cursor\":{", 0) != 0) continue;
        try {
            last = json::asNumber(json::parse(line).at("cursor").at("timestamp"), "timestamp");
        } catch (const std::exception&) {  // the line being written
        }
    }
    return last;
}

// How many video packets a movie being written holds so far (0 while it cannot be read).
std::size_t readableVideoPackets(const std::filesystem::path& movie, double* duration = nullptr) {
    try {
        const auto facts = test::media::probe(movie);
        if (duration) *duration = facts.duration;
        const auto* video = facts.firstOf("video");
        return video ? video->packetSeconds.size() : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

// A recording whose process is killed (`kill -9`) while it records: the folder must read back
// as an ordinary recording once the recording-folder module has repaired it.
TEST(CrashedRecording, AKilledRecordingKeepsItsTracksMoviesAndTimeline) {
    if (!test::useTestDisplay() || !test::useTestSoundServer()) GTEST_SKIP() << "no X or sound server";
    test::TempDir recordings;
    test::TempDir scratch;
    test::TestMicrophone microphone(scratch.path());
    ASSERT_TRUE(microphone.ready());
    test::run("xdotool mousemove 40 40");

    QProcess child;
    child.start(VISTREL_RECORDING_CHILD,
                {QString::fromStdString(recordings.path().string()), test::TestMicrophone::sourceName});
    ASSERT_TRUE(child.waitForStarted(10'000));
    std::string announced;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            if (child.canReadLine()) announced = child.readLine().trimmed().toStdString();
            return !announced.empty() || child.state() == QProcess::NotRunning;
        },
        30s));
    ASSERT_EQ(announced.rfind("recording ", 0), 0u) << announced;
    const std::filesystem::path folder = announced.substr(10);
    const auto started = Clock::now();

    // The screen changes, the pointer moves and clicks, a shortcut is pressed.
    auto movedAt = started;
    for (int i = 0; i < 40; ++i) {
        test::ColorWindow blink(20 + 6 * i, 100, 40, 40, i % 2 ? 0xffffff : 0x2040c0);
        test::run("xdotool mousemove " + std::to_string(30 + 6 * i) + " " + std::to_string(60 + 2 * i));
        movedAt = Clock::now();
        if (i == 10 || i == 25) test::run("xdotool click 1");
        if (i == 15) test::run("xdotool key ctrl+alt+super+k");
        test::runFor(100ms);
    }
    // The movies reach the disk a fragment at a time and the journal a few times a second; on a
    // busy machine the recording falls behind the test. The screen keeps changing until the
    // recording has written what the checks below read back, whatever the machine's speed.
    const recording::RecordingFolder files{folder};
    const double lastMoveTime = secondsBetween(started, movedAt);
    const auto journal = folder / recording::kTrackJournalFileName;
    auto writtenEnough = [&] {
        double screenSeconds = 0;
        const auto webcam = files.webcamMovie();
        return readableVideoPackets(files.screenMovie(), &screenSeconds) >= 10 && screenSeconds > 1.5 &&
               webcam && readableVideoPackets(*webcam) >= 30 &&
               lastJournaledCursorTime(journal) > lastMoveTime;
    };
    for (int i = 0; !writtenEnough() && Clock::now() - started < 120s; ++i) {
        test::ColorWindow blink(20, 160, 40, 40, i % 2 ? 0xffffff : 0x2040c0);
        test::runFor(100ms);
    }
    const double journaledBeforeKill = lastJournaledCursorTime(journal);
    child.kill();  // SIGKILL: nothing of the stop runs
    ASSERT_TRUE(child.waitForFinished(10'000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);

    ASSERT_TRUE(std::filesystem::exists(journal));
    ASSERT_FALSE(std::filesystem::exists(files.cursorTrack())) << "the stop never ran";

    // The movies read back up to their last fragment.
    const auto screen = test::media::probe(files.screenMovie());
    ASSERT_TRUE(screen.firstOf("video"));
    EXPECT_GE(screen.firstOf("video")->packetSeconds.size(), 10u);
    EXPECT_GT(screen.duration, 1.5);
    EXPECT_FALSE(test::media::readPictures(files.screenMovie(), 3).empty());
    const auto webcam = files.webcamMovie();
    ASSERT_TRUE(webcam);
    EXPECT_EQ(webcam->filename(), "webcam_with_mic.mov");
    const auto webcamFacts = test::media::probe(*webcam);
    ASSERT_TRUE(webcamFacts.firstOf("video"));
    EXPECT_GE(webcamFacts.firstOf("video")->packetSeconds.size(), 30u);
    EXPECT_EQ(webcamFacts.count("audio"), 1);
    EXPECT_FALSE(test::media::readPictures(*webcam, 3).empty());

    // An export of the folder: it repairs the folder before reading it.
    OrvaneProject project;
    project.name = folder.filename().string();
    project.clips.push_back(VideoClip::screenRecording(
        "Screen Recording", Url::fromFilePath(files.screenMovie()), screen.duration));
    ExportService::ExportConfiguration configuration;
    configuration.resolution = {320, 240};
    configuration.frameRate = 10;
    const ExportService service(configuration);
    const auto result = service.exportTimelineForFCP(project, folder, TimelineExportSettings{}, {});
    EXPECT_TRUE(std::filesystem::exists(result.fcpxmlURL));
    EXPECT_TRUE(result.cursorVideoURL && std::filesystem::exists(*result.cursorVideoURL))
        << "the cursor layer was drawn from the repaired track";

    EXPECT_FALSE(std::filesystem::exists(folder / recording::kTrackJournalFileName)) << "repaired";
    const auto track = files.readCursorTrack(kAnyRecordingLength);
    ASSERT_TRUE(track);
    ASSERT_FALSE(track->frames.empty());
    // Every sample the journal held when the process was killed, the late moves among them.
    EXPECT_GT(journaledBeforeKill, lastMoveTime);
    EXPECT_GE(track->frames.back().timestamp, journaledBeforeKill);
    const auto moved = track->position(lastMoveTime - 1.0);
    ASSERT_TRUE(moved);
    EXPECT_GT(moved->position.x, 150) << "the pointer's late positions are in the track";
    EXPECT_GE(track->clickEvents().size(), 1u);
    const auto shortcuts = KeyboardEventMetadata::read(files.keyboardEvents());
    ASSERT_EQ(shortcuts.events.size(), 1u);
    EXPECT_EQ(shortcuts.events[0].combo, "Ctrl+Alt+Super+K");

    // The basic timeline, written from the movie's readable length, is a valid document.
    const auto timeline = folder / recording::basicTimelineFileName(folder);
    ASSERT_TRUE(std::filesystem::exists(timeline));
    EXPECT_EQ(test::run("xmllint --noout --dtdvalid '" + test::fcpxmlDtd("1.11").string() + "' '" +
                        timeline.string() + "'"),
              0);
    std::ifstream in(timeline);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("webcam_with_mic.mov"), std::string::npos);
    EXPECT_EQ(text.find("duration=\"0s\""), std::string::npos) << "the movie's readable length:\n" << text;
}

}  // namespace
}  // namespace vistrel

// The real application killed with SIGKILL while it records, as `kill -9`, `xkill` or a power cut
// end it (nothing of its own runs after): one second and five seconds into the recording, with the
// sink playing a tone or idle and suspended, and as Stop is clicked (on a machine too busy to have
// written the movie's first picture by then, the kill waits for it). After the next launch the
// recording is there as any other: the export window lists it and its preview shows and plays it,
// the folder has its cursor track and basic timeline, its movie holds the recording up to at most
// two seconds before the kill (the screen's last change before that in its pictures, the tone in
// its system-audio track), and the quick export and the export for Final Cut Pro make their files
// from it.
#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <QProcess>
#include <QThread>

#include "PreviewOnScreen.h"
#include "PrivateSoundServer.h"
#include "RunningApp.h"
#include "SeenAndHeard.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "core/editor/OrvaneProject.h"
#include "core/export/quickexport/QuickExportService.h"
#include "core/export/timeline/ExportService.h"
#include "core/recording/RecordingFolder.h"
#include "core/recording/TrackJournal.h"
#include "media/TestMedia.h"

namespace vistrel {
namespace {

namespace tm = test::media;

// The screen: all one colour, another one from kChangeAt seconds into the recording on.
constexpr std::uint32_t kFirstColour = 0x2050c0, kLaterColour = 0xd04020;
constexpr double kChangeAt = 1.5;
// What a killed recording may lose at its end, seconds.
constexpr double kMayLose = 2.0;

struct Kill {
    const char* name;
    double at;        // seconds after the movie's first picture
    bool duringStop;  // Stop is clicked at `at`, and the kill follows at once
    bool tone;        // the sink plays a tone; else it is idle and suspends
};

void PrintTo(const Kill& kill, std::ostream* out) { *out << kill.name; }

const Kill kKills[] = {
    {"one second in", 1, false, true},
    {"five seconds in", 5, false, true},
    {"five seconds in, the sink idle and suspended", 5, false, false},
    {"as Stop is clicked", 4, true, true},
};

std::string colourName(std::uint32_t rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", rgb);
    return text;
}

std::uint32_t colourAtCentre(const tm::Picture& picture) {
    const std::uint8_t* p = picture.at(picture.width / 2, picture.height / 2);
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

// Waits until the monotonic clock reads `seconds`.
void sleepUntil(double seconds) {
    const double left = seconds - test::monotonicSeconds();
    if (left > 0) QThread::usleep(static_cast<unsigned long>(left * 1e6));
}

// The screen movie of the one recording in `recordings`.
std::filesystem::path recordedMovie(const std::filesystem::path& recordings) {
    for (const auto& entry : std::filesystem::directory_iterator(recordings))
        return recording::RecordingFolder{entry.path()}.screenMovie();
    return {};
}

// Whether a movie (also one being written) can be read and has a picture.
bool holdsAPicture(const std::filesystem::path& movie) {
    try {
        const tm::FileFacts facts = tm::probe(movie);
        return facts.firstOf("video") && !facts.firstOf("video")->packetSeconds.empty();
    } catch (const std::exception&) {
        return false;
    }
}

class KilledRecording : public test::SharedDisplayTable<Kill, 1024, 768> {};

TEST_P(KilledRecording, KeepsWhatWasRecordedUpToTwoSecondsBeforeTheKill) {
    if (!test::xDisplay()) GTEST_SKIP() << "needs the test environment (scripts/test)";
    const Kill& kill = GetParam();
    ASSERT_FALSE(display().name().empty()) << display().error();
    test::PrivateSoundServer::Options sound;
    if (!kill.tone) sound.suspendOnIdleSeconds = 1;
    test::PrivateSoundServer server(sound);
    ASSERT_FALSE(server.address().empty()) << server.error();
    if (kill.tone) {
        ASSERT_NE(server.pactl("load-module module-sine sink=" + server.sink() + " frequency=880"), "");
    }
    test::TempDir home;
    QProcessEnvironment extra = test::recordingHome(home.path(), server.address());
    extra.insert("VISTREL_DEBUG_LOG", "1");
    test::writeAppSetting(home.path(), "OrvaneVistrel.captureSystemAudio", true);
    const auto paint = [&](std::uint32_t rgb) {
        QProcess xsetroot;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", QString::fromStdString(display().name()));
        xsetroot.setProcessEnvironment(environment);
        xsetroot.start("xsetroot", {"-solid", QString::fromStdString(colourName(rgb))});
        return xsetroot.waitForFinished(10000) && xsetroot.exitCode() == 0;
    };
    ASSERT_TRUE(paint(kFirstColour));

    // Record, change the screen, kill.
    double zero = 0, killedAt = 0;
    QString recorded;
    {
        test::RunningApp app(display().name(), home.path(), {}, extra);
        const QString bar = app.waitForWindow("Record");
        ASSERT_FALSE(bar.isEmpty()) << app.output().toStdString();
        if (!kill.tone) {
            ASSERT_TRUE(test::waitUntil([&] { return server.sinkState(server.sink()) == "SUSPENDED"; }))
                << server.sinkState(server.sink());
        }
        const std::optional<QRect> toolbar =
            app.waitForGeometry(bar, [](const QRect& g) { return test::bar::placed(g, 1024); });
        ASSERT_TRUE(toolbar) << test::describe(toolbar);
        app.click(test::bar::recordButton(*toolbar));
        ASSERT_TRUE(test::waitUntil([&] { return test::movieZero(app.output()).has_value(); }))
            << app.output().toStdString();
        zero = *test::movieZero(app.output());
        const std::optional<QRect> capsule =
            app.waitForGeometry(bar, [&](const QRect& g) { return g.width() < toolbar->width(); });
        ASSERT_TRUE(capsule) << test::describe(capsule);
        if (kill.at > kChangeAt) {
            sleepUntil(zero + kChangeAt);
            ASSERT_TRUE(paint(kLaterColour));
        }
        sleepUntil(zero + kill.at);
        // A machine too busy to have written the movie's first picture yet: the kill waits for it.
        const std::filesystem::path movie = recordedMovie(home / "Recordings");
        ASSERT_TRUE(test::waitUntil([&] { return holdsAPicture(movie); })) << app.output().toStdString();
        if (kill.duringStop) app.click(test::bar::stopButton(*capsule));
        killedAt = test::monotonicSeconds();
        ASSERT_TRUE(app.killNow());
        recorded = app.output();
    }
    const double length = killedAt - zero;
    const std::filesystem::path folder = recordedMovie(home / "Recordings").parent_path();
    const recording::RecordingFolder files{folder};

    // The next launch lists the recording, repairs its folder and plays it.
    {
        test::RunningApp app(display().name(), home.path(), {}, extra);
        std::string failure;
        const std::optional<test::ExportPreview> preview =
            test::openExportPreview(app, display().name(), kFirstColour, failure);
        ASSERT_TRUE(preview) << failure << "\n" << app.output().toStdString();
        EXPECT_TRUE(test::waitUntil([&] {
            return std::filesystem::exists(files.cursorTrack()) &&
                   std::filesystem::exists(folder / recording::basicTimelineFileName(folder)) &&
                   !std::filesystem::exists(folder / recording::kTrackJournalFileName);
        })) << "the cursor track and the basic timeline, the journal gone\n"
            << recorded.toStdString() << "\n"
            << app.output().toStdString();
        ASSERT_TRUE(test::playPreview(app, *preview)) << app.output().toStdString();
        EXPECT_TRUE(test::waitUntil([&] { return app.output().contains("The preview played to its end"); }))
            << app.output().toStdString();
        EXPECT_FALSE(app.output().contains("Preview could not play")) << app.output().toStdString();
    }

    // The movie: up to at most two seconds before the kill, with the screen's last change before
    // that and the sink's sound.
    const tm::FileFacts facts = tm::probe(files.screenMovie());
    ASSERT_EQ(facts.count("video"), 1) << recorded.toStdString();
    ASSERT_EQ(facts.count("audio"), 1) << "system audio";
    EXPECT_GT(facts.duration, 0);
    EXPECT_GE(facts.duration, length - kMayLose) << "killed " << length << " s in\n"
                                                 << recorded.toStdString();
    EXPECT_GE(tm::streamEnd(*facts.firstOf("audio")), length - kMayLose) << "the sound";
    const std::vector<tm::Picture> pictures = tm::readPictures(files.screenMovie());
    ASSERT_FALSE(pictures.empty());
    EXPECT_TRUE(test::alike(colourAtCentre(pictures.front()), kFirstColour))
        << colourName(colourAtCentre(pictures.front()));
    if (kill.at - kChangeAt > kMayLose) {
        EXPECT_TRUE(test::alike(colourAtCentre(pictures.back()), kLaterColour))
            << "the last picture is " << colourName(colourAtCentre(pictures.back())) << " at "
            << pictures.back().seconds << " s: the change at " << kChangeAt << " s is lost";
    }
    if (kill.tone && length - kMayLose > 1) {
        const std::vector<float> samples = tm::readAudio(files.screenMovie(), 0);
        EXPECT_GT(tm::loudness(samples, 0.2, length - kMayLose), 0.05) << "the tone";
    }

    // Both exports make their files from it.
    const QuickExportService::Result quick =
        QuickExportService().exportMovie(folder, TimelineExportSettings{}, QuickExportSettings{}, {});
    ASSERT_TRUE(std::filesystem::exists(quick.outputURL));
    EXPECT_FALSE(tm::readPictures(quick.outputURL, 1).empty());
    OrvaneProject project;
    project.name = folder.filename().string();
    project.clips.push_back(VideoClip::screenRecording(
        "Screen Recording", Url::fromFilePath(files.screenMovie()), facts.duration));
    ExportService::ExportConfiguration configuration;
    configuration.resolution = {320, 240};
    configuration.frameRate = 10;
    const auto timeline =
        ExportService(configuration).exportTimelineForFCP(project, folder, TimelineExportSettings{}, {});
    EXPECT_TRUE(std::filesystem::exists(timeline.fcpxmlURL));
    EXPECT_TRUE(timeline.cursorVideoURL && std::filesystem::exists(*timeline.cursorVideoURL));
}

INSTANTIATE_TEST_SUITE_P(Moments, KilledRecording, testing::ValuesIn(kKills));

}  // namespace
}  // namespace vistrel

// The editor's plain services: automatic zoom normalised against the recording, and the
// diagnostics lines.
#include <gtest/gtest.h>

#include "TempDir.h"
#include "core/editor/CursorMetadata.h"
#include "core/recording/RecordingFolder.h"
#include "core/recording/RecordingInfo.h"
#include "core/support/Json.h"
#include "views/editor/DiagnosticsPanelContent.h"
#include "views/editor/EditorAutoZoom.h"

namespace vistrel::views {
namespace {

CursorMetadata::CursorFrame frame(double t, double x, double y, bool clicking = false) {
    CursorMetadata::CursorFrame f;
    f.timestamp = t;
    f.position = {x, y};
    f.isClicking = clicking;
    return f;
}

// A track with one click at (1100, 560), resting before and after it.
std::filesystem::path writeTrack(const test::TempDir& folder) {
    CursorMetadata track;
    for (int i = 0; i <= 240; ++i) {
        const double t = i / 60.0;
        track.frames.push_back(frame(t, 1100, 560, i == 60));
    }
    const std::filesystem::path file = folder / "cursor.json";
    track.write(file);
    return file;
}

TEST(EditorAutoZoom, NormalisesAgainstTheRecordedAreaBesideTheTrack) {
    const Size resolution{1920, 1080};
    struct Case {
        const char* what;
        std::optional<RecordingInfo> info;
        const char* rawInfo;
        Point centre;
    };
    RecordingInfo area{1, 2560, 1440, {{0, 0}, {2560, 1440}}, Rect{{1000, 500}, {400, 300}}};
    RecordingInfo display{1, 2560, 1440, {{0, 0}, {2560, 1440}}, std::nullopt};
    const Case cases[] = {
        {"an area: its crop rectangle", area, nullptr, {0.25, 0.2}},
        {"a display of another size: its bounds", display, nullptr, {1100.0 / 2560, 560.0 / 1440}},
        {"no recording_info.json: the project's resolution",
         std::nullopt,
         nullptr,
         {1100.0 / 1920, 560.0 / 1080}},
        {"an unreadable one: the resolution",
         std::nullopt,
         "{\"displayID\": ",
         {1100.0 / 1920, 560.0 / 1080}},
    };
    for (const Case& c : cases) {
        test::TempDir folder;
        const auto track = writeTrack(folder);
        if (c.info) folder.write(recording::kRecordingInfoFileName, encodeRecordingInfo(*c.info));
        if (c.rawInfo) folder.write(recording::kRecordingInfoFileName, c.rawInfo);
        const auto regions = editor::generateAutoZoomRegions(track, 1.5, 0.5, resolution, 4.0);
        ASSERT_EQ(regions.size(), 1u) << c.what;
        EXPECT_NEAR(regions[0].targetCenter.x, c.centre.x, 1e-9) << c.what;
        EXPECT_NEAR(regions[0].targetCenter.y, c.centre.y, 1e-9) << c.what;
        EXPECT_NEAR(regions[0].startTime, 1.0, 1e-9) << c.what;
        EXPECT_EQ(regions[0].easing, EasingCurve::easeInOut) << c.what;
        EXPECT_EQ(regions[0].zoomInDuration, 0.5) << c.what;
    }
}

// A click stamped far past the movie (a damaged or hand-edited cursor.json) gives no zoom there;
// the click within the movie still does.
TEST(EditorAutoZoom, AClickFarPastTheMovieIsLeftOut) {
    test::TempDir folder;
    CursorMetadata track = CursorMetadata::read(writeTrack(folder));
    track.frames.push_back(frame(1e9, 500, 500));
    track.frames.push_back(frame(1e9 + 0.1, 500, 500, true));
    track.frames.push_back(frame(1e9 + 0.2, 500, 500));
    track.write(folder / "cursor.json");
    const auto regions = editor::generateAutoZoomRegions(folder / "cursor.json", 1.5, 0.5, {1920, 1080}, 4.0);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_NEAR(regions[0].startTime, 1.0, 1e-9);
    EXPECT_LT(regions[0].endTime, 10.0);
}

// Generated regions are written within the first clip: an end past it is clipped there, and a
// region that clipping leaves shorter than half a second (or empty) is dropped.
TEST(EditorAutoZoom, RegionsAreFittedToTheFirstClip) {
    struct Case {
        const char* what;
        double start, end;
        std::optional<double> movieEnd;
        std::optional<double> written;  // the end written; none: dropped
    };
    const Case cases[] = {
        {"within the movie", 1.0, 3.0, 8.0, 3.0},
        {"ending exactly at its end", 6.0, 8.0, 8.0, 8.0},
        {"running past the end", 6.5, 8.5, 8.0, 8.0},
        {"half a second left", 7.5, 9.5, 8.0, 8.0},
        {"less than half a second left", 7.7, 9.7, 8.0, std::nullopt},
        {"starting at the end", 8.0, 10.0, 8.0, std::nullopt},
        {"starting after the end", 9.0, 11.0, 8.0, std::nullopt},
        {"no first clip", 9.0, 11.0, std::nullopt, 11.0},
    };
    for (const Case& c : cases) {
        ZoomRegion region;
        region.startTime = c.start;
        region.endTime = c.end;
        region.zoomLevel = 2;
        const auto fitted = editor::fitAutoZoomRegions({region}, c.movieEnd);
        if (!c.written) {
            EXPECT_TRUE(fitted.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(fitted.size(), 1u) << c.what;
        EXPECT_EQ(fitted[0].id, region.id) << c.what;
        EXPECT_EQ(fitted[0].startTime, c.start) << c.what;
        EXPECT_EQ(fitted[0].endTime, *c.written) << c.what;
        EXPECT_EQ(fitted[0].zoomLevel, 2) << c.what;
    }
}

TEST(EditorAutoZoom, UnreadableTracksThrow) {
    test::TempDir folder;
    EXPECT_THROW(editor::generateAutoZoomRegions(folder / "missing.json", 1.5, 0.5, {1920, 1080}, 4.0),
                 std::system_error);
    const auto broken = folder.write("cursor.json", "{\"frames\": [1]}");
    EXPECT_THROW(editor::generateAutoZoomRegions(broken, 1.5, 0.5, {1920, 1080}, 4.0), json::DecodingError);
    const auto configuration = editor::autoZoomConfiguration(2.5, 0.7);
    EXPECT_EQ(configuration.zoomLevel, 2.5);
    EXPECT_EQ(configuration.zoomDuration, 0.7);
    EXPECT_EQ(configuration.holdDuration, 1.0);
    EXPECT_EQ(configuration.minTimeBetweenZooms, 0.3);
    EXPECT_TRUE(configuration.useInteractionClassification);
}

TEST(Diagnostics, LinesFollowTheEngine) {
    DiagnosticsSnapshot engine;
    engine.hasPermission = true;
    engine.displays = 2;
    engine.microphones = 1;
    engine.webcams = 0;
    engine.saveLocation = "/home/me/Videos/OrvaneVistrel";
    const auto rows = diagnosticsRows(engine, std::nullopt);
    std::vector<std::string> labels;
    for (const auto& row : rows) labels.push_back(row.label);
    EXPECT_EQ(labels,
              (std::vector<std::string>{"STATUS", "Screen Recording", "Recording", "DEVICES", "Displays",
                                        "Microphones", "Webcams", "STORAGE", "Save Location"}));
    EXPECT_TRUE(rows[1].ok);
    EXPECT_FALSE(rows[1].detail);
    EXPECT_FALSE(rows[2].ok);
    EXPECT_EQ(rows[2].detail, "Idle");
    EXPECT_EQ(rows[4].count, 2);
    EXPECT_EQ(rows[5].count, 1);
    EXPECT_EQ(rows[8].path, "/home/me/Videos/OrvaneVistrel");
    const auto counted = diagnosticsRows(engine, 4);
    EXPECT_EQ(counted.back().label, "Recordings");
    EXPECT_EQ(counted.back().count, 4);

    struct Case {
        bool recording, paused, stopping;
        const char* detail;
    };
    for (const Case& c : {Case{true, true, false, "Paused"}, Case{true, false, false, "Active"},
                          Case{false, false, true, "Saving…"}, Case{false, false, false, "Idle"}}) {
        engine.isRecording = c.recording;
        engine.isPaused = c.paused;
        engine.isStopping = c.stopping;
        const auto row = diagnosticsRows(engine, std::nullopt)[2];
        EXPECT_EQ(row.detail, c.detail);
        EXPECT_EQ(row.ok, c.recording);
    }
}

TEST(Diagnostics, EveryFolderOfTheRecordingsFolderCounts) {
    test::TempDir recordings;
    for (const char* name : {"Recording_1", "Recording_2", "Recording_3", ".hidden"})
        std::filesystem::create_directories(recordings / name);
    recordings.write("notes.txt", "x");
    recordings.write("screen.mov", "x");
    EXPECT_EQ(countFolders(recordings.path()), 4);
    EXPECT_FALSE(countFolders(recordings / "missing"));
}

}  // namespace
}  // namespace vistrel::views

namespace vistrel::views {
namespace {

// The save location in the diagnostics panel breaks between folders, never inside a name (the
// old layout wrapped anywhere: "…/Orva" over "neVistrel").
TEST(Diagnostics, SavePathBreaksBetweenFoldersAndLosesItsMiddleWhenTooLong) {
    const auto characters = [](const std::string& text) {
        double n = 0;
        for (unsigned char c : text) n += (c & 0xC0) != 0x80;
        return n;
    };
    struct Case {
        std::string path;
        double width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"/root/Movies/OrvaneVistrel", 30, {"/root/Movies/OrvaneVistrel"}},
        {"/tmp/home/Movies/OrvaneVistrel", 20, {"/tmp/home/Movies/", "OrvaneVistrel"}},
        {"/a/very/long/folder/structure/that/goes/on/OrvaneVistrel",
         20,
         {"/a/very/long/folder/", "…/on/OrvaneVistrel"}},
        {"/abcdefghijklmnopqrstuvwxyz", 10, {"/abcdefghi", "…rstuvwxyz"}},
        {"", 10, {""}},
    };
    for (const Case& c : cases) {
        const auto lines = pathLines(c.path, characters, c.width);
        EXPECT_EQ(lines, c.lines) << c.path;
        for (const std::string& line : lines) EXPECT_LE(characters(line), c.width) << line;
    }
}

}  // namespace
}  // namespace vistrel::views

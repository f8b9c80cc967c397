#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "core/media/PartialFiles.h"
#include "views/export/RecordingItem.h"

namespace vistrel {
namespace {

using namespace std::chrono;

TEST(RecordingItem, DurationTexts) {
    struct Case {
        std::optional<double> duration;
        const char* text;
    };
    const Case cases[] = {{3725.0, "62:05"},       {59.9, "0:59"},          {0.0, "0:00"},
                          {std::nullopt, "--:--"}, {std::nan(""), "--:--"}, {1e300, "--:--"}};
    for (const auto& c : cases) {
        RecordingItem item;
        item.duration = c.duration;
        EXPECT_EQ(item.formattedDuration(), c.text);
    }
}

TEST(RecordingItem, DateComesFromTheFolderName) {
    test::TempDir dir;
    const auto folder = dir / "Recording_2025-03-04T09-15-30Z";
    std::filesystem::create_directories(folder);
    const auto item = RecordingItem::fromFolder(folder);
    EXPECT_EQ(item.date, sys_days{2025y / 3 / 4} + 9h + 15min + 30s);
    EXPECT_EQ(item.name, "Recording_2025-03-04T09-15-30Z");
}

TEST(RecordingItem, FolderNameWithoutAUsableDateIsDatedByTheFileSystem) {
    // A renamed folder, and names whose date the clock cannot hold.
    for (const char* name : {"My demo", "Recording_2300-01-01T00-00-00Z", "Recording_1600-01-01T00-00-00Z"}) {
        test::TempDir dir;
        const auto folder = dir / name;
        std::filesystem::create_directories(folder);
        const auto item = RecordingItem::fromFolder(folder);
        EXPECT_LT(abs(duration_cast<seconds>(system_clock::now() - item.date).count()), 120) << name;
    }
}

TEST(RecordingItem, WebcamWithOrWithoutMicrophoneAndCursor) {
    test::TempDir dir;
    dir.write("a/webcam_with_mic.mov", "x");
    dir.write("b/webcam.mov", "x");
    dir.write("c/cursor.json", "{}");
    EXPECT_TRUE(RecordingItem::fromFolder(dir / "a").hasWebcam);
    EXPECT_TRUE(RecordingItem::fromFolder(dir / "b").hasWebcam);
    EXPECT_FALSE(RecordingItem::fromFolder(dir / "c").hasWebcam);
    EXPECT_TRUE(RecordingItem::fromFolder(dir / "c").hasCursor);
    EXPECT_FALSE(RecordingItem::fromFolder(dir / "a").hasCursor);
}

TEST(RecordingItems, OnlyFoldersWithAScreenMovieNewestFirst) {
    test::TempDir dir;
    dir.write("Recording_2025-03-04T09-15-30Z/screen.mov", "x");
    dir.write("Recording_2025-05-01T00-00-00Z/screen.mov", "x");
    dir.write("Recording_2025-04-01T00-00-00Z/cursor.json", "{}");  // no screen movie
    dir.write("Recording_2026-01-01T00-00-00Z", "a plain file");
    std::vector<std::filesystem::path> asked;
    const auto items =
        loadRecordingItems(dir.path(), [&](const std::filesystem::path& movie) -> std::optional<double> {
            asked.push_back(movie);
            if (movie.parent_path().filename() == "Recording_2025-05-01T00-00-00Z") return std::nullopt;
            return 61.5;
        });
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, "Recording_2025-05-01T00-00-00Z");
    EXPECT_EQ(items[0].formattedDuration(), "--:--");
    EXPECT_EQ(items[1].name, "Recording_2025-03-04T09-15-30Z");
    EXPECT_EQ(items[1].formattedDuration(), "1:01");
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_NE(items[0].id, items[1].id);
}

// Listing the recordings clears what killed exports left in them: the hidden partial files of
// processes that are gone, and the quick export's temporary files unless an export holds the folder.
TEST(RecordingItems, ListingClearsWhatKilledExportsLeft) {
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const std::string partial = ".Take_QuickExport." + std::to_string(ended) + "-0.partial.mp4";
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "an export holds the folder" : "no export runs");
        test::TempDir dir;
        const std::filesystem::path folder = dir / "Recording_2025-03-04T09-15-30Z";
        for (const std::string& name :
             {std::string("screen.mov"), partial, std::string("quickexport_tmp_cursor.mov"),
              std::string("quickexport_tmp_audio.m4a")})
            dir.write("Recording_2025-03-04T09-15-30Z/" + name, "x");
        std::optional<media::FolderExportLock> exporting;
        if (held) exporting.emplace(folder);
        ASSERT_EQ(loadRecordingItems(dir.path(), {}).size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(folder / partial));
        EXPECT_EQ(std::filesystem::exists(folder / "quickexport_tmp_cursor.mov"), held);
        EXPECT_EQ(std::filesystem::exists(folder / "quickexport_tmp_audio.m4a"), held);
        EXPECT_TRUE(std::filesystem::exists(folder / "screen.mov"));
    }
}

TEST(RecordingItems, MissingFolderGivesNoneAndSaysSo) {
    test::TempDir dir;
    testing::internal::CaptureStdout();
    const auto items = loadRecordingItems(dir / "missing", {});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(out.rfind("Error loading recordings: ", 0), 0u) << out;
}

}  // namespace
}  // namespace vistrel

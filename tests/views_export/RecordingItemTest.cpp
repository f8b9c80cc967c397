#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// A file of a user's in `folder` whose name is that of an export's partial file, with an inode
// that is not its own (as a file renamed or copied by hand has).
std::string usersFileNamedAsAPartialFile(const std::filesystem::path& folder) {
    const std::filesystem::path made = folder / "clip.mov";
    std::ofstream(made) << "a user's clip";
    struct stat status = {};
    ::stat(made.c_str(), &status);
    const std::string name = ".clip.vistrel-4242-" + std::to_string(status.st_ino + 1) + ".partial.mov";
    std::filesystem::rename(made, folder / name);
    return name;
}

// Listing the recordings, and the clean-up at launch, clear what killed exports left in them and
// nothing else: a partial file that no writer holds goes; the partial file of an export that still
// runs stays, and so does every file a user put there, however much its name looks like an
// export's (hidden ".partial" names, the quick export's "quickexport_tmp_" names, a partial file's
// very form).
TEST(RecordingItems, ListingAndLaunchClearWhatKilledExportsLeftAndNoUsersFile) {
    const std::pair<const char*, std::function<void(const std::filesystem::path&)>> cleanUps[] = {
        {"listing", [](const std::filesystem::path& recordings) { loadRecordingItems(recordings, {}); }},
        {"launch", [](const std::filesystem::path& recordings) { removeDeadExportFiles(recordings); }}};
    for (const auto& [when, cleanUp] : cleanUps) {
        SCOPED_TRACE(when);
        test::TempDir dir;
        const std::filesystem::path folder = dir / "Recording_2025-03-04T09-15-30Z";
        dir.write("Recording_2025-03-04T09-15-30Z/screen.mov", "x");
        std::filesystem::path killed;
        {
            const media::PartialFile partial(folder / "Recording_2025-03-04T09-15-30Z_QuickExport.mp4");
            killed = partial.path();
        }  // closed as by a process that ended: nobody holds it
        const media::PartialFile running(folder / "Recording_2025-03-04T09-15-30Z.gif");
        std::vector<std::string> usersFiles{".holiday.2024-12.partial.mov", ".myclip.4242-0.partial.mp4",
                                            ".Take.mp4.4242-0.partial", "quickexport_tmp_audio.m4a",
                                            "quickexport_tmp_cursor.mov"};
        for (const std::string& name : usersFiles)
            dir.write("Recording_2025-03-04T09-15-30Z/" + name, "mine");
        usersFiles.push_back(usersFileNamedAsAPartialFile(folder));

        cleanUp(dir.path());
        EXPECT_FALSE(std::filesystem::exists(killed));
        EXPECT_TRUE(std::filesystem::exists(running.path()));
        for (const std::string& name : usersFiles)
            EXPECT_TRUE(std::filesystem::exists(folder / name)) << name << " was removed";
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

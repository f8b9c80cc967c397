#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "TempDir.h"
#include "core/recording/RecordingFolder.h"
#include "core/recording/TrackJournal.h"
#include "media/TestMedia.h"

namespace vistrel {
namespace {

// Longer than any recording these tests make: no sample is left out for lying past the movie.
constexpr double kAnyRecordingLength = 3600;

using recording::TrackJournal;

CursorMetadata::CursorFrame frame(double t, double x, double y, bool clicking = false,
                                  std::optional<Point> scroll = std::nullopt) {
    CursorMetadata::CursorFrame f;
    f.timestamp = t;
    f.position = {x, y};
    f.type = t > 0.5 ? CursorType::iBeam : CursorType::arrow;
    f.isClicking = clicking;
    f.scrollDelta = scroll;
    return f;
}

void appendRaw(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::app | std::ios::binary) << bytes;
}

class TrackJournalTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(folder); }
    std::filesystem::path journalFile() const { return folder / recording::kTrackJournalFileName; }

    test::TempDir dir;
    std::filesystem::path folder = dir / "Recording_2025-03-14T09-26-53Z";
    recording::RecordingFolder files{folder};
};

// A repaired folder holds exactly the files a normal stop would have written from the same
// samples, byte for byte; samples before the time zero was set are forgotten as the tracker
// forgets them.
TEST_F(TrackJournalTest, RepairWritesTheFilesTheStopWouldHaveWritten) {
    const std::vector<CursorMetadata::CursorFrame> early = {frame(0.001, 5, 5)};
    const std::vector<CursorMetadata::CursorFrame> batch1 = {frame(0, 10, 20), frame(1.0 / 120, 10.5, 20.25),
                                                             frame(0.1, 11, 21, true)};
    const std::vector<CursorMetadata::CursorFrame> batch2 = {frame(0.7, 300.125, -4, false, Point{0, -3.5}),
                                                             frame(0.70000000000000007, 301, -4)};
    const KeyboardShortcutEvent save{0.333333333333, "⌘S"};
    const KeyboardShortcutEvent slash{2.5, "⌃⌥⇧⌘/"};
    {
        auto journal = TrackJournal::create(folder, {.cursor = true, .keyboard = true});
        journal->appendCursorFrames(early);
        journal->appendShortcut({0.0005, "⌘Q"});
        journal->restartCursor();
        journal->restartKeyboard();
        journal->appendCursorFrames(batch1);
        journal->appendShortcut(save);
        journal->appendCursorFrames(batch2);
        journal->appendShortcut(slash);
        EXPECT_EQ(journal->failedWrites(), 0u);
    }  // the process ends without a stop

    const auto repair = recording::repairRecordingFolder(folder);
    EXPECT_TRUE(repair.journalFound);
    EXPECT_TRUE(repair.wroteCursorTrack);
    EXPECT_TRUE(repair.wroteKeyboardEvents);
    EXPECT_FALSE(repair.wroteBasicTimeline) << "no screen movie";
    EXPECT_EQ(repair.unreadableLines, 0u);
    EXPECT_FALSE(std::filesystem::exists(journalFile()));

    CursorMetadata expectedTrack;
    expectedTrack.frames = batch1;
    expectedTrack.frames.insert(expectedTrack.frames.end(), batch2.begin(), batch2.end());
    EXPECT_EQ(test::readFile(files.cursorTrack()), expectedTrack.encode());
    EXPECT_EQ(test::readFile(files.keyboardEvents()), (KeyboardEventMetadata{{save, slash}}.encode()));

    // Nothing left to do the second time.
    EXPECT_FALSE(recording::repairRecordingFolder(folder).journalFound);
}

// The crash cuts the last line off: only that line is lost. A garbled line in between is
// skipped too; everything else is kept.
TEST_F(TrackJournalTest, ALineCutOffLosesOnlyThatLine) {
    {
        auto journal = TrackJournal::create(folder, {.cursor = true, .keyboard = false});
        journal->appendCursorFrames({frame(0, 1, 1), frame(0.01, 2, 2)});
    }
    appendRaw(journalFile(), "{\"cursor\":{\"timestamp\":0.02,\"posi\n");
    appendRaw(
        journalFile(),
        "{\"cursor\":{\"timestamp\":0.03,\"position\":[3,3],\"type\":\"arrow\",\"isClicking\":false}}\n");
    appendRaw(journalFile(), "{\"cursor\":{\"timestamp\":0.04,\"position\":[4,");

    const auto repair = recording::repairRecordingFolder(folder);
    EXPECT_EQ(repair.unreadableLines, 2u);
    const auto track = files.readCursorTrack(kAnyRecordingLength);
    ASSERT_TRUE(track);
    ASSERT_EQ(track->frames.size(), 3u);
    EXPECT_EQ(track->frames.back().timestamp, 0.03);
    EXPECT_FALSE(std::filesystem::exists(files.keyboardEvents())) << "no keyboard track";
}

// What the stop writes decides what the repair writes: cursor.json whenever the cursor was
// tracked (also empty), keyboard_events.json only with a shortcut; files already there win.
TEST_F(TrackJournalTest, RepairWritesOnlyTheMissingFilesTheRecordingWouldHave) {
    struct Case {
        const char* name;
        TrackJournal::Tracks tracks;
        bool cursorFileThere;
        bool expectCursorFile;
        bool expectKeyboardFile;
    };
    const Case cases[] = {
        {"cursor tracked, no sample", {.cursor = true, .keyboard = true}, false, true, false},
        {"nothing tracked", {.cursor = false, .keyboard = false}, false, false, false},
        {"cursor.json written before the crash", {.cursor = true, .keyboard = false}, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        if (c.cursorFileThere) std::ofstream(files.cursorTrack()) << "kept";
        TrackJournal::create(folder, c.tracks).reset();
        EXPECT_TRUE(recording::repairRecordingFolder(folder).journalFound);
        EXPECT_EQ(std::filesystem::exists(files.cursorTrack()), c.expectCursorFile);
        EXPECT_EQ(std::filesystem::exists(files.keyboardEvents()), c.expectKeyboardFile);
        if (c.cursorFileThere) {
            EXPECT_EQ(test::readFile(files.cursorTrack()), "kept");
        } else if (c.expectCursorFile) {
            EXPECT_TRUE(files.readCursorTrack(kAnyRecordingLength)->frames.empty());
        }
        EXPECT_FALSE(std::filesystem::exists(journalFile()));
    }
}

// A journal still held by its recording is not touched; once the recording is gone, it is.
// With a screen movie, the basic timeline is written from the movie's length.
TEST_F(TrackJournalTest, ARunningRecordingIsLeftAloneAndADeadOneGetsItsTimeline) {
    test::media::MovieSpec movie;
    movie.seconds = 0.5;
    test::media::makeMovie(files.screenMovie(), movie);
    auto journal = TrackJournal::create(folder, {.cursor = true, .keyboard = false});
    journal->appendCursorFrames({frame(0, 1, 1)});

    const auto whileRecording = recording::repairRecordingFolder(folder);
    EXPECT_FALSE(whileRecording.journalFound);
    EXPECT_FALSE(std::filesystem::exists(files.cursorTrack()));
    EXPECT_FALSE(std::filesystem::exists(folder / recording::basicTimelineFileName(folder)));

    journal.reset();
    const auto afterwards = recording::repairRecordingFolder(folder);
    EXPECT_TRUE(afterwards.journalFound);
    EXPECT_TRUE(afterwards.wroteCursorTrack);
    EXPECT_TRUE(afterwards.wroteBasicTimeline);
    const std::string timeline = test::readFile(folder / recording::basicTimelineFileName(folder));
    EXPECT_TRUE(std::regex_search(timeline, std::regex("duration=\"2[56]/50s\""))) << "half a second:\n"
                                                                                   << timeline;
}

// A normal stop removes the journal; nothing is repaired afterwards.
TEST_F(TrackJournalTest, ARemovedJournalLeavesNothingToRepair) {
    auto journal = TrackJournal::create(folder, {.cursor = true, .keyboard = true});
    journal->appendCursorFrames({frame(0, 1, 1)});
    journal->remove();
    journal->appendCursorFrames({frame(1, 1, 1)});  // late samples after the stop go nowhere
    journal.reset();
    EXPECT_FALSE(std::filesystem::exists(journalFile()));
    EXPECT_FALSE(recording::repairRecordingFolder(folder).journalFound);
    EXPECT_FALSE(std::filesystem::exists(files.cursorTrack()));
}

}  // namespace
}  // namespace vistrel

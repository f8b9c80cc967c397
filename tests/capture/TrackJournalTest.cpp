#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "DecodedMovie.h"
#include "MovieBoxes.h"
#include "ScreenMovieFixtures.h"
#include "TempDir.h"
#include "core/capture/ScreenMovieWriter.h"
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

// A short recording's movie as a normal stop leaves it (the real writer): pictures 10 a second
// and a tone for 2.5 s, a fragment every half second.
std::string recordedMovie(const std::filesystem::path& path) {
    constexpr std::int64_t kSecond = 1'000'000'000;
    constexpr std::int64_t kBase = 7'000 * kSecond;
    ScreenMovieWriter writer(path, test::smallSettings());
    EXPECT_EQ(writer.addAudioTrack("System Audio"), 0);
    EXPECT_TRUE(writer.startWriting());
    writer.startSession(kBase);
    for (int i = 0; i < 25; ++i) {
        const std::int64_t time = kBase + i * kSecond / 10;
        EXPECT_TRUE(writer.appendVideo(test::solidFrame(320, 180, time, 10 * i, 200 - 5 * i, 40)));
        platform::AudioBuffer tone;
        tone.presentationTimeNanos = time;
        tone.sequence = i;
        tone.continuesPrevious = i > 0;
        for (int n = 0; n < 4800; ++n) {
            const float v = static_cast<float>(0.3 * std::sin(2 * M_PI * 440.0 * (i * 4800 + n) / 48000));
            tone.samples.insert(tone.samples.end(), {v, v});
        }
        EXPECT_TRUE(writer.appendAudio(0, tone));
        if (i % 5 == 4) writer.checkpoint(time + kSecond / 10, time);
    }
    EXPECT_TRUE(writer.finish());
    return test::readFile(path);
}

// A write cut off anywhere in a movie (a power cut, a process killed mid-write) leaves a movie
// that the repair of its folder makes play up to its last whole fragment: with the recording's
// journal (it was cut off) every such movie, screen and webcam alike, is cut back to it; without
// one, a movie that does not open. A movie that was not cut off, and one that opens without a
// journal, stays byte for byte as it was. The cuts: at every top-level box boundary of a short
// recording and a few bytes either side, and in the middle of every fragment's header.
TEST_F(TrackJournalTest, ACutOffMoviePlaysUpToItsLastWholeFragmentAfterTheRepair) {
    const std::string movie = recordedMovie(dir / "recorded.mov");
    const std::vector<test::MovieBox> boxes = test::topLevelBoxes(movie);
    const auto header =
        std::find_if(boxes.begin(), boxes.end(), [](const test::MovieBox& b) { return b.type == "moov"; });
    ASSERT_NE(header, boxes.end());
    ASSERT_GE(
        std::count_if(boxes.begin(), boxes.end(), [](const test::MovieBox& b) { return b.type == "moof"; }),
        4)
        << "a fragment every half second";

    // Where the movie plays up to for a cut at `cut`: the end of its last whole box after the
    // header (the header's own end among them) that is not a fragment's header, whose samples
    // follow it; none for a cut inside the header, which leaves nothing that plays.
    const auto wholeFragmentsEnd = [&](std::uintmax_t cut) -> std::optional<std::uintmax_t> {
        std::optional<std::uintmax_t> end;
        for (auto box = header; box != boxes.end() && box->end <= cut; ++box)
            if (box->type != "moof") end = box->end;
        return end;
    };
    std::set<std::uintmax_t> cuts;
    for (const test::MovieBox& box : boxes) {
        for (const std::uintmax_t boundary : {box.start, box.end})
            for (const int offset : {-8, -1, 0, 1, 8})
                if (static_cast<std::intmax_t>(boundary) + offset > 0 && boundary + offset <= movie.size())
                    cuts.insert(boundary + offset);
        if (box.type == "moof") cuts.insert((box.start + box.end) / 2);
    }

    // What the movie cut right at each of its whole fragments' ends plays: as many pictures as it
    // holds, and as long.
    std::map<std::uintmax_t, test::DecodedMovie> played;
    const auto playedUpTo = [&](std::uintmax_t end) -> const test::DecodedMovie& {
        if (!played.count(end)) {
            const auto file = dir.write("whole/" + std::to_string(end) + ".mov", movie.substr(0, end));
            played[end] = test::decodeMovie(file, false);
        }
        return played[end];
    };
    EXPECT_EQ(playedUpTo(movie.size()).frames.size(), 25u);

    std::size_t cutInsideAFragmentHeader = 0, unopened = 0;
    for (const std::uintmax_t cut : cuts) {
        for (const bool withJournal : {true, false}) {
            SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(movie.size()) +
                         (withJournal ? ", journal" : ", no journal"));
            std::filesystem::remove_all(folder);
            std::filesystem::create_directories(folder);
            const std::string cutMovie = movie.substr(0, cut);
            const std::filesystem::path webcamMovie = folder / recording::kWebcamWithMicrophoneFileName;
            for (const auto& file : {files.screenMovie(), webcamMovie})
                std::ofstream(file, std::ios::binary) << cutMovie;
            if (withJournal) TrackJournal::create(folder, {.cursor = true, .keyboard = false}).reset();
            bool opened = true;
            try {
                test::decodeMovie(files.screenMovie(), false);
            } catch (const std::runtime_error&) {
                opened = false;
            }
            for (const test::MovieBox& box : boxes)
                if (box.type == "moof" && cut > box.start && cut < box.end) ++cutInsideAFragmentHeader;
            unopened += !opened;

            ::testing::internal::CaptureStdout();
            const auto repair = recording::repairRecordingFolder(folder);
            const std::string logged = ::testing::internal::GetCapturedStdout();

            const std::optional<std::uintmax_t> end = wholeFragmentsEnd(cut);
            const bool cutBack = end && *end < cut && (withJournal || !opened);
            const std::string expected = cutBack ? movie.substr(0, *end) : cutMovie;
            for (const auto& file : {files.screenMovie(), webcamMovie}) {
                const std::string repaired = test::readFile(file);
                EXPECT_EQ(repaired.size(), expected.size()) << file.filename();
                EXPECT_TRUE(repaired == expected) << file.filename() << ": not the movie's first bytes";
            }
            EXPECT_EQ(repair.moviesCutBack.size(), cutBack ? 2u : 0u);
            for (const auto& file : {files.screenMovie(), webcamMovie}) {
                if (!cutBack) continue;
                EXPECT_NE(logged.find("✂️ Cut " + file.string() +
                                      " back to its last whole fragment: " + std::to_string(cut - *end) +
                                      " bytes cut off, " + std::to_string(*end) + " kept\n"),
                          std::string::npos)
                    << logged;
            }
            if (!end) continue;  // a cut inside the header: nothing of it plays
            // Whatever the repair left plays, up to the movie's last whole fragment when it cut.
            test::DecodedMovie repaired;
            ASSERT_NO_THROW(repaired = test::decodeMovie(files.screenMovie(), false));
            if (!cutBack && opened) continue;
            const test::DecodedMovie& whole = playedUpTo(*end);
            EXPECT_EQ(repaired.frames.size(), whole.frames.size());
            EXPECT_NEAR(repaired.duration, whole.duration, 1e-6);
        }
    }
    EXPECT_GT(cutInsideAFragmentHeader, 0u);
    EXPECT_GT(unopened, 0u) << "a cut that leaves a movie which does not open";
}

// A movie that its writer still holds is no movie to repair, whatever its last bytes look like (a
// fragment half handed to the file as the folder is listed; here another movie's fragment header
// but its last byte, which leaves a movie that does not open); once its writer is gone it is.
TEST_F(TrackJournalTest, AMovieIsNotCutBackWhileItsWriterHoldsIt) {
    constexpr std::int64_t kSecond = 1'000'000'000;
    constexpr std::int64_t kBase = 9'000 * kSecond;
    const std::string other = recordedMovie(dir / "other.mov");
    const std::vector<test::MovieBox> boxes = test::topLevelBoxes(other);
    const auto fragmentHeader =
        std::find_if(boxes.begin(), boxes.end(), [](const test::MovieBox& b) { return b.type == "moof"; });
    ASSERT_NE(fragmentHeader, boxes.end());
    const std::string cutOff =
        other.substr(fragmentHeader->start, fragmentHeader->end - fragmentHeader->start - 1);

    auto writer = std::make_unique<ScreenMovieWriter>(files.screenMovie(), test::smallSettings());
    ASSERT_TRUE(writer->startWriting());
    writer->startSession(kBase);
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(
            writer->appendVideo(test::solidFrame(320, 180, kBase + i * kSecond / 10, 20 * i, 90, 30)));
    writer->checkpoint(kBase + 2 * kSecond, kBase + 11 * kSecond / 10);
    const std::uintmax_t written = std::filesystem::file_size(files.screenMovie());
    ASSERT_GT(written, 0u);
    appendRaw(files.screenMovie(), cutOff);
    EXPECT_THROW(test::decodeMovie(files.screenMovie(), false), std::runtime_error) << "it does not open";

    EXPECT_TRUE(recording::repairRecordingFolder(folder).moviesCutBack.empty());
    EXPECT_EQ(std::filesystem::file_size(files.screenMovie()), written + cutOff.size());

    writer.reset();  // gone without a stop
    EXPECT_EQ(recording::repairRecordingFolder(folder).moviesCutBack.size(), 1u);
    EXPECT_EQ(std::filesystem::file_size(files.screenMovie()), written);
    EXPECT_FALSE(test::decodeMovie(files.screenMovie(), false).frames.empty());
}

}  // namespace
}  // namespace vistrel

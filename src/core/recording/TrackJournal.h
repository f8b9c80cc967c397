#pragma once

// The journal of a running recording: while it records, the cursor samples and keyboard
// shortcuts go to `tracks.journal` in the recording folder as they come, so that a recording
// whose process dies (a crash, `kill -9`, a power cut) keeps its tracks. A normal stop writes
// `cursor.json` and `keyboard_events.json` as always and removes the journal; a folder that
// still has one was cut off, and `repairRecordingFolder` turns it into the normal files.
//
// The file: one JSON object per line, appended, never rewritten.
//   {"journal":1,"cursor":true,"keyboard":true}   first line: which tracks the recording keeps
//   {"cursor":{…one cursor.json frame…}}          a cursor sample, in track order
//   {"shortcut":{"timestamp":…,"combo":…}}        a keyboard shortcut, in track order
//   {"restart":"cursor"} / {"restart":"keyboard"} the track's time zero was set: forget it so far
// The recording holds an exclusive lock (flock) on the file for as long as it runs, which tells a
// live recording from a dead one; the lock goes with the process however it ends.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/editor/CursorMetadata.h"
#include "core/recording/KeyboardEvents.h"

namespace vistrel::recording {

inline constexpr const char* kTrackJournalFileName = "tracks.journal";

class TrackJournal {
public:
    struct Tracks {
        bool cursor = false;    // cursor.json is written at the stop (also when empty)
        bool keyboard = false;  // keyboard_events.json is written when a shortcut was pressed
    };

    // Creates the journal in `folder` (replacing one left there) and locks it. Throws
    // std::system_error when it cannot be created.
    static std::unique_ptr<TrackJournal> create(const std::filesystem::path& folder, Tracks tracks);
    // Closes (and unlocks) the file; it stays on disk unless remove() was called.
    ~TrackJournal();
    TrackJournal(const TrackJournal&) = delete;
    TrackJournal& operator=(const TrackJournal&) = delete;

    // Each call writes its lines with one system call (any thread; calls are serialised), and
    // syncs the file to the disk at most once a second. A failed write is counted, never thrown:
    // the recording goes on and the stop still writes the normal files.
    void appendCursorFrames(const std::vector<CursorMetadata::CursorFrame>& frames);
    void appendShortcut(const KeyboardShortcutEvent& event);
    void restartCursor();
    void restartKeyboard();
    std::size_t failedWrites() const;

    // Removes the file (after the stop wrote the normal files).
    void remove();
    const std::filesystem::path& path() const { return path_; }

private:
    TrackJournal(std::filesystem::path path, int fd);
    void writeLines(const std::string& lines);

    std::filesystem::path path_;
    int fd_ = -1;
    mutable std::mutex mutex_;
    std::size_t failedWrites_ = 0;
    std::chrono::steady_clock::time_point lastSync_;
};

// What a repair did.
struct FolderRepair {
    bool journalFound = false;  // the folder held the journal of a recording that no longer runs
    bool wroteCursorTrack = false;
    bool wroteKeyboardEvents = false;
    bool wroteBasicTimeline = false;
    std::size_t unreadableLines = 0;                   // lines left out (a line cut off by the crash)
    std::vector<std::filesystem::path> moviesCutBack;  // to their last whole fragments
};

// Makes a recording folder whose recording was cut off look like an ordinary one: when it holds
// a journal that no running recording holds, its movies (screen and webcam) are cut back to their
// last whole fragments (media::cutBackToWholeFragments: a write cut off inside a fragment's
// header can leave a movie that does not open), the missing `cursor.json` and
// `keyboard_events.json` are written from the journal (atomically, as the stop writes them), the
// missing basic timeline from the screen movie's readable length, and the journal is removed.
// Files that exist are left alone. In a folder without a journal only a movie that does not open
// and was cut off is cut back (a power cut can take the journal too); a movie that opens, and
// a movie or folder whose recording still runs, is not touched. Never throws: problems are
// logged (and what was cut off, in bytes, with the movie's path), and whatever could not be
// repaired is left for the next attempt. Everything that reads a recording folder (the
// recordings browser, every export) calls it first.
FolderRepair repairRecordingFolder(const std::filesystem::path& folder);

}  // namespace vistrel::recording

#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/support/Uuid.h"

namespace vistrel {

// The summary of one recording folder in the recordings browser. Equal when the folders are.
struct RecordingItem {
    Uuid id;                    // new for every item built: identifies the item's row
    std::filesystem::path url;  // the recording folder
    std::string name;           // the folder's name
    std::chrono::system_clock::time_point date;
    // The screen movie's duration in seconds, once loaded; a load leaves it absent for a movie
    // that cannot be played.
    std::optional<double> duration;
    bool hasWebcam = false;
    bool hasCursor = false;

    // Reads the folder: its date from the name ("Recording_2025-03-04T09-15-30Z"), else the
    // folder's creation date, else now; the webcam and cursor files.
    static RecordingItem fromFolder(const std::filesystem::path& folder);

    // "62:05" for 3725 s, "0:59" for 59.9 s, "--:--" without a usable duration.
    std::string formattedDuration() const;
    // What the list shows of the movie: its duration, or "Cannot be played" after a load that
    // found none.
    std::string playbackText() const;
    bool canBePlayed() const { return duration.has_value(); }

    bool operator==(const RecordingItem& other) const { return url == other.url; }
};

// Loads the duration of a movie in seconds, or nothing when it cannot be played.
using MovieDurationLoader = std::function<std::optional<double>(const std::filesystem::path& movie)>;

// The recordings of a recordings folder: its direct subfolders holding a "screen.mov", with
// their durations loaded one after another, newest first (equal dates keep the listing's
// order). A folder that cannot be listed prints "Error loading recordings: …" and gives none.
// Each recording is repaired first when it was cut off, and cleared of what killed exports left
// in it (media::removeDeadPartialFiles).
std::vector<RecordingItem> loadRecordingItems(const std::filesystem::path& recordingsFolder,
                                              const MovieDurationLoader& loadDuration);

// Clears every recording of the recordings folder of what killed or crashed exports left in it
// (media::removeDeadPartialFiles), keeping the files of exports that still run, in this process
// or another. The application does it at launch, off the main thread, so that a recording nobody
// exports or lists again does not keep them.
void removeDeadExportFiles(const std::filesystem::path& recordingsFolder);

}  // namespace vistrel

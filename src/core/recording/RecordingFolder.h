#pragma once

// A recording folder: what the capture writes into it and what the exports, the recordings
// browser and the windows read from it. Every file name of a recording lives here, and each
// file has one reader (next to its value type in this module or in core/editor).
//
//   screen.mov              the screen movie (fragmented QuickTime; system audio, second input,
//                           microphone tracks)
//   webcam_with_mic.mov     the webcam movie with the microphone, or
//   webcam.mov              the webcam movie without sound
//   cursor.json             the cursor track (core/editor/CursorMetadata.h)
//   keyboard_events.json    the keyboard shortcuts, only when one was pressed (KeyboardEvents.h)
//   recording_info.json     the recorded display and area (RecordingInfo.h)
//   <folder name>.fcpxml    the basic timeline written at the end of a recording

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/editor/CursorMetadata.h"

namespace vistrel::recording {

inline constexpr const char* kScreenMovieFileName = "screen.mov";
inline constexpr const char* kWebcamWithMicrophoneFileName = "webcam_with_mic.mov";
inline constexpr const char* kWebcamFileName = "webcam.mov";
inline constexpr const char* kCursorFileName = "cursor.json";
inline constexpr const char* kKeyboardEventsFileName = "keyboard_events.json";
inline constexpr const char* kRecordingInfoFileName = "recording_info.json";

// The webcam movie's name as the capture writes it: with the microphone or without sound.
inline const char* webcamFileName(bool withMicrophone) {
    return withMicrophone ? kWebcamWithMicrophoneFileName : kWebcamFileName;
}

// How the readers of a recording's files treat them: a missing file reads as none; a file that
// is there but cannot be read (malformed, or a folder under the name) also reads as none, and
// the reason goes to the caller's `problem` callback, which says what it does without it.
using ReadProblem = std::function<void(const std::string& reason)>;

// How far a cursor sample may lie outside the screen movie (seconds) and still be used: the
// tracker starts and stops a moment apart from the movie.
inline constexpr double kCursorTrackMargin = 1.0;

// "<folder name>.fcpxml": the basic timeline's file name.
std::string basicTimelineFileName(const std::filesystem::path& folder);

// The paths of one recording folder's files.
struct RecordingFolder {
    std::filesystem::path folder;

    std::filesystem::path screenMovie() const { return folder / kScreenMovieFileName; }
    std::filesystem::path cursorTrack() const { return folder / kCursorFileName; }
    std::filesystem::path keyboardEvents() const { return folder / kKeyboardEventsFileName; }
    std::filesystem::path recordingInfo() const { return folder / kRecordingInfoFileName; }

    bool hasScreenMovie() const;
    // The webcam movie there is: webcam_with_mic.mov when it exists, else webcam.mov; none
    // when neither is a file.
    std::optional<std::filesystem::path> webcamMovie() const;
    // The cursor track of cursor.json (see ReadProblem) as an export uses it with a screen movie
    // of `movieDuration` seconds: samples outside -kCursorTrackMargin … movieDuration +
    // kCursorTrackMargin (a damaged or hand-edited timestamp) are left out, with one log line,
    // so that what is drawn from the track stays bounded by the movie's length.
    std::optional<CursorMetadata> readCursorTrack(double movieDuration,
                                                  const ReadProblem& problem = {}) const;
};

// The cursor track in `file`, bounded by a movie of `movieDuration` seconds as
// RecordingFolder::readCursorTrack bounds it, for a caller that names the file itself (the
// editor's clip). Throws what CursorMetadata::read throws.
CursorMetadata readCursorTrack(const std::filesystem::path& file, double movieDuration);

}  // namespace vistrel::recording

#pragma once

#include <filesystem>
#include <optional>

namespace vistrel {

// Writes the basic Final Cut Pro timeline of a finished recording: "<folder name>.fcpxml" in
// the folder, atomically. The screen movie (and the webcam movie, when given) are assets and
// lie on the timeline with the movie's real duration; export options at their defaults without
// a cursor layer. Returns the file's path; throws (std::exception) when the screen movie
// cannot be read or the file cannot be written, leaving any earlier file untouched.
std::filesystem::path writeBasicTimeline(const std::filesystem::path& recordingFolder,
                                         const std::optional<std::filesystem::path>& webcamMovie);

}  // namespace vistrel

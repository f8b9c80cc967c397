#include "core/recording/RecordingFolder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "core/support/Log.h"

namespace vistrel::recording {

namespace {

bool isFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

std::string seconds(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end) + " s";
}

// Leaves out the samples outside the movie (plus the margin), keeping the others in their order.
void keepSamplesWithin(CursorMetadata& track, double movieDuration) {
    const double last =
        (std::isfinite(movieDuration) ? std::max(0.0, movieDuration) : 0.0) + kCursorTrackMargin;
    const auto outside = [&](const CursorMetadata::CursorFrame& f) {
        return !(f.timestamp >= -kCursorTrackMargin && f.timestamp <= last);
    };
    const auto firstOutside = std::find_if(track.frames.begin(), track.frames.end(), outside);
    if (firstOutside == track.frames.end()) return;
    const double example = firstOutside->timestamp;
    const auto kept = std::remove_if(track.frames.begin(), track.frames.end(), outside);
    const auto dropped = std::distance(kept, track.frames.end());
    track.frames.erase(kept, track.frames.end());
    log::diagnostic("⚠️ cursor.json: ignored " + std::to_string(dropped) + " of " +
                    std::to_string(track.frames.size() + dropped) + " samples outside the " +
                    seconds(movieDuration) + " movie (the first at " + seconds(example) + ")");
}

}  // namespace

std::string basicTimelineFileName(const std::filesystem::path& folder) {
    std::filesystem::path normal = folder.lexically_normal();
    if (normal.filename().empty()) normal = normal.parent_path();  // a trailing separator
    return normal.filename().string() + ".fcpxml";
}

bool RecordingFolder::hasScreenMovie() const { return isFile(screenMovie()); }

std::optional<std::filesystem::path> RecordingFolder::webcamMovie() const {
    for (const char* name : {kWebcamWithMicrophoneFileName, kWebcamFileName})
        if (isFile(folder / name)) return folder / name;
    return std::nullopt;
}

std::optional<CursorMetadata> RecordingFolder::readCursorTrack(double movieDuration,
                                                               const ReadProblem& problem) const {
    const std::filesystem::path file = cursorTrack();
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return std::nullopt;
    try {
        return recording::readCursorTrack(file, movieDuration);
    } catch (const std::exception& e) {
        if (problem) problem(e.what());
        return std::nullopt;
    }
}

CursorMetadata readCursorTrack(const std::filesystem::path& file, double movieDuration) {
    CursorMetadata track = CursorMetadata::read(file);
    keepSamplesWithin(track, movieDuration);
    return track;
}

}  // namespace vistrel::recording

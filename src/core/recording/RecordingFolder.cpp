#include "core/recording/RecordingFolder.h"

#include <system_error>

namespace vistrel::recording {

namespace {

bool isFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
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

std::optional<CursorMetadata> RecordingFolder::readCursorTrack(const ReadProblem& problem) const {
    const std::filesystem::path file = cursorTrack();
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return std::nullopt;
    try {
        return CursorMetadata::read(file);
    } catch (const std::exception& e) {
        if (problem) problem(e.what());
        return std::nullopt;
    }
}

}  // namespace vistrel::recording

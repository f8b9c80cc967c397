#pragma once

// The project document: one recording's whole edit (clips, audio tracks, zoom regions,
// camera keyframes, settings) with its identity, name and dates, stored as one regular JSON
// file of the content type "com.quenbar.vistrel.project".

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/editor/AudioTrack.h"
#include "core/editor/CameraKeyframe.h"
#include "core/editor/ProjectSettings.h"
#include "core/editor/VideoClip.h"
#include "core/editor/ZoomRegion.h"
#include "core/support/Iso8601.h"
#include "core/support/JsonFwd.h"
#include "core/support/Uuid.h"

namespace vistrel {

inline constexpr std::string_view projectContentType = "com.quenbar.vistrel.project";
inline constexpr std::string_view projectFileExtension = "vistrel";

struct OrvaneProject {
    // A default-made project is a new one: a fresh id, "Untitled", created and modified now
    // (two readings of the clock, creation first), empty lists and the default settings.
    Uuid id = Uuid::random();
    std::string name = "Untitled";
    WallClock::time_point createdDate = WallClock::now();
    WallClock::time_point modifiedDate = WallClock::now();
    std::vector<VideoClip> clips;
    std::vector<AudioTrack> audioTracks;
    std::vector<ZoomRegion> zoomRegions;
    std::vector<CameraKeyframe> cameraKeyframes;
    ProjectSettings settings;

    // The later of the greatest clip end and the greatest audio-track end (start + duration);
    // an empty list counts as 0. In/out points, zoom regions and keyframes play no part.
    double duration() const;
};

// Why a project file could not be read before its bytes were even looked at. The codes are
// the file-reading error codes the document system reports.
class ProjectReadError : public std::runtime_error {
public:
    enum class Code {
        fileReadUnknown = 256,      // the file exists but could not be read
        fileReadCorruptFile = 259,  // not a regular file (a folder, say)
        fileReadNoSuchFile = 260,
    };
    ProjectReadError(Code code, const std::filesystem::path& path);
    Code code() const { return code_; }

private:
    Code code_;
};

// Project bytes → project. Malformed JSON, a missing or wrongly typed key, an unknown
// enumeration text, an ill-formed UUID, URL or date (including a fractional second), or an
// effect with no or several case keys throws json::DecodingError; no partial project.
OrvaneProject readProject(std::string_view bytes);

// Reads the regular file at `path`. A folder or other non-regular file throws
// ProjectReadError (fileReadCorruptFile), a missing file fileReadNoSuchFile; then as
// readProject.
OrvaneProject readProjectFile(const std::filesystem::path& path);

// The bytes of a save made at `saveTime`: a copy of the project whose modifiedDate is
// `saveTime`, pretty-printed with keys sorted at every depth and "/" written as "\/". The
// project itself is not changed. A NaN or infinite number anywhere throws json::EncodingError.
std::string projectFileBytes(const OrvaneProject& project, WallClock::time_point saveTime = WallClock::now());

// Saves the project to `path` as projectFileBytes does, atomically: the bytes are made first
// and written to a temporary file beside the destination that then replaces it, so an
// encoding or disk failure leaves any existing document untouched. Throws
// json::EncodingError or std::system_error.
void saveProjectFile(const OrvaneProject& project, const std::filesystem::path& path,
                     WallClock::time_point saveTime = WallClock::now());

namespace json {
// The top-level object: "audioTracks", "cameraKeyframes", "clips", "createdDate", "id",
// "modifiedDate", "name", "settings", "zoomRegions", all required.
Value toJson(const OrvaneProject& project);
OrvaneProject asOrvaneProject(const Value& value, const std::string& path);
}  // namespace json

}  // namespace vistrel

#include "core/editor/OrvaneProject.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/support/AtomicFile.h"
#include "core/support/JsonValues.h"

namespace vistrel {
namespace {

template <class Item>
double latestEnd(const std::vector<Item>& items) {
    if (items.empty()) return 0;
    double end = items.front().startTime + items.front().duration;
    for (const Item& item : items) end = std::max(end, item.startTime + item.duration);
    return end;
}

std::string readErrorMessage(ProjectReadError::Code code, const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    switch (code) {
        case ProjectReadError::Code::fileReadCorruptFile:
            return "The file \"" + name + "\" couldn't be opened because it isn't in the correct format.";
        case ProjectReadError::Code::fileReadNoSuchFile:
            return "The file \"" + name + "\" couldn't be opened because there is no such file.";
        case ProjectReadError::Code::fileReadUnknown:
            break;
    }
    return "The file \"" + name + "\" couldn't be opened.";
}

template <class Item, class Reader>
std::vector<Item> readList(const json::ObjectReader& reader, std::string_view key, Reader readItem) {
    const json::Value& array = reader.array(key);
    std::vector<Item> items;
    items.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i) {
        items.push_back(readItem(array[i], reader.pathOf(key) + "[" + std::to_string(i) + "]"));
    }
    return items;
}

// The document's dates are clock time points, which count nanoseconds and so reach only from
// late 1677 to early 2262. A stored date outside that span is refused: converting it would
// overflow and wrap round to some other date, which the next save would then write.
WallClock::time_point readDate(const json::ObjectReader& reader, std::string_view key) {
    using namespace std::chrono;
    const std::string path = reader.pathOf(key);
    const Seconds date = json::asDate(reader.required(key), path);
    const auto earliest = ceil<seconds>(WallClock::time_point::min());
    const auto latest = floor<seconds>(WallClock::time_point::max());
    if (date < earliest || date > latest) {
        json::fail(path, "the date " + reader.string(key) + " lies outside the dates this system can hold (" +
                             formatISO8601(earliest) + " to " + formatISO8601(latest) + ")");
    }
    return date;
}

template <class Item>
json::Value writeList(const std::vector<Item>& items) {
    json::Value array = json::Value::array();
    for (const Item& item : items) array.push_back(json::toJson(item));
    return array;
}

}  // namespace

double OrvaneProject::duration() const { return std::max(latestEnd(clips), latestEnd(audioTracks)); }

ProjectReadError::ProjectReadError(Code code, const std::filesystem::path& path)
    : std::runtime_error(readErrorMessage(code, path)), code_(code) {}

OrvaneProject readProject(std::string_view bytes) { return json::asOrvaneProject(json::parse(bytes), ""); }

OrvaneProject readProjectFile(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        throw ProjectReadError(ProjectReadError::Code::fileReadNoSuchFile, path);
    }
    if (error) throw ProjectReadError(ProjectReadError::Code::fileReadUnknown, path);
    if (status.type() != std::filesystem::file_type::regular) {
        throw ProjectReadError(ProjectReadError::Code::fileReadCorruptFile, path);
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) throw ProjectReadError(ProjectReadError::Code::fileReadUnknown, path);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) throw ProjectReadError(ProjectReadError::Code::fileReadUnknown, path);
    return readProject(bytes);
}

std::string projectFileBytes(const OrvaneProject& project, WallClock::time_point saveTime) {
    OrvaneProject copy = project;
    copy.modifiedDate = saveTime;
    return json::write(json::toJson(copy), {.prettyPrinted = true, .sortedKeys = true});
}

void saveProjectFile(const OrvaneProject& project, const std::filesystem::path& path,
                     WallClock::time_point saveTime) {
    const std::string bytes = projectFileBytes(project, saveTime);
    writeFileAtomically(path, bytes);
}

namespace json {

Value toJson(const OrvaneProject& project) {
    Value object = Value::object();
    object["audioTracks"] = writeList(project.audioTracks);
    object["cameraKeyframes"] = writeList(project.cameraKeyframes);
    object["clips"] = writeList(project.clips);
    object["createdDate"] = dateToJson(project.createdDate);
    object["id"] = toJson(project.id);
    object["modifiedDate"] = dateToJson(project.modifiedDate);
    object["name"] = project.name;
    object["settings"] = toJson(project.settings);
    object["zoomRegions"] = writeList(project.zoomRegions);
    return object;
}

OrvaneProject asOrvaneProject(const Value& value, const std::string& path) {
    ObjectReader reader(value, path);
    OrvaneProject project;
    project.id = asUuid(reader.required("id"), reader.pathOf("id"));
    project.name = reader.string("name");
    project.createdDate = readDate(reader, "createdDate");
    project.modifiedDate = readDate(reader, "modifiedDate");
    project.clips = readList<VideoClip>(reader, "clips", asVideoClip);
    project.audioTracks = readList<AudioTrack>(reader, "audioTracks", asAudioTrack);
    project.zoomRegions = readList<ZoomRegion>(reader, "zoomRegions", asZoomRegion);
    project.cameraKeyframes = readList<CameraKeyframe>(reader, "cameraKeyframes", asCameraKeyframe);
    project.settings = asProjectSettings(reader.required("settings"), reader.pathOf("settings"));
    return project;
}

}  // namespace json
}  // namespace vistrel

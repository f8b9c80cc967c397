#include "core/recording/RecordingInfo.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/recording/RecordingFolder.h"
#include "core/support/Json.h"

namespace vistrel {
namespace {

// An array of arrays of numbers; none when the first two arrays do not hold two numbers each.
std::optional<Rect> lenientRect(const json::Value& value, const std::string& path) {
    const json::Value& outer = json::asArray(value, path);
    std::vector<std::vector<double>> pairs;
    for (std::size_t i = 0; i < outer.size(); ++i) {
        const std::string itemPath = path + "[" + std::to_string(i) + "]";
        const json::Value& inner = json::asArray(outer[i], itemPath);
        std::vector<double> numbers;
        for (std::size_t j = 0; j < inner.size(); ++j)
            numbers.push_back(json::asNumber(inner[j], itemPath + "[" + std::to_string(j) + "]"));
        pairs.push_back(std::move(numbers));
    }
    if (pairs.size() < 2 || pairs[0].size() < 2 || pairs[1].size() < 2) return std::nullopt;
    return Rect{{pairs[0][0], pairs[0][1]}, {pairs[1][0], pairs[1][1]}};
}

}  // namespace

std::string encodeRecordingInfo(const RecordingInfo& info) {
    json::Value value = json::Value::object();
    value["displayID"] = info.displayID;
    value["displayWidth"] = info.displayWidth;
    value["displayHeight"] = info.displayHeight;
    value["screenBounds"] = json::toJson(info.screenBounds);
    if (info.cropRect) value["cropRect"] = json::toJson(*info.cropRect);
    value["displayScale"] = info.displayScale;
    if (info.frameRate) value["frameRate"] = *info.frameRate;
    return json::write(value, {.prettyPrinted = true, .sortedKeys = false});
}

RecordingInfo decodeRecordingInfo(std::string_view bytes) {
    const json::Value root = json::parse(bytes);
    json::asObject(root, "");
    json::ObjectReader reader(root, "");
    RecordingInfo info;
    info.displayID = reader.integer("displayID");
    info.displayWidth = reader.integer("displayWidth");
    info.displayHeight = reader.integer("displayHeight");
    info.screenBounds =
        lenientRect(reader.required("screenBounds"), reader.pathOf("screenBounds"))
            .value_or(Rect{
                {0, 0}, {static_cast<double>(info.displayWidth), static_cast<double>(info.displayHeight)}});
    if (const json::Value* crop = reader.optional("cropRect"))
        info.cropRect = lenientRect(*crop, reader.pathOf("cropRect"));
    if (const json::Value* scale = reader.optional("displayScale"); scale && scale->is_number()) {
        const double value = scale->get<double>();
        if (value > 0 && std::isfinite(value)) info.displayScale = value;
    }
    if (const json::Value* rate = reader.optional("frameRate"); rate && rate->is_number()) {
        const double value = rate->get<double>();
        if (value > 0 && std::isfinite(value)) info.frameRate = value;
    }
    return info;
}

std::optional<RecordingInfo> readRecordingInfo(const std::filesystem::path& recordingFolder,
                                               const std::function<void(const std::string&)>& problem) {
    const std::filesystem::path file = recordingFolder / recording::kRecordingInfoFileName;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return std::nullopt;
    try {
        std::ifstream in(file, std::ios::binary);
        if (!in) throw std::system_error(errno, std::generic_category(), "cannot read " + file.string());
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return decodeRecordingInfo(bytes.str());
    } catch (const std::exception& e) {
        if (problem) problem(e.what());
        return std::nullopt;
    }
}

}  // namespace vistrel

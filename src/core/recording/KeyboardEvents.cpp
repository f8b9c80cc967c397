#include "core/recording/KeyboardEvents.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "core/support/AtomicFile.h"
#include "core/support/Json.h"

namespace vistrel {

std::string KeyboardEventMetadata::encode() const {
    json::Value root = json::Value::object();
    json::Value list = json::Value::array();
    for (const auto& event : events) {
        json::Value item = json::Value::object();
        item["timestamp"] = event.timestamp;
        item["combo"] = event.combo;
        list.push_back(std::move(item));
    }
    root["events"] = std::move(list);
    return json::write(root);
}

KeyboardEventMetadata KeyboardEventMetadata::decode(std::string_view bytes) {
    const json::Value root = json::parse(bytes);
    json::ObjectReader reader(json::asObject(root, ""), "");
    const json::Value& list = reader.array("events");
    KeyboardEventMetadata metadata;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string path = reader.pathOf("events") + "[" + std::to_string(i) + "]";
        json::ObjectReader item(json::asObject(list[i], path), path);
        metadata.events.push_back({item.number("timestamp"), item.string("combo")});
    }
    return metadata;
}

void KeyboardEventMetadata::write(const std::filesystem::path& file) const {
    writeFileAtomically(file, encode());
}

KeyboardEventMetadata KeyboardEventMetadata::read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory), file.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return decode(bytes.str());
}

}  // namespace vistrel

#include "core/editor/CursorMetadata.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/support/AtomicFile.h"
#include "core/support/JsonValues.h"

namespace vistrel {
namespace {

CursorMetadata::State stateOf(const CursorMetadata::CursorFrame& frame) {
    return {frame.position, frame.type, frame.isClicking, frame.swayAngle.value_or(0)};
}

}  // namespace

size_t firstFrameNotBefore(const std::vector<CursorMetadata::CursorFrame>& frames, double time) {
    if (frames.empty()) return 0;
    size_t low = 0;
    size_t high = frames.size() - 1;
    while (low < high) {
        const size_t mid = (low + high) / 2;
        if (frames[mid].timestamp < time) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

std::optional<CursorMetadata::State> CursorMetadata::position(double time) const {
    if (frames.empty()) return std::nullopt;
    const size_t low = firstFrameNotBefore(frames, time);
    const CursorFrame& previous = frames[low == 0 ? 0 : low - 1];
    if (previous.timestamp >= time) return stateOf(previous);
    const CursorFrame& next = frames[low];
    if (next.timestamp <= time) return stateOf(next);
    const double span = next.timestamp - previous.timestamp;
    if (span <= 0) return stateOf(previous);

    const double u = (time - previous.timestamp) / span;
    const double s = u * u * (3 - 2 * u);
    const double fromSway = previous.swayAngle.value_or(0);
    const double toSway = next.swayAngle.value_or(0);
    State state;
    state.position = Point{previous.position.x + (next.position.x - previous.position.x) * s,
                           previous.position.y + (next.position.y - previous.position.y) * s};
    state.type = previous.type;
    state.isClicking = previous.isClicking || next.isClicking;
    state.swayAngle = fromSway + (toSway - fromSway) * s;
    return state;
}

std::vector<CursorMetadata::ClickEvent> CursorMetadata::clickEvents() const {
    std::vector<ClickEvent> events;
    bool wasClicking = false;
    for (const CursorFrame& frame : frames) {
        if (frame.isClicking && !wasClicking) events.push_back({frame.timestamp, frame.position});
        wasClicking = frame.isClicking;
    }
    return events;
}

// A track holds up to a million samples, so the file is written and read one frame at a
// time instead of through a document tree of the whole track. The text is exactly what
// json::write gives for json::toJson(*this).
std::string CursorMetadata::encode() const {
    if (frames.empty()) return json::write(json::toJson(*this));
    std::string out = "{\n  \"frames\" : [";
    for (size_t i = 0; i < frames.size(); ++i) {
        out += i == 0 ? "\n    " : ",\n    ";
        // One frame at depth 0, indented to its depth 2 in the file.
        const std::string frame = json::write(json::toJson(frames[i]));
        for (char c : frame) {
            out += c;
            if (c == '\n') out += "    ";
        }
    }
    out += "\n  ]\n}";
    return out;
}

CursorMetadata CursorMetadata::decode(std::string_view bytes) {
    // Each element of the top-level "frames" array is turned into a frame as soon as it is
    // parsed and then dropped from the tree.
    std::vector<CursorFrame> decoded;
    std::string topLevelKey;
    bool inFrames = false;
    const auto callback = [&](int depth, json::Value::parse_event_t event, json::Value& parsed) {
        using Event = json::Value::parse_event_t;
        if (depth == 1 && event == Event::key) topLevelKey = parsed.get<std::string>();
        if (depth == 1 && event == Event::array_start && topLevelKey == "frames") {
            inFrames = true;
            decoded.clear();  // a repeated key: the last one counts
        }
        if (depth == 1 && event == Event::array_end) inFrames = false;
        const bool elementDone =
            event == Event::object_end || event == Event::array_end || event == Event::value;
        if (inFrames && depth == 2 && elementDone) {
            decoded.push_back(json::asCursorFrame(parsed, "frames[" + std::to_string(decoded.size()) + "]"));
            return false;
        }
        return true;
    };
    json::Value root;
    try {
        root = json::Value::parse(bytes.begin(), bytes.end(), callback);
    } catch (const json::Value::exception& error) {
        // Malformed text, or a number too large for a double ("1e400").
        throw json::DecodingError(std::string("The given data was not valid JSON: ") + error.what());
    }
    // What is left checks the shape: an object whose "frames" is an array (now empty).
    CursorMetadata metadata = json::asCursorMetadata(root, "");
    metadata.frames = std::move(decoded);
    return metadata;
}

void CursorMetadata::write(const std::filesystem::path& file) const { writeFileAtomically(file, encode()); }

CursorMetadata CursorMetadata::read(const std::filesystem::path& file) {
    std::error_code error;
    if (std::filesystem::is_directory(file, error)) {
        throw std::system_error(EISDIR, std::generic_category(),
                                "Cannot read the cursor track " + file.string());
    }
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        throw std::system_error(errno ? errno : ENOENT, std::generic_category(),
                                "Cannot read the cursor track " + file.string());
    }
    std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (stream.bad()) {
        throw std::system_error(EIO, std::generic_category(),
                                "Cannot read the cursor track " + file.string());
    }
    return decode(bytes);
}

namespace json {

Value toJson(CursorType type) { return std::string(rawValue(type)); }

CursorType asCursorType(const Value& value, const std::string& path) {
    return asRawValue(value, path, cursorTypeFromRawValue, "CursorType");
}

Value toJson(const CursorMetadata::CursorFrame& frame) {
    Value object = Value::object();
    object["timestamp"] = frame.timestamp;
    object["position"] = toJson(frame.position);
    object["type"] = toJson(frame.type);
    object["isClicking"] = frame.isClicking;
    if (frame.scrollDelta) object["scrollDelta"] = toJson(*frame.scrollDelta);
    if (frame.swayAngle) object["swayAngle"] = *frame.swayAngle;
    return object;
}

Value toJson(const CursorMetadata& metadata) {
    Value frames = Value::array();
    frames.get_ref<Value::array_t&>().reserve(metadata.frames.size());
    for (const CursorMetadata::CursorFrame& frame : metadata.frames) frames.push_back(toJson(frame));
    Value root = Value::object();
    root["frames"] = std::move(frames);
    return root;
}

CursorMetadata::CursorFrame asCursorFrame(const Value& value, const std::string& path) {
    ObjectReader reader(value, path);
    CursorMetadata::CursorFrame frame;
    frame.timestamp = reader.number("timestamp");
    frame.position = asPoint(reader.required("position"), reader.pathOf("position"));
    frame.type = asCursorType(reader.required("type"), reader.pathOf("type"));
    frame.isClicking = reader.boolean("isClicking");
    if (const Value* delta = reader.optional("scrollDelta")) {
        frame.scrollDelta = asPoint(*delta, reader.pathOf("scrollDelta"));
    }
    if (const Value* sway = reader.optional("swayAngle"))
        frame.swayAngle = asNumber(*sway, reader.pathOf("swayAngle"));
    return frame;
}

CursorMetadata asCursorMetadata(const Value& value, const std::string& path) {
    ObjectReader reader(value, path);
    const Value& frames = reader.array("frames");
    const std::string framesPath = reader.pathOf("frames");
    CursorMetadata metadata;
    metadata.frames.reserve(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        metadata.frames.push_back(asCursorFrame(frames[i], framesPath + "[" + std::to_string(i) + "]"));
    }
    return metadata;
}

}  // namespace json
}  // namespace vistrel

#include "core/editor/VideoClip.h"

#include <array>

#include "core/support/JsonValues.h"

namespace vistrel {

VideoClip VideoClip::screenRecording(std::string name, std::optional<Url> sourceURL, double duration) {
    VideoClip clip;
    clip.id = Uuid::random();
    clip.name = std::move(name);
    clip.sourceURL = std::move(sourceURL);
    clip.duration = duration;
    clip.outPoint = duration;
    return clip;
}

namespace json {

Value toJson(const VideoClip& clip) {
    Value object = Value::object();
    if (clip.cursorMetadataURL) object["cursorMetadataURL"] = toJson(*clip.cursorMetadataURL);
    object["duration"] = clip.duration;
    Value effects = Value::array();
    for (const VideoEffect& effect : clip.effects) effects.push_back(toJson(effect));
    object["effects"] = std::move(effects);
    object["id"] = toJson(clip.id);
    object["inPoint"] = clip.inPoint;
    object["name"] = clip.name;
    object["opacity"] = clip.opacity;
    object["outPoint"] = clip.outPoint;
    if (clip.sourceURL) object["sourceURL"] = toJson(*clip.sourceURL);
    object["startTime"] = clip.startTime;
    object["transform"] = toJson(clip.transform);
    object["type"] = std::string(rawValue(clip.type));
    return object;
}

VideoClip asVideoClip(const Value& value, const std::string& path) {
    ObjectReader reader(value, path);
    VideoClip clip;
    clip.id = asUuid(reader.required("id"), reader.pathOf("id"));
    clip.name = reader.string("name");
    if (const Value* url = reader.optional("sourceURL"))
        clip.sourceURL = asUrl(*url, reader.pathOf("sourceURL"));
    clip.startTime = reader.number("startTime");
    clip.duration = reader.number("duration");
    clip.inPoint = reader.number("inPoint");
    clip.outPoint = reader.number("outPoint");
    clip.type = asRawValue(reader.required("type"), reader.pathOf("type"), videoClipTrackTypeFromRawValue,
                           "TrackType");
    clip.opacity = reader.number("opacity");
    clip.transform = asClipTransform(reader.required("transform"), reader.pathOf("transform"));
    const Value& effects = reader.array("effects");
    for (std::size_t i = 0; i < effects.size(); ++i) {
        clip.effects.push_back(
            asVideoEffect(effects[i], reader.pathOf("effects") + "[" + std::to_string(i) + "]"));
    }
    if (const Value* url = reader.optional("cursorMetadataURL")) {
        clip.cursorMetadataURL = asUrl(*url, reader.pathOf("cursorMetadataURL"));
    }
    return clip;
}

}  // namespace json
}  // namespace vistrel

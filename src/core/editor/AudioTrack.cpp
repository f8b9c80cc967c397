#include "core/editor/AudioTrack.h"

#include "core/support/JsonValues.h"

namespace vistrel {

namespace json {

Value toJson(const AudioTrack& track) {
    Value object = Value::object();
    object["duration"] = track.duration;
    object["id"] = toJson(track.id);
    object["isMuted"] = track.isMuted;
    object["name"] = track.name;
    if (track.sourceURL) object["sourceURL"] = toJson(*track.sourceURL);
    object["startTime"] = track.startTime;
    object["type"] = std::string(rawValue(track.type));
    object["volume"] = track.volume;
    return object;
}

AudioTrack asAudioTrack(const Value& value, const std::string& path) {
    ObjectReader reader(value, path);
    AudioTrack track;
    track.id = asUuid(reader.required("id"), reader.pathOf("id"));
    track.name = reader.string("name");
    if (const Value* url = reader.optional("sourceURL"))
        track.sourceURL = asUrl(*url, reader.pathOf("sourceURL"));
    track.startTime = reader.number("startTime");
    track.duration = reader.number("duration");
    track.volume = reader.number("volume");
    track.isMuted = reader.boolean("isMuted");
    track.type =
        asRawValue(reader.required("type"), reader.pathOf("type"), audioTrackTypeFromRawValue, "TrackType");
    return track;
}

}  // namespace json
}  // namespace vistrel

#include "core/editor/VideoEffect.h"

#include <array>
#include <string_view>

#include "core/support/Json.h"

namespace vistrel::json {
namespace {

constexpr std::array<std::string_view, 5> caseKeys = {"roundedCorners", "dropShadow", "motionBlur",
                                                      "colorCorrection", "blur"};

template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

Value wrap(std::string_view caseKey, std::string_view innerKey, Value inner) {
    Value payload = Value::object();
    payload[std::string(innerKey)] = std::move(inner);
    Value object = Value::object();
    object[std::string(caseKey)] = std::move(payload);
    return object;
}

}  // namespace

Value toJson(const DropShadowParams& params) {
    Value object = Value::object();
    object["blur"] = params.blur;
    object["color"] = toJson(params.color);
    object["offset"] = toJson(params.offset);
    object["opacity"] = params.opacity;
    return object;
}

Value toJson(const MotionBlurParams& params) {
    Value object = Value::object();
    object["samples"] = params.samples;
    object["strength"] = params.strength;
    return object;
}

Value toJson(const ColorCorrectionParams& params) {
    Value object = Value::object();
    object["brightness"] = params.brightness;
    object["contrast"] = params.contrast;
    object["saturation"] = params.saturation;
    object["temperature"] = params.temperature;
    return object;
}

DropShadowParams asDropShadowParams(const Value& value, const std::string& path) {
    ObjectReader reader(value, path);
    DropShadowParams params;
    params.color = asCodableColor(reader.required("color"), reader.pathOf("color"));
    params.offset = asSize(reader.required("offset"), reader.pathOf("offset"));
    params.blur = reader.number("blur");
    params.opacity = reader.number("opacity");
    return params;
}

MotionBlurParams asMotionBlurParams(const Value& value, const std::string& path) {
    ObjectReader reader(value, path);
    return {reader.number("strength"), reader.integer("samples")};
}

ColorCorrectionParams asColorCorrectionParams(const Value& value, const std::string& path) {
    ObjectReader reader(value, path);
    return {reader.number("brightness"), reader.number("contrast"), reader.number("saturation"),
            reader.number("temperature")};
}

Value toJson(const VideoEffect& effect) {
    return std::visit(
        Overloaded{
            [](const VideoEffect::RoundedCorners& e) { return wrap("roundedCorners", "radius", e.radius); },
            [](const DropShadowParams& p) { return wrap("dropShadow", "_0", toJson(p)); },
            [](const MotionBlurParams& p) { return wrap("motionBlur", "_0", toJson(p)); },
            [](const ColorCorrectionParams& p) { return wrap("colorCorrection", "_0", toJson(p)); },
            [](const VideoEffect::Blur& e) { return wrap("blur", "radius", e.radius); },
        },
        effect.payload);
}

VideoEffect asVideoEffect(const Value& value, const std::string& path) {
    ObjectReader outer(value, path);
    std::string_view found;
    int count = 0;
    for (std::string_view key : caseKeys) {
        if (value.contains(key)) {
            found = key;
            ++count;
        }
    }
    if (count != 1) fail(path, "Invalid number of keys found, expected one.");

    const ObjectReader inner = outer.object(found);
    if (found == "roundedCorners") return VideoEffect::roundedCorners(inner.number("radius"));
    if (found == "blur") return VideoEffect::blur(inner.number("radius"));
    const Value& payload = inner.required("_0");
    const std::string payloadPath = inner.pathOf("_0");
    if (found == "dropShadow") return VideoEffect::dropShadow(asDropShadowParams(payload, payloadPath));
    if (found == "motionBlur") return VideoEffect::motionBlur(asMotionBlurParams(payload, payloadPath));
    return VideoEffect::colorCorrection(asColorCorrectionParams(payload, payloadPath));
}

}  // namespace vistrel::json

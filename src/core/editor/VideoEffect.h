#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "core/editor/CodableColor.h"
#include "core/support/Geometry.h"
#include "core/support/JsonFwd.h"

namespace vistrel {

// A shadow behind a clip (also the project's default shadow). Values are not checked.
struct DropShadowParams {
    CodableColor color;
    Size offset;  // horizontal as width, vertical as height
    double blur = 0;
    double opacity = 0;
    friend bool operator==(const DropShadowParams&, const DropShadowParams&) = default;
};

struct MotionBlurParams {
    double strength = 0;
    std::int64_t samples = 0;
    friend bool operator==(const MotionBlurParams&, const MotionBlurParams&) = default;
};

struct ColorCorrectionParams {
    double brightness = 0;
    double contrast = 0;
    double saturation = 0;
    double temperature = 0;
    friend bool operator==(const ColorCorrectionParams&, const ColorCorrectionParams&) = default;
};

// One effect of a clip: exactly one of five cases with its payload. Carried in the document;
// nothing here applies an effect to a picture.
struct VideoEffect {
    struct RoundedCorners {
        double radius = 0;
        friend bool operator==(const RoundedCorners&, const RoundedCorners&) = default;
    };
    struct Blur {
        double radius = 0;
        friend bool operator==(const Blur&, const Blur&) = default;
    };
    using Payload =
        std::variant<RoundedCorners, DropShadowParams, MotionBlurParams, ColorCorrectionParams, Blur>;

    Payload payload;

    static VideoEffect roundedCorners(double radius) { return {RoundedCorners{radius}}; }
    static VideoEffect dropShadow(const DropShadowParams& params) { return {params}; }
    static VideoEffect motionBlur(const MotionBlurParams& params) { return {params}; }
    static VideoEffect colorCorrection(const ColorCorrectionParams& params) { return {params}; }
    static VideoEffect blur(double radius) { return {Blur{radius}}; }

    friend bool operator==(const VideoEffect&, const VideoEffect&) = default;
};

namespace json {
Value toJson(const DropShadowParams& params);  // "blur", "color", "offset" [w, h], "opacity"
Value toJson(const MotionBlurParams& params);  // "samples" (integer), "strength"
Value toJson(const ColorCorrectionParams& params);
DropShadowParams asDropShadowParams(const Value& value, const std::string& path);
MotionBlurParams asMotionBlurParams(const Value& value, const std::string& path);
ColorCorrectionParams asColorCorrectionParams(const Value& value, const std::string& path);

// {"<case name>": {"radius": r}} for rounded corners and blur, {"<case name>": {"_0": {…}}}
// for the others. Reading counts only keys that name a case: none or several fail with
// "Invalid number of keys found, expected one."; unknown keys beside one case are ignored.
Value toJson(const VideoEffect& effect);
VideoEffect asVideoEffect(const Value& value, const std::string& path);
}  // namespace json

}  // namespace vistrel

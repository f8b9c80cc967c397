#pragma once

// How an asset overrides the interpretation of its media: a camera log or custom LUT, and a colour
// space. Each is one attribute text and is equal and hashed by that text. In 1.6 the camera log is a
// plain log name and the colour space one of six names (`ColorSpaceOverrideV16`); the asset converts.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "cutlane/model/ColorSpace.h"
#include "cutlane/model/RawValue.h"

namespace cutlane {

// A camera log (by number and name) or a custom LUT (by identifier and name).
class LUTOverride {
public:
    static constexpr std::string_view typeName = "LUTOverride";

    struct Log {
        std::int64_t id = 0;
        std::string name;
    };
    struct LUT {
        std::string id;
        std::string name;
    };

    static LUTOverride log(std::int64_t id, std::string name) {
        return LUTOverride(Log{id, std::move(name)});
    }
    static LUTOverride lut(std::string id, std::string name) {
        return LUTOverride(LUT{std::move(id), std::move(name)});
    }

    // The camera logs, in the order findLogOverride searches them.
    static const LUTOverride arriLogC3DLUT;
    static const LUTOverride arriLogCDefaultToneMap;
    static const LUTOverride bmdFilm;
    static const LUTOverride bmdFilm4K;
    static const LUTOverride canonLogRec709;
    static const LUTOverride canonLog2CinemaGamut;
    static const LUTOverride canonLog3CinemaGamut;
    static const LUTOverride nikonNLog;
    static const LUTOverride panasonicVLogVGamut;
    static const LUTOverride sonySLog2SGamut;
    static const LUTOverride sonySLog3SGamut3CineV2;
    static const LUTOverride sonySLog3SGamut3;

    // The camera log of that exact name, or nothing.
    static std::optional<LUTOverride> findLogOverride(std::string_view name);

    const Log* asLog() const { return std::get_if<Log>(&value_); }
    const LUT* asLUT() const { return std::get_if<LUT>(&value_); }

    // "2 (ARRI_LogC_3DLUT)" or "LUT:<id> (<name>)".
    std::string rawValue() const;
    std::string description() const { return rawValue(); }
    static std::optional<LUTOverride> fromRawValue(std::string_view text);

    // A text that does not parse fails with "it is not a recognised value for Cutlane.LUTOverride".
    static std::optional<LUTOverride> fromAttributeValue(std::string_view text);
    std::string attributeValue() const { return rawValue(); }

    std::size_t hash() const;
    friend bool operator==(const LUTOverride& a, const LUTOverride& b) {
        return a.rawValue() == b.rawValue();
    }

private:
    explicit LUTOverride(std::variant<Log, LUT> value) : value_(std::move(value)) {}
    std::variant<Log, LUT> value_;
};

// A video colour space by its code numbers, or an image colour space by its name. Every text is a value.
class ColorSpaceOverride {
public:
    static constexpr std::string_view typeName = "ColorSpaceOverride";

    ColorSpaceOverride(VideoColorSpace video) : value_(std::move(video)) {}
    ColorSpaceOverride(ImageColorSpace image) : value_(std::move(image)) {}

    const VideoColorSpace* asVideo() const { return std::get_if<VideoColorSpace>(&value_); }
    const ImageColorSpace* asImage() const { return std::get_if<ImageColorSpace>(&value_); }

    std::string rawValue() const;
    std::string description() const { return rawValue(); }
    // A video colour-space text is a video value; any other text an image value.
    static ColorSpaceOverride fromRawValue(std::string_view text);

    static std::optional<ColorSpaceOverride> fromAttributeValue(std::string_view text) {
        return fromRawValue(text);
    }
    std::string attributeValue() const { return rawValue(); }

    std::size_t hash() const;
    friend bool operator==(const ColorSpaceOverride& a, const ColorSpaceOverride& b) {
        return a.rawValue() == b.rawValue();
    }

private:
    std::variant<VideoColorSpace, ImageColorSpace> value_;
};

// The six colour-space overrides of 1.6.
enum class ColorSpaceOverrideV16 : std::uint8_t { rec601NTSC, rec601PAL, rec709, sRGB, adobeRGB, rec2020 };

template <>
struct RawValueTraits<ColorSpaceOverrideV16> {
    static constexpr std::string_view typeName = "ColorSpaceOverrideV16";
    static constexpr std::array<RawValueCase<ColorSpaceOverrideV16>, 6> cases{{
        {ColorSpaceOverrideV16::rec601NTSC, "Rec. 601 (NTSC)", "rec601NTSC"},
        {ColorSpaceOverrideV16::rec601PAL, "Rec. 601 (PAL)", "rec601PAL"},
        {ColorSpaceOverrideV16::rec709, "Rec. 709", "rec709"},
        {ColorSpaceOverrideV16::sRGB, "sRGB IEC61966-2.1", "sRGB"},
        {ColorSpaceOverrideV16::adobeRGB, "Adobe RGB (1998)", "adobeRGB"},
        {ColorSpaceOverrideV16::rec2020, "Rec. 2020", "rec2020"},
    }};
};

// The override a 1.6 name stands for, and the 1.6 name of an override (nothing when it has none).
ColorSpaceOverride colorSpaceOverride(ColorSpaceOverrideV16 value);
std::optional<ColorSpaceOverrideV16> colorSpaceOverrideV16(const ColorSpaceOverride& value);

}  // namespace cutlane

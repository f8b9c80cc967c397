#include "cutlane/model/AssetOverrides.h"

#include <functional>

#include "cutlane/extensions/Pattern.h"
#include "cutlane/xml/Codec.h"

namespace cutlane {

const LUTOverride LUTOverride::arriLogC3DLUT = log(2, "ARRI_LogC_3DLUT");
const LUTOverride LUTOverride::arriLogCDefaultToneMap = log(3, "ARRI_LogC_DefaultToneMap");
const LUTOverride LUTOverride::bmdFilm = log(48, "BMD_Film");
const LUTOverride LUTOverride::bmdFilm4K = log(49, "BMD_Film4K");
const LUTOverride LUTOverride::canonLogRec709 = log(16, "Canon_CanonLog_Rec709");
const LUTOverride LUTOverride::canonLog2CinemaGamut = log(17, "Canon_CanonLog2_CinemaGamut");
const LUTOverride LUTOverride::canonLog3CinemaGamut = log(18, "Canon_CanonLog3_CinemaGamut");
const LUTOverride LUTOverride::nikonNLog = log(96, "Nikon_NLog");
const LUTOverride LUTOverride::panasonicVLogVGamut = log(64, "Panasonic_VLog_VGamut");
const LUTOverride LUTOverride::sonySLog2SGamut = log(33, "Sony_SLog2_SGamut");
const LUTOverride LUTOverride::sonySLog3SGamut3CineV2 = log(35, "Sony_SLog3_SGamut3Cine_v2");
const LUTOverride LUTOverride::sonySLog3SGamut3 = log(36, "Sony_SLog3_SGamut3");

std::optional<LUTOverride> LUTOverride::findLogOverride(std::string_view name) {
    for (const LUTOverride* entry :
         {&arriLogC3DLUT, &arriLogCDefaultToneMap, &bmdFilm, &bmdFilm4K, &canonLogRec709,
          &canonLog2CinemaGamut, &canonLog3CinemaGamut, &nikonNLog, &panasonicVLogVGamut, &sonySLog2SGamut,
          &sonySLog3SGamut3CineV2, &sonySLog3SGamut3}) {
        if (entry->asLog()->name == name) return *entry;
    }
    return std::nullopt;
}

std::string LUTOverride::rawValue() const {
    if (const Log* l = asLog()) return std::to_string(l->id) + " (" + l->name + ")";
    const LUT& l = std::get<LUT>(value_);
    return "LUT:" + l.id + " (" + l.name + ")";
}

std::optional<LUTOverride> LUTOverride::fromRawValue(std::string_view text) {
    static const Pattern pattern(R"(^(?<type>LUT:|)(?<id>[^ ]+) \((?<name>.+)\)$)");
    const auto match = pattern.matchGroups(text);
    if (!match) return std::nullopt;
    auto type = match->group("type");
    auto id = match->group("id");
    auto name = match->group("name");
    if (!type || !id || !name) return std::nullopt;
    if (*type == "LUT:") return lut(std::move(*id), std::move(*name));
    // A camera log's number: one optional sign, then digits ("+-5" is no number).
    const auto number = codec::readInt(*id);
    if (!number) return std::nullopt;
    return log(*number, std::move(*name));
}

std::optional<LUTOverride> LUTOverride::fromAttributeValue(std::string_view text) {
    if (auto parsed = fromRawValue(text)) return parsed;
    codec::throwUnrecognised(text, typeName);
}

std::size_t LUTOverride::hash() const { return std::hash<std::string>{}(rawValue()); }

std::string ColorSpaceOverride::rawValue() const {
    if (const VideoColorSpace* video = asVideo()) return video->rawValue();
    return std::get<ImageColorSpace>(value_).value();
}

ColorSpaceOverride ColorSpaceOverride::fromRawValue(std::string_view text) {
    if (auto video = VideoColorSpace::fromRawValue(text)) return ColorSpaceOverride(std::move(*video));
    return ColorSpaceOverride(ImageColorSpace(std::string(text)));
}

std::size_t ColorSpaceOverride::hash() const { return std::hash<std::string>{}(rawValue()); }

ColorSpaceOverride colorSpaceOverride(ColorSpaceOverrideV16 value) {
    switch (value) {
        case ColorSpaceOverrideV16::rec601NTSC:
            return VideoColorSpace::rec601NTSC;
        case ColorSpaceOverrideV16::rec601PAL:
            return VideoColorSpace::rec601PAL;
        case ColorSpaceOverrideV16::rec709:
            return VideoColorSpace::rec709;
        case ColorSpaceOverrideV16::sRGB:
            return ImageColorSpace::sRGB;
        case ColorSpaceOverrideV16::adobeRGB:
            return ImageColorSpace::adobeRGB;
        case ColorSpaceOverrideV16::rec2020:
            break;
    }
    return VideoColorSpace::rec2020;
}

std::optional<ColorSpaceOverrideV16> colorSpaceOverrideV16(const ColorSpaceOverride& value) {
    for (const ColorSpaceOverrideV16 c : allCases<ColorSpaceOverrideV16>()) {
        if (colorSpaceOverride(c) == value &&
            (value.asImage() != nullptr) == (colorSpaceOverride(c).asImage() != nullptr))
            return c;
    }
    return std::nullopt;
}

}  // namespace cutlane

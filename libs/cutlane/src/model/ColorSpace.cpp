#include "cutlane/model/ColorSpace.h"

#include <functional>

#include "cutlane/extensions/Pattern.h"
#include "cutlane/xml/Codec.h"

namespace cutlane {

const VideoColorSpace VideoColorSpace::rec601NTSC{"6-1-6", "Rec. 601 NTSC"};
const VideoColorSpace VideoColorSpace::rec601PAL{"5-1-6", "Rec. 601 PAL"};
const VideoColorSpace VideoColorSpace::rec709{"1-1-1", "Rec. 709"};
const VideoColorSpace VideoColorSpace::rec2020{"9-1-9", "Rec. 2020"};
const VideoColorSpace VideoColorSpace::rec2020PQ{"9-16-9", "Rec. 2020 PQ"};
const VideoColorSpace VideoColorSpace::rec2020HLG{"9-18-9", "Rec. 2020 HLG"};

const ImageColorSpace ImageColorSpace::sRGB{"sRGB IEC61966-2.1"};
const ImageColorSpace ImageColorSpace::adobeRGB{"Adobe RGB (1998)"};

std::optional<VideoColorSpace> VideoColorSpace::fromRawValue(std::string_view text) {
    static const Pattern pattern(R"(^(?<value>[0-9]+\-[0-9]+\-[0-9]+)(?: \((?<name>.+)\))?$)");
    const auto match = pattern.matchGroups(text);
    if (!match) return std::nullopt;
    auto value = match->group("value");
    if (!value) return std::nullopt;
    return VideoColorSpace(std::move(*value), match->group("name"));
}

std::string VideoColorSpace::rawValue() const {
    if (!name_) return value_;
    return value_ + " (" + *name_ + ")";
}

std::optional<VideoColorSpace> VideoColorSpace::fromAttributeValue(std::string_view text) {
    if (auto parsed = fromRawValue(text)) return parsed;
    codec::throwUnrecognised(text, typeName);
}

std::size_t VideoColorSpace::hash() const { return std::hash<std::string>{}(rawValue()); }

std::size_t ImageColorSpace::hash() const { return std::hash<std::string>{}(value_); }

}  // namespace cutlane

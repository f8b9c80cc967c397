#include "cutlane/model/Hertz.h"

#include "cutlane/xml/Codec.h"

namespace cutlane {

// The attribute text of a sample rate is the library's integer text: `[+-]?[0-9]+` within 64 bits.
std::optional<Hertz> Hertz::fromAttributeValue(std::string_view text) {
    const auto value = codec::readInt(text);
    if (!value) return std::nullopt;
    return Hertz{*value};
}

std::string Hertz::attributeValue() const { return codec::writeInt(value); }

std::string Hertz::description() const { return attributeValue() + " Hz"; }

}  // namespace cutlane

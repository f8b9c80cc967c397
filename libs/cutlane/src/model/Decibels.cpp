#include "cutlane/model/Decibels.h"

#include <cmath>

#include "cutlane/FCPXMLError.h"
#include "cutlane/extensions/NumberFormat.h"

namespace cutlane {

std::optional<Decibels> Decibels::fromAttributeValue(std::string_view text) {
    if (!text.ends_with("dB")) return std::nullopt;
    text.remove_suffix(2);
    const auto value = parseDecimalWithExponent(text);
    if (!value) return std::nullopt;
    return Decibels{*value};
}

std::optional<Decibels> AttributeCodec<Decibels>::read(std::string_view text, const XMLContext&) {
    if (auto value = Decibels::fromAttributeValue(text)) return value;
    throw FCPXMLError::invalidValue(std::string(text),
                                    "it is not a level in decibels (a number followed by \"dB\")");
}

std::string Decibels::description() const {
    if (std::isfinite(value) && std::fabs(value) > 0.00001) return *formatDecimal(value, 10) + "dB";
    return shortestDoubleText(value) + "dB";
}

std::string Decibels::attributeValue() const {
    if (!std::isfinite(value)) throw FCPXMLError::invalidValue(description(), "it is not a finite number");
    return description();
}

}  // namespace cutlane

#pragma once

// A gain in decibels (the volume adjustment's amount). Attribute text: the number and "dB".
//
// Read: `[-+]?[0-9]+(\.[0-9]+)?(e[+-][0-9]+)?dB`, the whole text ("-3.5dB", "1e-05dB"; not "3 dB",
// "3db", "3.dB"). Written: magnitudes up to 1e-5 in the shortest round-trip form ("0.0dB", "-0.0dB",
// "1e-05dB"), others as plain decimals with at most ten fraction digits, half away from zero ("-6dB",
// "12.25dB"). A non-finite value has no attribute text: writing it throws FCPXMLError::invalidValue,
// because the text would not read back.
//
// As an attribute, a text that is not a decibel value ("-6", "-6 dB") is refused with invalidValue
// rather than read as no value: a gain read as 0 dB would vanish on writing.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cutlane/xml/Codec.h"

namespace cutlane {

struct Decibels {
    double value = 0;

    static std::optional<Decibels> fromAttributeValue(std::string_view text);
    static std::optional<Decibels> parse(std::string_view text) { return fromAttributeValue(text); }
    // Throws FCPXMLError::invalidValue for a non-finite value.
    std::string attributeValue() const;
    // Debug text; never fails ("nandB" for a non-finite value).
    std::string description() const;

    friend bool operator==(const Decibels&, const Decibels&) = default;
};

template <>
struct AttributeCodec<Decibels> {
    static std::optional<Decibels> read(std::string_view text, const XMLContext&);
    static std::optional<std::string> write(const Decibels& value, const XMLContext&) {
        return value.attributeValue();
    }
};

template <>
struct AttributeTypeName<Decibels> {
    static constexpr std::string_view value = "Decibels";
};

}  // namespace cutlane

template <>
struct std::hash<cutlane::Decibels> {
    std::size_t operator()(const cutlane::Decibels& d) const noexcept {
        return std::hash<double>{}(d.value == 0 ? 0.0 : d.value);
    }
};

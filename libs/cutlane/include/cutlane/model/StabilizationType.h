#pragma once

// Element "stabilization-type": a stabilisation finding of clip analysis ("excessiveShake"), carried in
// its "value" attribute. It stands in analysis markers and in the smart-collection rule that matches by
// stabilisation.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "cutlane/model/RawValue.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct StabilizationType {
    enum Value : std::uint8_t { excessiveShake };
    Value value = excessiveShake;

    StabilizationType() = default;
    StabilizationType(Value v) : value(v) {}

    static constexpr std::string_view elementName = "stabilization-type";
    static constexpr std::string_view typeName = "StabilizationType";
    // missingAttribute without "value"; invalidAttribute (no inner error) for a text of no case.
    static StabilizationType readElement(xml::Node element, const XMLContext& context);
    void prepareElement(xml::Node element, const XMLContext& context) const;

    std::size_t hash() const;
    friend bool operator==(const StabilizationType&, const StabilizationType&) = default;
};

template <>
struct RawValueTraits<StabilizationType::Value> {
    static constexpr std::string_view typeName = "StabilizationType";
    static constexpr std::array<RawValueCase<StabilizationType::Value>, 1> cases{{
        {StabilizationType::excessiveShake, "excessiveShake", "excessiveShake"},
    }};
};

}  // namespace cutlane

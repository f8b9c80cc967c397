#pragma once

// Element "shot-type": one kind of shot that clip analysis found ("onePerson", "closeUp", …), carried in
// its "value" attribute. It stands in analysis markers and in the smart-collection rule that matches
// by shot.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "cutlane/model/RawValue.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct ShotType {
    enum Value : std::uint8_t { onePerson, twoPersons, group, closeUp, mediumShot, wideShot };
    Value value = onePerson;

    ShotType() = default;
    ShotType(Value v) : value(v) {}

    static constexpr std::string_view elementName = "shot-type";
    static constexpr std::string_view typeName = "ShotType";
    // missingAttribute without "value"; invalidAttribute (no inner error) for a text of no case.
    static ShotType readElement(xml::Node element, const XMLContext& context);
    void prepareElement(xml::Node element, const XMLContext& context) const;

    std::size_t hash() const;
    friend bool operator==(const ShotType&, const ShotType&) = default;
};

template <>
struct RawValueTraits<ShotType::Value> {
    static constexpr std::string_view typeName = "ShotType";
    static constexpr std::array<RawValueCase<ShotType::Value>, 6> cases{{
        {ShotType::onePerson, "onePerson", "onePerson"},
        {ShotType::twoPersons, "twoPersons", "twoPersons"},
        {ShotType::group, "group", "group"},
        {ShotType::closeUp, "closeUp", "closeUp"},
        {ShotType::mediumShot, "mediumShot", "mediumShot"},
        {ShotType::wideShot, "wideShot", "wideShot"},
    }};
};

}  // namespace cutlane

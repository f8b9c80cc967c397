// The two hand-written analysis kinds, "shot-type" and "stabilization-type": one "value" attribute
// holding the case text.

#include "cutlane/model/ShotType.h"
#include "cutlane/model/StabilizationType.h"
#include "cutlane/xml/AttributeHelpers.h"
#include "cutlane/xml/Mapping.h"

namespace cutlane {

namespace {

template <class E>
E readKind(xml::Node element) {
    const std::string text = xml::attributeText(element, "value");
    if (auto value = fromRawValue<E>(text)) return *value;
    throw FCPXMLError::invalidAttribute("value", text);
}

template <class E>
void writeKind(xml::Node element, E value) {
    element.addAttribute("value", rawValue(value));
}

}  // namespace

ShotType ShotType::readElement(xml::Node element, const XMLContext&) { return readKind<Value>(element); }

void ShotType::prepareElement(xml::Node element, const XMLContext&) const { writeKind(element, value); }

std::size_t ShotType::hash() const { return std::hash<std::string_view>{}(rawValue(value)); }

StabilizationType StabilizationType::readElement(xml::Node element, const XMLContext&) {
    return readKind<Value>(element);
}

void StabilizationType::prepareElement(xml::Node element, const XMLContext&) const {
    writeKind(element, value);
}

std::size_t StabilizationType::hash() const { return std::hash<std::string_view>{}(rawValue(value)); }

}  // namespace cutlane

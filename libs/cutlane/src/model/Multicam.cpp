#include "cutlane/model/Multicam.h"

#include "cutlane/extensions/UnicodeText.h"
#include "cutlane/model/SpineItem.h"
#include "cutlane/xml/Describe.h"

namespace cutlane {

MCAngleItem MCAngleItem::from(const SpineItem& item) {
    return std::visit([](const auto& element) { return MCAngleItem(element); },
                      static_cast<const SpineItem::Variant&>(item));
}

const xml::Descriptor<MCAngle>& MCAngle::descriptor() {
    static const auto table =
        xml::describe<MCAngle>(xml::attribute(&MCAngle::name, "name"),
                               // Apple's DTDs require the angle identifier.
                               xml::attribute(&MCAngle::angleID, "angleID").required(),
                               xml::children(&MCAngle::items, "items", ChildQuantity::unlimited()));
    return table;
}

const xml::Descriptor<Multicam>& Multicam::descriptor() {
    using T = Multicam;
    static const auto table = xml::describe<T>(
        xml::attribute(&T::format, "format").required(), xml::attribute(&T::duration, "duration"),
        xml::attribute(&T::tcStart, "tcStart"), xml::attribute(&T::tcFormat, "tcFormat"),
        xml::attribute(&T::renderFormat, "renderFormat"),
        xml::attribute(&T::renderColorSpace, "renderColorSpace")
            .versions(AvailabilityRange::only(FCPXMLVersion::v1_6)),
        xml::children(&T::angles, "angles", ChildQuantity::unlimited()),
        xml::child(&T::metadata, "metadata"));
    return table;
}

const MCAngle* Multicam::angle(std::string_view angleID) const {
    if (!angles) return nullptr;
    for (const MCAngle& a : *angles) {
        if (a.angleID && canonicallyEqual(*a.angleID, angleID)) return &a;
    }
    return nullptr;
}

CUTLANE_DEFINE_BOXED(Multicam)

}  // namespace cutlane

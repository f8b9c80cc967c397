#include "cutlane/model/smartcollection/SmartCollection.h"

#include "cutlane/xml/SharedFields.h"
#include "cutlane/xml/Describe.h"

namespace cutlane {

bool MatchItem::enabled() const {
    return std::visit(
        [](const auto& rule) {
            using R = std::decay_t<decltype(rule)>;
            return xml::effective<&R::enabled>(rule);
        },
        static_cast<const Variant&>(*this));
}

AvailabilityRange MatchItem::available() const {
    return std::visit(
        [](const auto& rule) {
            if constexpr (requires { rule.available(); }) {
                return rule.available();
            } else {
                return AvailabilityRange::allVersions();
            }
        },
        static_cast<const Variant&>(*this));
}

const xml::Descriptor<SmartCollection>& SmartCollection::descriptor() {
    using T = SmartCollection;
    static const auto table = xml::describe<T>(xml::attribute(&T::name, "name").required(),
                                               xml::attribute(&T::match, "match").required(),
                                               xml::children(&T::items, "items", ChildQuantity::unlimited()));
    return table;
}

CUTLANE_DEFINE_ITEMS(MatchItem)

}  // namespace cutlane

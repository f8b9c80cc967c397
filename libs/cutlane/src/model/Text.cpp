#include "cutlane/model/Text.h"

#include "cutlane/xml/Describe.h"

namespace cutlane {

const xml::Descriptor<Text>& Text::descriptor() {
    const auto from1_8 = AvailabilityRange::from(FCPXMLVersion::v1_8);
    static const auto table = xml::describe<Text>(
        xml::attribute(&Text::displayStyle, "displayStyle").xmlName("display-style").versions(from1_8),
        xml::attribute(&Text::rollUpHeight, "rollUpHeight").xmlName("roll-up-height").versions(from1_8),
        xml::attribute(&Text::position, "position").versions(from1_8),
        xml::attribute(&Text::placement, "placement")
            .defaultValue(TextPlacement::bottom)
            .output(xml::Output::always)
            .versions(from1_8),
        xml::attribute(&Text::alignment, "alignment").versions(from1_8),
        xml::children(&Text::items, "items", ChildQuantity::unlimited()));
    return table;
}

CUTLANE_DEFINE_ITEMS(Text::Item)

}  // namespace cutlane

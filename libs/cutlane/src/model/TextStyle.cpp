#include "cutlane/model/TextStyle.h"

#include "cutlane/xml/Describe.h"

namespace cutlane {

const xml::Descriptor<TextStyle>& TextStyle::descriptor() {
    using S = TextStyle;
    const auto from1_8 = AvailabilityRange::from(FCPXMLVersion::v1_8);
    static const auto table = xml::describe<S>(
        xml::attribute(&S::ref, "ref"), xml::attribute(&S::font, "font"),
        xml::attribute(&S::fontSize, "fontSize"), xml::attribute(&S::fontFace, "fontFace"),
        xml::attribute(&S::fontColor, "fontColor"),
        xml::attribute(&S::backgroundColor, "backgroundColor").versions(from1_8),
        xml::attribute(&S::bold, "bold"), xml::attribute(&S::italic, "italic"),
        xml::attribute(&S::strokeColor, "strokeColor"), xml::attribute(&S::strokeWidth, "strokeWidth"),
        xml::attribute(&S::baseline, "baseline"), xml::attribute(&S::shadowColor, "shadowColor"),
        xml::attribute(&S::shadowOffset, "shadowOffset"),
        xml::attribute(&S::shadowBlurRadius, "shadowBlurRadius"), xml::attribute(&S::kerning, "kerning"),
        xml::attribute(&S::alignment, "alignment"), xml::attribute(&S::lineSpacing, "lineSpacing"),
        xml::attribute(&S::tabStops, "tabStops"), xml::attribute(&S::baselineOffset, "baselineOffset"),
        xml::attribute(&S::underline, "underline").versions(from1_8),
        xml::children(&S::items, "items", ChildQuantity::unlimited()));
    return table;
}

const xml::Descriptor<TextStyleDef>& TextStyleDef::descriptor() {
    static const auto table = xml::describe<TextStyleDef>(
        xml::attribute(&TextStyleDef::id, "id").required(), xml::attribute(&TextStyleDef::name, "name"),
        xml::child(&TextStyleDef::style, "style").required());
    return table;
}

CUTLANE_DEFINE_ITEMS(TextStyle::Item)

}  // namespace cutlane

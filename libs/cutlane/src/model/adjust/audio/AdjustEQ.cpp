#include "cutlane/model/adjust/audio/AdjustEQ.h"

#include "cutlane/xml/Describe.h"

namespace cutlane {

const xml::Descriptor<AdjustEQ>& AdjustEQ::descriptor() {
    static const auto table =
        xml::describe<AdjustEQ>(xml::attribute(&AdjustEQ::mode, "mode").required(),
                                xml::children(&AdjustEQ::params, "params", ChildQuantity::unlimited()));
    return table;
}

const xml::Descriptor<AdjustMatchEQ>& AdjustMatchEQ::descriptor() {
    static const auto table =
        xml::describe<AdjustMatchEQ>(xml::child(&AdjustMatchEQ::data, "data").required());
    return table;
}

CUTLANE_DEFINE_ITEMS(AdjustAudioEQ)

}  // namespace cutlane

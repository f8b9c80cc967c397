#include "cutlane/model/adjust/audio/AdjustVoiceIsolation.h"

#include "cutlane/xml/Describe.h"

namespace cutlane {

const xml::Descriptor<AdjustVoiceIsolation>& AdjustVoiceIsolation::descriptor() {
    static const auto table = xml::describe<AdjustVoiceIsolation>(
        xml::attribute(&AdjustVoiceIsolation::amount, "amount").required());
    return table;
}

}  // namespace cutlane

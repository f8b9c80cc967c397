#include "cutlane/model/adjust/video/AdjustColorConform.h"

#include "cutlane/xml/SharedFields.h"

namespace cutlane {

using xml::Output;

const xml::Descriptor<AdjustColorConform>& AdjustColorConform::descriptor() {
    using T = AdjustColorConform;
    static const auto table = xml::describe<T>(
        xml::shared::enabledAlways(&T::enabled),
        xml::shared::firstCase(&T::autoOrManual, "autoOrManual", AutoOrManual::automatic),
        xml::shared::firstCase(&T::conformType, "conformType", ConformType::none, Output::always),
        xml::attribute(&T::peakNitsOfPQSource, "peakNitsOfPQSource").required(),
        xml::attribute(&T::peakNitsOfSDRToPQSource, "peakNitsOfSDRToPQSource").required());
    return table;
}

}  // namespace cutlane

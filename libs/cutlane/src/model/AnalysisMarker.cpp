#include "cutlane/model/AnalysisMarker.h"

#include <algorithm>

#include "cutlane/xml/Describe.h"
#include "cutlane/xml/Mapping.h"

namespace cutlane {

const xml::Descriptor<AnalysisMarker>& AnalysisMarker::descriptor() {
    static const auto table = xml::describe<AnalysisMarker>(
        xml::attribute(&AnalysisMarker::start, "start"),
        xml::attribute(&AnalysisMarker::duration, "duration"),
        // Labelled "_items": validation paths name the run "__items".
        xml::children(&AnalysisMarker::items, "_items", ChildQuantity::atLeast(1)));
    return table;
}

void AnalysisMarker::checkContent(const std::string& path, const ReportViolation& report) const {
    if (!items) return;
    for (std::size_t i = 0; i < items->size(); ++i) {
        const Item& item = (*items)[i];
        const auto seen = items->begin() + static_cast<std::ptrdiff_t>(i);
        if (std::find(items->begin(), seen, item) == seen) continue;
        const std::string kind(
            std::visit([](const auto& k) { return xml::description<std::decay_t<decltype(k)>>(); },
                       static_cast<const Item::Variant&>(item)));
        report(path + "[" + std::to_string(i) + "]", "unique",
               "a " + kind + " with a value of '" + xml::debugDescription(item) + "' already exists.");
    }
}

CUTLANE_DEFINE_ITEMS(AnalysisMarker::Item)

}  // namespace cutlane

#include "cutlane/model/AnalysisMarker.h"

#include <algorithm>

#include "cutlane/xml/Describe.h"

namespace cutlane {

const xml::Descriptor<AnalysisMarker>& AnalysisMarker::descriptor() {
    static const auto table = xml::describe<AnalysisMarker>(
        xml::attribute(&AnalysisMarker::start, "start"),
        xml::attribute(&AnalysisMarker::duration, "duration"),
        xml::children(&AnalysisMarker::items, "items", ChildQuantity::atLeast(1)));
    return table;
}

std::vector<std::size_t> AnalysisMarker::repeatedItems() const {
    std::vector<std::size_t> out;
    if (!items) return out;
    for (std::size_t i = 0; i < items->size(); ++i) {
        const auto begin = items->begin();
        if (std::find(begin, begin + static_cast<std::ptrdiff_t>(i), (*items)[i]) !=
            begin + static_cast<std::ptrdiff_t>(i)) {
            out.push_back(i);
        }
    }
    return out;
}

}  // namespace cutlane

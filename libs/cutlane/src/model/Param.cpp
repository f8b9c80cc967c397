#include "cutlane/model/Param.h"

#include "cutlane/xml/SharedFields.h"

namespace cutlane {

using Range = AvailabilityRange;

const xml::Descriptor<Param>& Param::descriptor() {
    static const auto table = xml::describe<Param>(
        xml::attribute(&Param::name, "name").required(), xml::attribute(&Param::key, "key"),
        xml::attribute(&Param::value, "value"),
        xml::attribute(&Param::auxValue, "auxValue").versions(Range::from(FCPXMLVersion::v1_11)),
        xml::shared::enabled(&Param::enabled), xml::child(&Param::fadeIn, "fadeIn"),
        xml::child(&Param::fadeOut, "fadeOut"), xml::child(&Param::keyframeAnimation, "keyframeAnimation"),
        xml::children(&Param::params, "params", ChildQuantity::unlimited()));
    return table;
}

void Param::checkContent(const std::string& path, const ReportViolation& report) const {
    if (!name || name->empty()) report(path + ".name", "not empty", "it was");
    if (key && key->empty()) report(path + ".key", "not present or not empty", "it provided as empty text");
}

const Param* paramNamed(const std::vector<Param>& params, std::string_view name) {
    for (const Param& p : params) {
        if (p.name && *p.name == name) return &p;
    }
    return nullptr;
}

// The row of every table that holds parameters, compiled here once (declared in cutlane/xml/Describe.h).
template class xml::ChildrenRow<Param>;

}  // namespace cutlane

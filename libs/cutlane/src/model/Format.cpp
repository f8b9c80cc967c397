#include "cutlane/model/Format.h"

#include "cutlane/validate/Require.h"
#include "cutlane/xml/Describe.h"

namespace cutlane {

const xml::Descriptor<Format>& Format::descriptor() {
    using R = AvailabilityRange;
    static const auto table = xml::describe<Format>(
        xml::attribute(&Format::id, "id").required(), xml::attribute(&Format::name, "name"),
        xml::attribute(&Format::frameDuration, "frameDuration"),
        xml::attribute(&Format::fieldOrder, "fieldOrder"), xml::attribute(&Format::width, "width"),
        xml::attribute(&Format::height, "height"), xml::attribute(&Format::paspH, "paspH"),
        xml::attribute(&Format::paspV, "paspV"),
        xml::attribute(&Format::colorSpace, "colorSpace").versions(R::from(FCPXMLVersion::v1_7)),
        xml::attribute(&Format::projection, "projection").versions(R::from(FCPXMLVersion::v1_7)),
        xml::attribute(&Format::stereoscopic, "stereoscopic").versions(R::from(FCPXMLVersion::v1_7)),
        xml::attribute(&Format::heroEye, "heroEye").versions(R::from(FCPXMLVersion::v1_13)));
    return table;
}

void Format::checkContent(const std::string& path, const ReportViolation& report) const {
    if (name || frameDuration || fieldOrder || width || height || paspH || paspV || colorSpace ||
        projection || stereoscopic)
        return;
    report(path + ".name", "specified or all other details are specified",
           "they are required to define a format.");
}

void validateValue(Projection projection, const Require& require) {
    const AvailabilityRange range = available(projection);
    if (range.contains(require.context().version)) return;
    std::string actual = "it is available ";
    if (range.isAbsent()) {
        actual += "never";
    } else {
        actual += version::rawValue(range.lower());
        actual += "...";
        actual += version::rawValue(range.upper());
    }
    require.that(rawValue(projection), Require::Separator::dot,
                 "available " + std::string(version::rawValue(require.context().version)), std::move(actual));
}

}  // namespace cutlane

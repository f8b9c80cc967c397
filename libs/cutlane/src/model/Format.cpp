#include "cutlane/model/Format.h"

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

}  // namespace cutlane

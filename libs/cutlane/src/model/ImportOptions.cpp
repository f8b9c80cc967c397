#include "cutlane/model/ImportOptions.h"

#include "cutlane/xml/Describe.h"

namespace cutlane {

const xml::Descriptor<ImportOption>& ImportOption::descriptor() {
    static const auto table =
        xml::describe<ImportOption>(xml::attribute(&ImportOption::key, "key").required(),
                                    xml::attribute(&ImportOption::value, "value").required());
    return table;
}

const xml::Descriptor<ImportOptions>& ImportOptions::descriptor() {
    static const auto table = xml::describe<ImportOptions>(
        xml::children(&ImportOptions::options, "options", ChildQuantity::unlimited()));
    return table;
}

}  // namespace cutlane

#pragma once

// The content rules that some element types check beyond their field table (a parameter's name, a
// filter's data keys, a crop's rectangles, a property rule's value). A rule reports each violation it
// finds through a callback and never throws; the caller decides how to collect them (a validator adds
// them to its list of violations, in the order reported).

#include <functional>
#include <string>

namespace cutlane {

// One call per violation: the path of the failing value ("self.data[1]"), what was required and what
// was found ("the key was 'x'").
using ReportViolation = std::function<void(std::string context, std::string required, std::string actual)>;

}  // namespace cutlane

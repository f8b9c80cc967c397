#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cutlane/xml/XmlNode.h"

namespace vistrel::XMLComparator {

// Walks two element trees side by side and appends one line per difference to `differences`.
// Built for FCPXML: "uid" and "hasAudio" are never compared, attribute order does not matter,
// times and numbers are equal within `tolerance`, and repeated children pair by name (keyframes
// by their time, parameters by their name). `path` is empty for the roots. Never throws.
void compareElements(cutlane::xml::Node first, cutlane::xml::Node second, const std::string& path,
                     std::vector<std::string>& differences, double tolerance);

// Whether two attribute values or texts count as equal (times, numbers and lists of numbers
// within the tolerance).
bool valuesMatch(const std::optional<std::string>& first, const std::optional<std::string>& second,
                 double tolerance);

// The seconds an FCPXML time text denotes ("3600s", "1001/30000s"); nothing for other text.
std::optional<double> parseTimeValue(const std::string& text);

}  // namespace vistrel::XMLComparator

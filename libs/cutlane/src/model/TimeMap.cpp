#include "cutlane/model/TimeMap.h"

#include "cutlane/xml/Describe.h"

namespace cutlane {

using xml::Output;
using Range = AvailabilityRange;

const xml::Descriptor<Timept>& Timept::descriptor() {
    static const auto table = xml::describe<Timept>(
        xml::attribute(&Timept::time, "time").required(), xml::attribute(&Timept::value, "value").required(),
        xml::attribute(&Timept::interp, "interp")
            .defaultValue(InterpolationType::smooth2)
            .output(Output::always),
        xml::attribute(&Timept::inTime, "inTime"), xml::attribute(&Timept::outTime, "outTime"));
    return table;
}

const xml::Descriptor<TimeMap>& TimeMap::descriptor() {
    static const auto table = xml::describe<TimeMap>(
        xml::attribute(&TimeMap::frameSampling, "frameSampling").defaultValue(FrameSampling::floor),
        xml::attribute(&TimeMap::preservesPitch, "preservesPitch").defaultValue(true),
        xml::children(&TimeMap::points, "points", ChildQuantity::unlimited()));
    return table;
}

namespace {

std::string timeText(const std::optional<Time>& t) { return t ? t->description() : "nil"; }

}  // namespace

std::string Timept::description() const {
    std::string out = "Timept(time: " + timeText(time) + ", value: " + timeText(value) + ", interp: ";
    out += caseName(effectiveInterp());
    out += ", inTime: " + timeText(inTime) + ", outTime: " + timeText(outTime) + ")";
    return out;
}

std::string TimeMap::description() const {
    std::string out = "TimeMap(\n  frameSampling: ";
    out += caseName(effectiveFrameSampling());
    out += "\n  preservesPitch: ";
    out += effectivePreservesPitch() ? "true" : "false";
    out += "\n  points: [\n    ";
    bool first = true;
    if (points) {
        for (const Timept& p : *points) {
            if (!first) out += ",\n";
            out += p.description();
            first = false;
        }
    }
    out += "\n  ]\n)";
    return out;
}

// The row of every table that holds a time map, compiled here once (declared in cutlane/xml/Describe.h).
template class xml::ChildRow<TimeMap>;

}  // namespace cutlane

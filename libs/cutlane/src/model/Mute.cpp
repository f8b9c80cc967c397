#include "cutlane/model/Mute.h"

#include "cutlane/xml/Describe.h"

namespace cutlane {

const xml::Descriptor<Mute>& Mute::descriptor() {
    static const auto table = xml::describe<Mute>(
        xml::attribute(&Mute::start, "start"), xml::attribute(&Mute::duration, "duration"),
        xml::child(&Mute::fadeIn, "fadeIn"), xml::child(&Mute::fadeOut, "fadeOut"));
    return table;
}

}  // namespace cutlane

#include "cutlane/model/Fade.h"

#include "cutlane/xml/Describe.h"

namespace cutlane {

const xml::Descriptor<FadeIn>& FadeIn::descriptor() {
    static const auto table = xml::describe<FadeIn>(
        xml::attribute(&FadeIn::type, "type").defaultValue(FadeType::easeIn).output(xml::Output::always),
        xml::attribute(&FadeIn::duration, "duration").required());
    return table;
}

const xml::Descriptor<FadeOut>& FadeOut::descriptor() {
    static const auto table =
        xml::describe<FadeOut>(xml::attribute(&FadeOut::type, "type").defaultValue(FadeType::easeOut),
                               xml::attribute(&FadeOut::duration, "duration").required());
    return table;
}

}  // namespace cutlane

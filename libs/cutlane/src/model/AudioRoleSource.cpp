#include "cutlane/model/AudioRoleSource.h"

#include "cutlane/xml/Describe.h"
#include "cutlane/xml/SharedFields.h"

namespace cutlane {

const xml::Descriptor<AudioRoleSource>& AudioRoleSource::descriptor() {
    using S = AudioRoleSource;
    static const auto table =
        xml::describe<S>(xml::attribute(&S::role, "role").required(), xml::attribute(&S::start, "start"),
                         xml::attribute(&S::duration, "duration"), xml::shared::enabled(&S::enabled),
                         xml::shared::enabled(&S::active, "active"), xml::embedded(&S::adjust, "adjust"),
                         xml::child(&S::voiceIsolationAfterPanner, "voiceIsolationAfterPanner")
                             .versions(AvailabilityRange::only(FCPXMLVersion::v1_11)),
                         xml::children(&S::filterAudio, "filterAudio", ChildQuantity::unlimited()),
                         xml::children(&S::mutes, "mutes", ChildQuantity::unlimited()));
    return table;
}

void AudioRoleSource::afterInit(xml::Node, const XMLContext&) {
    if (adjust.voiceIsolation || !voiceIsolationAfterPanner) return;
    adjust.voiceIsolation = std::move(voiceIsolationAfterPanner);
    voiceIsolationAfterPanner.reset();
}

void AudioRoleSource::beforePrepare(const XMLContext&) {
    if (!adjust.voiceIsolation) adjust.voiceIsolation = std::move(voiceIsolationAfterPanner);
    voiceIsolationAfterPanner.reset();
}

}  // namespace cutlane

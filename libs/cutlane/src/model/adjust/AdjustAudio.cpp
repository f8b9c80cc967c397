#include "cutlane/model/adjust/AdjustAudio.h"

#include "cutlane/xml/Describe.h"

namespace cutlane {

const xml::Descriptor<AdjustAudio>& AdjustAudio::descriptor() {
    static const auto table = xml::describe<AdjustAudio>(xml::child(&AdjustAudio::volume, "volume"),
                                                         xml::child(&AdjustAudio::panner, "panner"));
    return table;
}

const xml::Descriptor<AdjustAudioEnhanced>& AdjustAudioEnhanced::descriptor() {
    using G = AdjustAudioEnhanced;
    static const auto table = xml::describe<G>(
        xml::child(&G::loudness, "loudness"), xml::child(&G::noiseReduction, "noiseReduction"),
        xml::child(&G::humReduction, "humReduction"), xml::child(&G::eq, "eq"),
        xml::child(&G::voiceIsolation, "voiceIsolation")
            .versions(AvailabilityRange::from(FCPXMLVersion::v1_11)),
        xml::child(&G::volume, "volume"), xml::child(&G::panner, "panner"));
    return table;
}

}  // namespace cutlane

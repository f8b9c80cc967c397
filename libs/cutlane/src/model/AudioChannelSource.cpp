#include "cutlane/model/AudioChannelSource.h"

#include <algorithm>

#include "cutlane/FCPXMLError.h"
#include "cutlane/xml/Describe.h"
#include "cutlane/xml/SharedFields.h"
#include "cutlane/xml/XmlNode.h"

namespace cutlane {

const xml::Descriptor<AudioChannelSource>& AudioChannelSource::descriptor() {
    using S = AudioChannelSource;
    static const auto table = xml::describe<S>(
        xml::attribute(&S::srcCh, "srcCh").required(), xml::shared::channels(&S::outCh, "outCh"),
        xml::attribute(&S::role, "role"), xml::attribute(&S::start, "start"),
        xml::attribute(&S::duration, "duration"), xml::shared::enabled(&S::enabled),
        xml::shared::enabled(&S::active, "active"), xml::embedded(&S::adjust, "adjust"),
        xml::children(&S::filterAudio, "filterAudio", ChildQuantity::unlimited()),
        xml::children(&S::mutes, "mutes", ChildQuantity::unlimited()));
    return table;
}

void AudioChannelSource::afterInit(xml::Node element, const XMLContext&) {
    if (srcCh && srcCh->empty()) {
        throw FCPXMLError::invalidAttribute("srcCh", std::string(element.attribute("srcCh").value_or("")));
    }
}

void AudioChannelSource::beforePrepare(const XMLContext&) {
    if (srcCh && srcCh->empty()) throw FCPXMLError::invalidAttribute("srcCh", std::nullopt);
}

const AudioChannelSource* find(const std::vector<AudioChannelSource>& sources, std::int64_t channel) {
    for (const auto& source : sources) {
        if (source.srcCh &&
            std::find(source.srcCh->begin(), source.srcCh->end(), channel) != source.srcCh->end()) {
            return &source;
        }
    }
    return nullptr;
}

}  // namespace cutlane

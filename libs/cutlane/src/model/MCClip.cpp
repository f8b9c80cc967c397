#include "cutlane/model/MCClip.h"

#include "cutlane/xml/Describe.h"
#include "cutlane/xml/SharedFields.h"

namespace cutlane {

const xml::Descriptor<MCSource>& MCSource::descriptor() {
    using S = MCSource;
    static const auto table = xml::describe<S>(
        xml::attribute(&S::angleID, "angleID").required(),
        xml::shared::firstCase(&S::srcEnable, "srcEnable", SrcEnable::all, xml::Output::always),
        xml::children(&S::audioRoleSources, "audioRoleSources", ChildQuantity::unlimited()),
        xml::embedded(&S::adjust, "adjust"),
        xml::children(&S::filterVideo, "filterVideo", ChildQuantity::unlimited()));
    return table;
}

MCSource::SrcEnable MCSource::effectiveSrcEnable() const {
    return xml::effective<&MCSource::srcEnable>(*this);
}

bool MCSource::audioActive() const {
    const SrcEnable s = effectiveSrcEnable();
    return s == SrcEnable::audio || s == SrcEnable::all;
}

bool MCSource::videoActive() const {
    const SrcEnable s = effectiveSrcEnable();
    return s == SrcEnable::video || s == SrcEnable::all;
}

const xml::Descriptor<MCClip>& MCClip::descriptor() {
    using C = MCClip;
    static const auto table = xml::describe<C>(
        xml::attribute(&C::ref, "ref").required(), xml::attribute(&C::lane, "lane"),
        xml::attribute(&C::offset, "offset"), xml::attribute(&C::name, "name"),
        xml::attribute(&C::start, "start"), xml::attribute(&C::duration, "duration").required(),
        xml::shared::enabled(&C::enabled), xml::shared::firstCase(&C::srcEnable, "srcEnable", SrcEnable::all),
        xml::attribute(&C::audioStart, "audioStart"), xml::attribute(&C::audioDuration, "audioDuration"),
        xml::attribute(&C::modDate, "modDate"), xml::child(&C::note, "note"),
        xml::child(&C::conformRate, "conformRate"), xml::child(&C::timeMap, "timeMap"),
        xml::embedded(&C::adjust, "adjust"),
        xml::children(&C::sources, "sources", ChildQuantity::unlimited()),
        xml::children(&C::anchored, "anchored", ChildQuantity::unlimited()),
        xml::children(&C::markers, "markers", ChildQuantity::unlimited()),
        xml::children(&C::filterAudio, "filterAudio", ChildQuantity::unlimited()),
        xml::child(&C::metadata, "metadata"));
    return table;
}

bool MCClip::effectiveEnabled() const { return xml::effective<&MCClip::enabled>(*this); }

MCClip::SrcEnable MCClip::effectiveSrcEnable() const { return xml::effective<&MCClip::srcEnable>(*this); }

std::vector<MCSource> MCClip::audioSources() const {
    std::vector<MCSource> out;
    if (!sources) return out;
    for (const auto& source : *sources) {
        if (source.audioActive()) out.push_back(source);
    }
    return out;
}

std::optional<MCSource> MCClip::videoSource() const {
    if (!sources) return std::nullopt;
    for (const auto& source : *sources) {
        if (source.videoActive()) return source;
    }
    return std::nullopt;
}

CUTLANE_DEFINE_BOXED(MCClip)

}  // namespace cutlane

#include "cutlane/model/Project.h"

#include "cutlane/xml/Describe.h"

namespace cutlane {

const xml::Descriptor<Project>& Project::descriptor() {
    static const auto table = xml::describe<Project>(
        xml::attribute(&Project::name, "name"), xml::attribute(&Project::uid, "uid"),
        xml::attribute(&Project::id, "id"), xml::attribute(&Project::modDate, "modDate"),
        xml::child(&Project::sequence, "sequence").required());
    return table;
}

Project Project::make(std::optional<std::string> name, std::optional<std::string> uid, std::optional<ID> id,
                      std::optional<DateTime> modDate, std::optional<Time> duration, IDREF<Format> format,
                      std::optional<Time> tcStart, std::optional<TcFormat> tcFormat,
                      std::vector<SpineItem> items) {
    Sequence sequence{.duration = std::move(duration),
                      .format = std::move(format),
                      .tcStart = std::move(tcStart),
                      .tcFormat = tcFormat,
                      .audioRate = AudioRate::at48k,
                      .spine = Spine{.items = std::move(items)}};
    return Project{.name = std::move(name),
                   .uid = std::move(uid),
                   .id = std::move(id),
                   .modDate = std::move(modDate),
                   .sequence = std::move(sequence)};
}

Sequence& Project::sequenceRef() {
    if (!sequence) xml::requiredChild(*this, &Project::sequence);  // throws
    return *sequence;
}

const Sequence& Project::sequenceRef() const { return xml::requiredChild(*this, &Project::sequence); }

std::vector<SpineItem>& Project::items() {
    Sequence& s = sequenceRef();
    if (!s.spine) xml::requiredChild(s, &Sequence::spine);  // throws
    if (!s.spine->items) s.spine->items.emplace();
    return *s.spine->items;
}

const IDREF<Format>& Project::format() const { return xml::effective<&Sequence::format>(sequenceRef()); }

void Project::setFormat(IDREF<Format> format) { sequenceRef().format = std::move(format); }

const std::vector<SpineItem>& Project::items() const {
    static const std::vector<SpineItem> none;
    const Spine& spine = xml::requiredChild(sequenceRef(), &Sequence::spine);
    return spine.items ? *spine.items : none;
}

}  // namespace cutlane

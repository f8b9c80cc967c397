#include "cutlane/model/Media.h"

#include "cutlane/model/Project.h"
#include "cutlane/xml/Describe.h"

namespace cutlane {

const Multicam* MediaItem::multicam() const {
    const auto* box = std::get_if<Box<Multicam>>(this);
    return box ? &**box : nullptr;
}

const Sequence* MediaItem::sequence() const {
    const auto* box = std::get_if<Box<Sequence>>(this);
    return box ? &**box : nullptr;
}

const IDREF<Format>& MediaItem::format() const {
    if (const Multicam* m = multicam()) return xml::effective<&Multicam::format>(*m);
    return xml::effective<&Sequence::format>(*sequence());
}

const std::optional<Time>& MediaItem::duration() const {
    return multicam() ? multicam()->duration : sequence()->duration;
}

const std::optional<Time>& MediaItem::tcStart() const {
    return multicam() ? multicam()->tcStart : sequence()->tcStart;
}

const std::optional<TcFormat>& MediaItem::tcFormat() const {
    return multicam() ? multicam()->tcFormat : sequence()->tcFormat;
}

const xml::Descriptor<Media>& Media::descriptor() {
    using T = Media;
    static const auto table =
        xml::describe<T>(xml::attribute(&T::id, "id").required(), xml::attribute(&T::name, "name"),
                         xml::attribute(&T::uid, "uid"), xml::attribute(&T::projectRef, "projectRef"),
                         xml::attribute(&T::modDate, "modDate"), xml::child(&T::item, "item"));
    return table;
}

CUTLANE_DEFINE_ITEMS(MediaItem)

}  // namespace cutlane

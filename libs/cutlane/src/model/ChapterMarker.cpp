#include "cutlane/model/ChapterMarker.h"

#include "cutlane/xml/Describe.h"

namespace cutlane {

const xml::Descriptor<ChapterMarker>& ChapterMarker::descriptor() {
    static const auto table =
        xml::describe<ChapterMarker>(xml::attribute(&ChapterMarker::start, "start").required(),
                                     xml::attribute(&ChapterMarker::duration, "duration"),
                                     xml::attribute(&ChapterMarker::value, "value").required(),
                                     xml::attribute(&ChapterMarker::note, "note"),
                                     xml::attribute(&ChapterMarker::posterOffset, "posterOffset"));
    return table;
}

}  // namespace cutlane

#pragma once

// Element "project": a project's identifying attributes and its one sequence. The shortcuts reach into
// the project's own sequence and primary storyline (a copy of a project is an independent value: its
// edits never show in the original).

#include <optional>
#include <string>
#include <vector>

#include "cutlane/model/DateTime.h"
#include "cutlane/model/ID.h"
#include "cutlane/model/Sequence.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct Project {
    std::optional<std::string> name{};
    std::optional<std::string> uid{};
    std::optional<ID> id{};
    std::optional<DateTime> modDate{};
    std::optional<Sequence> sequence{};  // required

    CUTLANE_ELEMENT(Project, "project")

    // A project whose sequence has the given timing and format, an audio rate of 48k and a spine
    // without attributes holding `items`.
    static Project make(std::optional<std::string> name, std::optional<std::string> uid, std::optional<ID> id,
                        std::optional<DateTime> modDate, std::optional<Time> duration, IDREF<Format> format,
                        std::optional<Time> tcStart, std::optional<TcFormat> tcFormat,
                        std::vector<SpineItem> items);

    // The sequence and its spine; both throw invalidValue ("a required Element was not initialized")
    // when the project has none.
    Sequence& sequenceRef();
    const Sequence& sequenceRef() const;
    // The primary storyline's items.
    std::vector<SpineItem>& items();
    const std::vector<SpineItem>& items() const;

    // The sequence's attributes, read and written in place (each throws like sequenceRef()). The format
    // is required: reading it when it was never set throws the library's error.
    const IDREF<Format>& format() const;
    void setFormat(IDREF<Format> format);
    std::optional<Time>& duration() { return sequenceRef().duration; }
    const std::optional<Time>& duration() const { return sequenceRef().duration; }
    std::optional<Time>& tcStart() { return sequenceRef().tcStart; }
    const std::optional<Time>& tcStart() const { return sequenceRef().tcStart; }
    std::optional<TcFormat>& tcFormat() { return sequenceRef().tcFormat; }
    const std::optional<TcFormat>& tcFormat() const { return sequenceRef().tcFormat; }
};

}  // namespace cutlane

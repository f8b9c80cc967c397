#pragma once

// Field declarations that many element types share, with their settings fixed once. Use them in a
// field table in place of spelling the settings out:
//
//     xml::shared::enabled(&Clip::enabled),            // Bool, default true, written when false
//     xml::shared::zero(&AdjustTransform::rotation, "rotation"),
//
// Declarations without settings of their own (an optional time, name or lane: no default, written
// when set, all versions) are plain `xml::attribute(&T::m, "name")` rows.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cutlane/model/Point2D.h"
#include "cutlane/xml/Describe.h"

namespace cutlane::xml::shared {

// "enabled" (and the other flags that default to yes): written only as "0".
template <class Owner>
auto enabled(std::optional<bool> Owner::*member, std::string label = "enabled") {
    return attribute(member, std::move(label)).defaultValue(true);
}

// "enabled" that is always written once set ("adjust-stereo-3D", "adjust-colorConform").
template <class Owner>
auto enabledAlways(std::optional<bool> Owner::*member, std::string label = "enabled") {
    return attribute(member, std::move(label)).defaultValue(true).output(Output::always);
}

// "enabled" of the adjustments that have it from 1.10 on.
template <class Owner>
auto enabledFrom1_10(std::optional<bool> Owner::*member) {
    return attribute(member, "enabled")
        .defaultValue(true)
        .versions(AvailabilityRange::from(FCPXMLVersion::v1_10));
}

// Flags that default to no ("editable", "inverted", "hasAudio", …): written only as "1".
template <class Owner>
auto flag(std::optional<bool> Owner::*member, std::string label) {
    return attribute(member, std::move(label)).defaultValue(false);
}

// Enumerations whose default is their first case.
template <class Owner, class E>
auto firstCase(std::optional<E> Owner::*member, std::string label, E first,
               Output output = Output::whenNotDefault) {
    return attribute(member, std::move(label)).defaultValue(first).output(output);
}

// "srcID" of audio and video: 1 unless set.
template <class Owner>
auto sourceID(std::optional<std::int64_t> Owner::*member) {
    return attribute(member, "srcID").defaultValue(1);
}

// Numbers that default to 0: written when not 0, or, with Output::always, whenever set ("pan-rect").
template <class Owner, class N>
auto zero(std::optional<N> Owner::*member, std::string label, Output output = Output::whenNotDefault) {
    return attribute(member, std::move(label)).defaultValue(N{0}).output(output);
}

// Points that default to the origin ("position", "anchor", the corners).
template <class Owner>
auto origin(std::optional<Point2D> Owner::*member, std::string label) {
    return attribute(member, std::move(label)).defaultValue(Point2D{});
}

// Channel lists ("srcCh", "outCh"): the empty list unless set, written when not empty.
template <class Owner, class C>
auto channels(std::optional<std::vector<C>> Owner::*member, std::string label) {
    return attribute(member, std::move(label)).defaultValue(std::vector<C>{});
}

}  // namespace cutlane::xml::shared

#pragma once

// Tells what the user did right after a click, from the clicks and samples that follow it.

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "core/editor/CursorFrameIndex.h"
#include "core/editor/CursorMetadata.h"
#include "core/support/EnumText.h"

namespace vistrel {

enum class InteractionType { simpleClick, doubleClick, textSelection, dropdownBrowse, textFieldFocus, dwell };

// The case name ("simpleClick", …).
template <>
struct EnumTextTable<InteractionType> {
    static constexpr std::array<std::pair<InteractionType, std::string_view>, 6> rows = {{
        {InteractionType::simpleClick, "simpleClick"},
        {InteractionType::doubleClick, "doubleClick"},
        {InteractionType::textSelection, "textSelection"},
        {InteractionType::dropdownBrowse, "dropdownBrowse"},
        {InteractionType::textFieldFocus, "textFieldFocus"},
        {InteractionType::dwell, "dwell"},
    }};
};

// Every type in declaration order.
inline constexpr auto allInteractionTypes = allCases<InteractionType>();
inline std::optional<InteractionType> interactionTypeFromRawValue(std::string_view text) {
    return fromRawValue<InteractionType>(text);
}

struct InteractionClassifier {
    double lookAheadWindow = 0.5;       // seconds after the click that are examined
    double doubleClickInterval = 0.35;  // the next click must come sooner than this
    double movementThreshold = 30;      // points the pointer must end away from the click
    double directionRatio = 1.8;        // how strongly one direction must dominate

    // A double click when the next click follows within `doubleClickInterval` and 20 points;
    // otherwise judged from the samples strictly within `lookAheadWindow` after the click:
    // fewer than 4 → a simple click; an I-beam among them → a text-field focus; else the
    // movement to the last of them: mainly sideways → a text selection, mainly up or down →
    // a drop-down browse. Never returns `dwell`.
    // Throws std::out_of_range when `clickIndex` is not an index of `clicks`.
    InteractionType classify(size_t clickIndex, const std::vector<CursorMetadata::ClickEvent>& clicks,
                             const std::vector<CursorMetadata::CursorFrame>& frames) const;

    // The same over an index of the track's frames, for callers that classify many clicks.
    InteractionType classify(size_t clickIndex, const std::vector<CursorMetadata::ClickEvent>& clicks,
                             const CursorFrameIndex& frames) const;
};

}  // namespace vistrel

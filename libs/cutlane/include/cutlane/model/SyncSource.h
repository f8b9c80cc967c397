#pragma once

// Element "sync-source": the per-role audio settings of one part of a synchronised clip, its storyline
// or its connected items.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "cutlane/model/AudioRoleSource.h"
#include "cutlane/model/RawValue.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct SyncSource {
    enum class SourceID : std::uint8_t { storyline, connected };

    std::optional<SourceID> sourceID{};  // required
    std::optional<std::vector<AudioRoleSource>> audioRoleSources = std::vector<AudioRoleSource>{};

    CUTLANE_ELEMENT(SyncSource, "sync-source")
};

template <>
struct RawValueTraits<SyncSource::SourceID> {
    static constexpr std::string_view typeName = "SyncSource.SourceID";
    static constexpr std::array<RawValueCase<SyncSource::SourceID>, 2> cases{{
        {SyncSource::SourceID::storyline, "storyline", "storyline"},
        {SyncSource::SourceID::connected, "connected", "connected"},
    }};
};

}  // namespace cutlane

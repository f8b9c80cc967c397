#pragma once

// What the reference of a video or audio element names: an asset or an effect (a generator). Resolved
// through the document's resources (`Resources::resource`); never written as XML itself.

#include <cstddef>
#include <string_view>
#include <variant>

#include "cutlane/model/Asset.h"
#include "cutlane/model/Effect.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct VideoResource : std::variant<Asset, Effect> {
    using std::variant<Asset, Effect>::variant;
    static constexpr std::string_view typeName = "VideoResource";

    const Asset* asset() const { return std::get_if<Asset>(this); }
    const Effect* effect() const { return std::get_if<Effect>(this); }
    std::size_t hash() const;
};

struct AudioResource : std::variant<Asset, Effect> {
    using std::variant<Asset, Effect>::variant;
    static constexpr std::string_view typeName = "AudioResource";

    const Asset* asset() const { return std::get_if<Asset>(this); }
    const Effect* effect() const { return std::get_if<Effect>(this); }
    std::size_t hash() const;
};

}  // namespace cutlane

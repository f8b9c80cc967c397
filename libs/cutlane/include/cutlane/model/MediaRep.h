#pragma once

// Element "media-rep" of an asset (1.9 on): one media file of the asset, the original or its proxy, by
// URL text.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cutlane/extensions/Url.h"
#include "cutlane/model/Bookmark.h"
#include "cutlane/model/RawValue.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct MediaRep {
    enum class Kind : std::uint8_t { original, proxy };

    std::optional<Kind> kind{};
    std::optional<std::string> sig{};
    std::optional<std::string> src{};
    std::optional<std::string> suggestedFilename{};
    std::optional<Bookmark> bookmark{};

    CUTLANE_ELEMENT(MediaRep, "media-rep")

    Kind effectiveKind() const { return xml::effective<&MediaRep::kind>(*this); }
    // The URL parsed from `src` with no base; nothing when there is no src or it does not parse (the
    // empty text included). Nothing is resolved.
    std::optional<Url> srcUrl() const { return src ? Url::parse(*src) : std::nullopt; }

    // "kind" is written also when it was never set.
    void beforePrepare(const XMLContext&) { kind = effectiveKind(); }
};

template <>
struct RawValueTraits<MediaRep::Kind> {
    static constexpr std::string_view typeName = "MediaRep.Kind";
    static constexpr std::array<RawValueCase<MediaRep::Kind>, 2> cases{{
        {MediaRep::Kind::original, "original-media", "original"},
        {MediaRep::Kind::proxy, "proxy-media", "proxy"},
    }};
};

}  // namespace cutlane

#pragma once

// Resource "asset": one piece of source media. Up to 1.8 the asset names its file itself ("src" and a
// bookmark); from 1.9 its "media-rep" children do. In 1.6 the camera log is a plain name and the
// colour-space override one of six names. The model keeps the later shape (`mediaReps`,
// `customLUTOverride`, `colorSpaceOverride`); the fields marked "earlier shape" are filled from it
// before an older version is written (on a copy) and moved into it after an older document is read.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cutlane/model/AssetOverrides.h"
#include "cutlane/model/Bookmark.h"
#include "cutlane/model/Format.h"
#include "cutlane/model/Hertz.h"
#include "cutlane/model/ID.h"
#include "cutlane/model/MediaRep.h"
#include "cutlane/model/Metadata.h"
#include "cutlane/model/Time.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct Asset {
    std::optional<ID> id{};
    std::optional<std::string> name{};
    std::optional<std::string> uid{};
    std::optional<std::string> src{};  // earlier shape
    std::optional<Time> start{};
    std::optional<Time> duration{};
    std::optional<bool> hasVideo{};
    std::optional<IDREF<Format>> format{};
    std::optional<bool> hasAudio{};
    std::optional<std::int64_t> videoSources{};
    std::optional<std::int64_t> audioSources{};
    std::optional<std::int64_t> audioChannels{};
    std::optional<Hertz> audioRate{};
    std::optional<std::string> customLogOverride{};  // earlier shape
    std::optional<LUTOverride> customLUTOverride{};
    std::optional<ColorSpaceOverrideV16> colorSpaceOverrideV16{};  // earlier shape
    std::optional<ColorSpaceOverride> colorSpaceOverride{};
    std::optional<Projection> projectionOverride{};
    std::optional<Stereoscopic> stereoscopicOverride{};
    std::optional<std::string> auxVideoFlags{};
    std::optional<HeroEye> heroEye{};
    std::optional<Bookmark> bookmark{};  // earlier shape
    std::optional<std::vector<MediaRep>> mediaReps = std::vector<MediaRep>{};
    std::optional<Metadata> metadata{};

    CUTLANE_ELEMENT(Asset, "asset")

    const ID& resourceID() const { return xml::effective<&Asset::id>(*this); }
    bool effectiveHasVideo() const { return xml::effective<&Asset::hasVideo>(*this); }
    bool effectiveHasAudio() const { return xml::effective<&Asset::hasAudio>(*this); }

    // The first media representation of that kind, or nothing.
    const MediaRep* mediaRep(MediaRep::Kind kind) const;

    void afterInit(xml::Node element, const XMLContext& context);
    void beforePrepare(const XMLContext& context);
};

}  // namespace cutlane

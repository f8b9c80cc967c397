#pragma once

// Element "resources": the document's shared definitions (formats, assets, effects, media), in document
// order, with look-ups by identifier and typed references resolved against them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "cutlane/model/Asset.h"
#include "cutlane/model/Effect.h"
#include "cutlane/model/Format.h"
#include "cutlane/model/ID.h"
#include "cutlane/model/Locator.h"
#include "cutlane/model/Media.h"
#include "cutlane/model/ResourceReference.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

class Require;

// One resource of the list. Reading tries asset, effect, format, media, locator; a locator is left out
// of documents before 1.10.
struct ResourceItem : std::variant<Asset, Effect, Format, Locator, Media> {
    using Variant = std::variant<Asset, Effect, Format, Locator, Media>;
    using Variant::Variant;
    static constexpr std::string_view description = "[resources item]";
    static constexpr std::string_view typeName = "ResourceItem";
    static constexpr std::array<std::size_t, 5> trialOrder{0, 1, 2, 4, 3};
    CUTLANE_ITEMS(ResourceItem)

    // The resource's identifier; throws when it was never set.
    const ID& id() const;

    // An asset item, each argument stored in the asset's member of that name (no hero-eye override).
    static ResourceItem asset(
        ID id, std::optional<std::string> name, std::optional<std::string> uid, std::optional<Time> start,
        std::optional<Time> duration, bool hasVideo, std::optional<IDREF<Format>> format, bool hasAudio,
        std::optional<std::int64_t> videoSources, std::optional<std::int64_t> audioSources,
        std::optional<std::int64_t> audioChannels, std::optional<Hertz> audioRate,
        std::optional<LUTOverride> customLUTOverride, std::optional<ColorSpaceOverride> colorSpaceOverride,
        std::optional<Projection> projectionOverride, std::optional<Stereoscopic> stereoscopicOverride,
        std::optional<std::string> auxVideoFlags, std::vector<MediaRep> mediaReps,
        std::optional<Metadata> metadata);
    // The same, with the metadata before the media representations, which `mediaReps()` gives; it is
    // called once, before anything else is built.
    template <class MakeMediaReps>
    requires std::is_invocable_r_v<std::vector<MediaRep>, MakeMediaReps&> static ResourceItem asset(
        ID id, std::optional<std::string> name, std::optional<std::string> uid, std::optional<Time> start,
        std::optional<Time> duration, bool hasVideo, std::optional<IDREF<Format>> format, bool hasAudio,
        std::optional<std::int64_t> videoSources, std::optional<std::int64_t> audioSources,
        std::optional<std::int64_t> audioChannels, std::optional<Hertz> audioRate,
        std::optional<LUTOverride> customLUTOverride, std::optional<ColorSpaceOverride> colorSpaceOverride,
        std::optional<Projection> projectionOverride, std::optional<Stereoscopic> stereoscopicOverride,
        std::optional<std::string> auxVideoFlags, std::optional<Metadata> metadata,
        MakeMediaReps&& mediaReps) {
        std::vector<MediaRep> reps = mediaReps();
        return asset(std::move(id), std::move(name), std::move(uid), std::move(start), std::move(duration),
                     hasVideo, std::move(format), hasAudio, videoSources, audioSources, audioChannels,
                     std::move(audioRate), std::move(customLUTOverride), std::move(colorSpaceOverride),
                     projectionOverride, stereoscopicOverride, std::move(auxVideoFlags), std::move(reps),
                     std::move(metadata));
    }
};

struct Resources {
    std::optional<std::vector<ResourceItem>> items = std::vector<ResourceItem>{};

    CUTLANE_ELEMENT(Resources, "resources")

    // The first item with that identifier (by Unicode canonical equivalence, letter case counting), or
    // nothing.
    const ResourceItem* item(const ID& id) const;
    // The resource of the first item with that identifier when it is a T; nothing otherwise (also when a
    // later item of that identifier is a T).
    template <class T>
    const T* item(const ID& id) const {
        const ResourceItem* found = item(id);
        return found ? std::get_if<T>(found) : nullptr;
    }

    std::vector<Asset> assets() const { return all<Asset>(); }
    std::vector<Effect> effects() const { return all<Effect>(); }
    std::vector<Format> formats() const { return all<Format>(); }
    std::vector<Locator> locators() const { return all<Locator>(); }
    std::vector<Media> media() const { return all<Media>(); }

    // The resource a reference names; throws missingResource when the first item of that identifier is
    // missing or of another kind.
    template <class T>
    const T& resource(const IDREF<T>& ref) const {
        if (const T* found = item<T>(ref.id())) return *found;
        throwMissing(ref.id());
    }
    // A video or audio element's reference names an asset or an effect.
    VideoResource resource(const IDREF<VideoResource>& ref) const;
    AudioResource resource(const IDREF<AudioResource>& ref) const;

    // A check registers each resource in its registry, in order, after the walk over the field; an
    // identifier the registry already holds (also one repeated in this list) is reported at
    // "<path>.<identifier>" and not registered again.
    void checkContent(const Require& require) const;

private:
    template <class T>
    std::vector<T> all() const {
        std::vector<T> out;
        if (items) {
            for (const ResourceItem& i : *items) {
                if (const T* r = std::get_if<T>(&i)) out.push_back(*r);
            }
        }
        return out;
    }
    [[noreturn]] static void throwMissing(const ID& id);
};

}  // namespace cutlane

#include "cutlane/model/Resources.h"

#include "cutlane/FCPXMLError.h"
#include "cutlane/extensions/UnicodeText.h"
#include "cutlane/xml/Describe.h"

namespace cutlane {

const ID& ResourceItem::id() const {
    const ID* id = std::visit([](const auto& resource) { return resource.id ? &*resource.id : nullptr; },
                              static_cast<const Variant&>(*this));
    if (!id) throw FCPXMLError::invalidValue("ID", "a required attribute was not initialized");
    return *id;
}

ResourceItem ResourceItem::asset(
    ID id, std::optional<std::string> name, std::optional<std::string> uid, std::optional<Time> start,
    std::optional<Time> duration, bool hasVideo, std::optional<IDREF<Format>> format, bool hasAudio,
    std::optional<std::int64_t> videoSources, std::optional<std::int64_t> audioSources,
    std::optional<std::int64_t> audioChannels, std::optional<Hertz> audioRate,
    std::optional<LUTOverride> customLUTOverride, std::optional<ColorSpaceOverride> colorSpaceOverride,
    std::optional<Projection> projectionOverride, std::optional<Stereoscopic> stereoscopicOverride,
    std::optional<std::string> auxVideoFlags, std::vector<MediaRep> mediaReps,
    std::optional<Metadata> metadata) {
    return ResourceItem(Asset{.id = std::move(id),
                              .name = std::move(name),
                              .uid = std::move(uid),
                              .start = std::move(start),
                              .duration = std::move(duration),
                              .hasVideo = hasVideo,
                              .format = std::move(format),
                              .hasAudio = hasAudio,
                              .videoSources = videoSources,
                              .audioSources = audioSources,
                              .audioChannels = audioChannels,
                              .audioRate = std::move(audioRate),
                              .customLUTOverride = std::move(customLUTOverride),
                              .colorSpaceOverride = std::move(colorSpaceOverride),
                              .projectionOverride = projectionOverride,
                              .stereoscopicOverride = stereoscopicOverride,
                              .auxVideoFlags = std::move(auxVideoFlags),
                              .mediaReps = std::move(mediaReps),
                              .metadata = std::move(metadata)});
}

const xml::Descriptor<Resources>& Resources::descriptor() {
    static const auto table =
        xml::describe<Resources>(xml::children(&Resources::items, "items", ChildQuantity::unlimited()));
    return table;
}

const ResourceItem* Resources::item(const ID& id) const {
    if (!items) return nullptr;
    for (const ResourceItem& i : *items) {
        const ID* own = std::visit([](const auto& r) { return r.id ? &*r.id : nullptr; },
                                   static_cast<const ResourceItem::Variant&>(i));
        if (own && canonicallyEqual(own->value(), id.value())) return &i;
    }
    return nullptr;
}

void Resources::throwMissing(const ID& id) { throw FCPXMLError::missingResource(id); }

namespace {

template <class R>
R assetOrEffect(const Resources& resources, const ID& id) {
    if (const Asset* asset = resources.item<Asset>(id)) return R(*asset);
    if (const Effect* effect = resources.item<Effect>(id)) return R(*effect);
    throw FCPXMLError::missingResource(id);
}

}  // namespace

VideoResource Resources::resource(const IDREF<VideoResource>& ref) const {
    return assetOrEffect<VideoResource>(*this, ref.id());
}

AudioResource Resources::resource(const IDREF<AudioResource>& ref) const {
    return assetOrEffect<AudioResource>(*this, ref.id());
}

CUTLANE_DEFINE_ITEMS(ResourceItem)

}  // namespace cutlane

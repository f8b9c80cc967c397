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

#include "cutlane/model/ResourceReference.h"

namespace cutlane {

namespace {

std::size_t hashResource(const std::variant<Asset, Effect>& value) {
    xml::Hasher h;
    h.combine(value.index());
    std::visit([&](const auto& resource) { xml::hashInto(h, resource); }, value);
    return h.value();
}

}  // namespace

std::size_t VideoResource::hash() const { return hashResource(*this); }
std::size_t AudioResource::hash() const { return hashResource(*this); }

}  // namespace cutlane

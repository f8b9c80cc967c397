#include "cutlane/model/Registry.h"

#include <cxxabi.h>

#include <cstdlib>

#include "cutlane/model/FCPXML.h"

namespace cutlane {

// ---- RegistryError ----

namespace {

std::string quoted(const ID& id) { return "\"" + id.description() + "\""; }

}  // namespace

RegistryError::RegistryError(Kind kind, ID id, std::string message, std::string expected, std::string actual)
    : std::runtime_error(std::move(message)),
      kind_(kind),
      id_(std::move(id)),
      expected_(std::move(expected)),
      actual_(std::move(actual)) {}

RegistryError RegistryError::duplicateValue(ID id) {
    std::string message = "duplicate value with ID of " + quoted(id);
    return RegistryError(Kind::duplicateValue, std::move(id), std::move(message));
}

RegistryError RegistryError::missingValue(ID id) {
    std::string message = "missing value with ID of " + quoted(id);
    return RegistryError(Kind::missingValue, std::move(id), std::move(message));
}

RegistryError RegistryError::mismatchedValue(ID id, std::string_view expectedTypeName,
                                             std::string_view actualTypeName) {
    std::string message = "mismatched Resource with ID of " + quoted(id) + ": expected " +
                          std::string(expectedTypeName) + " but was actually " + std::string(actualTypeName) +
                          ")";
    return RegistryError(Kind::mismatchedValue, std::move(id), std::move(message),
                         std::string(expectedTypeName), std::string(actualTypeName));
}

// ---- Type names and values ----

std::string detail::bareTypeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    // The outermost name without its template arguments and namespaces: "std::vector<int>" → "vector".
    if (const auto bracket = name.find('<'); bracket != std::string::npos) name.resize(bracket);
    if (const auto colons = name.rfind("::"); colons != std::string::npos) name.erase(0, colons + 2);
    return name;
}

// ---- Shared operations ----

std::string_view Registry::storedTypeName(const RegistryValue& stored) {
    if (const ResourceItem* item = stored.as<ResourceItem>()) {
        return std::visit(
            [](const auto& resource) { return detail::registryTypeName<std::decay_t<decltype(resource)>>(); },
            static_cast<const ResourceItem::Variant&>(*item));
    }
    return stored.typeName();
}

void Registry::addResource(const ResourceItem& item) {
    const ID& id = item.id();
    std::visit([&](const auto& resource) { add(resource, id); },
               static_cast<const ResourceItem::Variant&>(item));
}

void Registry::addResources(const FCPXML& document) {
    if (!document.resources || !document.resources->items) return;
    for (const ResourceItem& item : *document.resources->items) add(item, item.id());
}

// ---- DefaultRegistry ----

DefaultRegistry::DefaultRegistry(std::unordered_map<ID, AnyValue> values) {
    for (auto& [id, value] : values) add(std::move(value), id);
}

DefaultRegistry::DefaultRegistry(const std::vector<ResourceItem>& resources) {
    for (const ResourceItem& item : resources) addResource(item);
}

std::optional<RegistryValue> DefaultRegistry::value(const ID& id) const {
    const auto found = values_.find(id);
    if (found == values_.end()) return std::nullopt;
    return found->second.view();
}

void DefaultRegistry::add(AnyValue value, const ID& id) {
    if (values_.contains(id)) throw RegistryError::duplicateValue(id);
    values_.emplace(id, std::move(value));
}

// ---- The document stores ----

namespace {

std::optional<RegistryValue> itemOf(const Resources& resources, const ID& id) {
    if (const ResourceItem* item = resources.item(id)) return RegistryValue::of(*item);
    return std::nullopt;
}

void appendItem(Resources& resources, const AnyValue& value, const ID& id) {
    const ResourceItem* item = value.as<ResourceItem>();
    if (!item) throw RegistryError::mismatchedValue(id, ResourceItem::typeName, value.typeName());
    if (!resources.items) resources.items.emplace();
    resources.items->push_back(*item);
}

}  // namespace

std::optional<RegistryValue> ResourcesRegistry::value(const ID& id) const { return itemOf(*resources_, id); }

void ResourcesRegistry::add(AnyValue value, const ID& id) { appendItem(*resources_, value, id); }

std::optional<RegistryValue> DocumentRegistry::value(const ID& id) const {
    if (!document_->resources) return std::nullopt;
    return itemOf(*document_->resources, id);
}

void DocumentRegistry::add(AnyValue value, const ID& id) {
    if (!document_->resources) document_->resources.emplace();
    appendItem(*document_->resources, value, id);
}

}  // namespace cutlane

#pragma once

// Registries: stores that map resource identifiers to values, and the resolution of typed references
// (`IDREF<T>`) through them.
//
// `Registry` is the interface. Each store supplies the look-up of a stored value (`value(id)`) and the
// addition of one (`add(value, id)`); the shared operations on top (`containsValue`, resolving a
// reference, `addResource`, `addResources`) reach a store only through those two. The stores:
//
//   DefaultRegistry     a free-standing store owning its values (not copyable: share it by reference)
//   ResourcesRegistry   a resources element's item list, seen as a registry (it holds `ResourceItem`s)
//   DocumentRegistry    a document root's resources, seen as a registry (creates them on first add)
//
// The document stores are views over a model value: keep the value alive while the view is used.
//
// A resource item is transparent to look-ups: an `IDREF<Format>` resolves to the `Format` inside the
// item that a document's resources hold, exactly as it resolves to a `Format` stored on its own.

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "cutlane/model/ID.h"
#include "cutlane/model/ResourceReference.h"
#include "cutlane/model/Resources.h"
#include "cutlane/xml/Mapping.h"

namespace cutlane {

struct FCPXML;

// The resource element types: what a resources element's items hold.
template <class T>
concept ResourceType = std::same_as<T, Asset> || std::same_as<T, Effect> || std::same_as<T, Format> ||
    std::same_as<T, Locator> || std::same_as<T, Media>;

// The error of the registries. what() is the message, exactly:
//   duplicate value with ID of "<r1>"
//   missing value with ID of "<r1>"
//   mismatched Resource with ID of "<r1>": expected Asset but was actually Format)
// (the lone closing parenthesis is part of the last text: callers and logs match it).
class RegistryError : public std::runtime_error {
public:
    enum class Kind : std::uint8_t { duplicateValue, missingValue, mismatchedValue };

    static RegistryError duplicateValue(ID id);
    static RegistryError missingValue(ID id);
    // The type names are the model's unqualified names ("Asset", "ResourceItem").
    static RegistryError mismatchedValue(ID id, std::string_view expectedTypeName,
                                         std::string_view actualTypeName);

    Kind kind() const noexcept { return kind_; }
    const ID& id() const noexcept { return id_; }
    // mismatchedValue only (empty otherwise).
    const std::string& expectedTypeName() const noexcept { return expected_; }
    const std::string& actualTypeName() const noexcept { return actual_; }

private:
    RegistryError(Kind kind, ID id, std::string message, std::string expected = {}, std::string actual = {});

    Kind kind_;
    ID id_;
    std::string expected_;
    std::string actual_;
};

namespace detail {

// A type's name as registry messages print it: the model's name, else the bare C++ name.
std::string bareTypeName(const std::type_info& type);
template <class T>
std::string_view registryTypeName() {
    if constexpr (requires { T::typeName; }) {
        return T::typeName;
    } else {
        static const std::string name = bareTypeName(typeid(T));
        return name;
    }
}

// A stored value's text: a node's XML (as its debug description), else its description, else what it
// prints, else its type's name.
template <class T>
std::string describeValue(const T& value) {
    if constexpr (xml::NodeConvertible<T>) {
        return xml::debugDescription(value);
    } else if constexpr (requires {
                             { value.description() } -> std::convertible_to<std::string>;
                         }) {
        return value.description();
    } else if constexpr (requires(std::ostream & out) { out << value; }) {
        std::ostringstream out;
        out << value;
        return out.str();
    } else {
        return std::string(registryTypeName<T>());
    }
}

// What a registry knows of a stored value's own type.
struct ValueType {
    const std::type_info& info;
    std::string_view name;
    std::string (*describe)(const void* object);
};

template <class T>
const ValueType& valueTypeOf() {
    static const ValueType type{typeid(T), registryTypeName<T>(), [](const void* object) {
                                    return describeValue(*static_cast<const T*>(object));
                                }};
    return type;
}

}  // namespace detail

// A stored value as a registry gives it out: the value and its own type. It points into the store:
// valid until the store is next changed (or the model value it views goes away).
class RegistryValue {
public:
    template <class T>
    static RegistryValue of(const T& value) {
        return RegistryValue(&value, detail::valueTypeOf<T>());
    }

    // The stored value's own type, and its name ("Format", "ResourceItem").
    const std::type_info& type() const { return type_->info; }
    std::string_view typeName() const { return type_->name; }
    // The value's text (an element's XML, a reference's "<<r1> (Cutlane.Format)>", …).
    std::string description() const { return type_->describe(object_); }

    // The value when its own type is exactly T; nothing otherwise.
    template <class T>
    const T* as() const {
        return type_->info == typeid(T) ? static_cast<const T*>(object_) : nullptr;
    }

private:
    friend class AnyValue;
    RegistryValue(const void* object, const detail::ValueType& type) : object_(object), type_(&type) {}

    const void* object_;
    const detail::ValueType* type_;
};

// A value of any type, owned, with its own type: what registries take in. Implicit from any value.
class AnyValue {
public:
    template <class T>
    requires(!std::same_as<std::remove_cvref_t<T>, AnyValue>) AnyValue(T&& value)
        : object_(std::make_shared<const std::remove_cvref_t<T>>(std::forward<T>(value))),
          type_(&detail::valueTypeOf<std::remove_cvref_t<T>>()) {}

    RegistryValue view() const { return RegistryValue(object_.get(), *type_); }
    const std::type_info& type() const { return type_->info; }
    std::string_view typeName() const { return type_->name; }
    template <class T>
    const T* as() const {
        return view().as<T>();
    }

private:
    std::shared_ptr<const void> object_;
    const detail::ValueType* type_;
};

// How a stored value answers a reference of type T: the value itself when it is a T; the resource inside
// a resource item when that is a T; an asset or effect (alone or in an item) for the references of
// video and audio elements. Specialise it for other families of types.
template <class T>
struct RegistryConversion {
    static std::optional<T> from(const RegistryValue& stored) {
        if (const T* value = stored.as<T>()) return *value;
        if constexpr (ResourceType<T>) {
            if (const ResourceItem* item = stored.as<ResourceItem>()) {
                if (const T* resource = std::get_if<T>(item)) return *resource;
            }
        }
        return std::nullopt;
    }
};

namespace detail {
template <class R>
std::optional<R> assetOrEffect(const RegistryValue& stored) {
    if (const R* value = stored.as<R>()) return *value;
    if (std::optional<Asset> asset = RegistryConversion<Asset>::from(stored)) return R(std::move(*asset));
    if (std::optional<Effect> effect = RegistryConversion<Effect>::from(stored)) return R(std::move(*effect));
    return std::nullopt;
}
}  // namespace detail

template <>
struct RegistryConversion<VideoResource> {
    static std::optional<VideoResource> from(const RegistryValue& stored) {
        return detail::assetOrEffect<VideoResource>(stored);
    }
};
template <>
struct RegistryConversion<AudioResource> {
    static std::optional<AudioResource> from(const RegistryValue& stored) {
        return detail::assetOrEffect<AudioResource>(stored);
    }
};

class Registry {
public:
    virtual ~Registry() = default;

    // The value stored under the identifier (compared as whole texts), or nothing.
    virtual std::optional<RegistryValue> value(const ID& id) const = 0;
    // Stores a value under the identifier; throws RegistryError when the store refuses it.
    virtual void add(AnyValue value, const ID& id) = 0;

    // Whether anything is stored under the identifier.
    bool containsValue(const ID& id) const { return value(id).has_value(); }
    // Whether a value of exactly the type T is stored under it (a resource item counts as its own type
    // and as the type of the resource it holds). Conversions and families of types do not count.
    template <class T>
    bool containsValue(const ID& id) const {
        const std::optional<RegistryValue> stored = value(id);
        if (!stored) return false;
        if (stored->as<T>()) return true;
        if constexpr (ResourceType<T>) {
            const ResourceItem* item = stored->as<ResourceItem>();
            return item && std::holds_alternative<T>(*item);
        }
        return false;
    }

    // What the reference leads to (RegistryConversion). Throws RegistryError: missingValue when nothing
    // is stored under its identifier, mismatchedValue (naming the stored value's type, or the type of
    // the resource a stored item holds) when the stored value is no T.
    template <class T>
    T value(const IDREF<T>& ref) const {
        const std::optional<RegistryValue> stored = value(ref.id());
        if (!stored) throw RegistryError::missingValue(ref.id());
        if (std::optional<T> found = RegistryConversion<T>::from(*stored)) return std::move(*found);
        throw RegistryError::mismatchedValue(ref.id(), detail::registryTypeName<T>(),
                                             storedTypeName(*stored));
    }

    // Adds the resource itself (of its own type) under its identifier. A resource item adds the
    // resource it holds. Throws FCPXMLError::invalidValue when the resource has no identifier, else
    // what add throws.
    template <ResourceType R>
    void addResource(const R& resource) {
        addResource(ResourceItem(resource));
    }
    void addResource(const ResourceItem& item);
    // Adds every item of the document's resources (the items themselves, in document order) under
    // their identifiers; nothing when it has no resources. The first refusal ends the walk and is
    // thrown; what was added before it stays.
    void addResources(const FCPXML& document);

    // The name of a stored value's type as mismatch messages give it: a resource item's resource's type.
    static std::string_view storedTypeName(const RegistryValue& stored);

protected:
    Registry() = default;
    Registry(const Registry&) = default;
    Registry& operator=(const Registry&) = default;
};

// The free-standing store: a value per identifier, never replaced or removed. Shared by reference (not
// copyable); subclasses may override the look-up and the addition.
class DefaultRegistry : public Registry {
public:
    DefaultRegistry() = default;
    // Adds each entry by the rule of add.
    explicit DefaultRegistry(std::unordered_map<ID, AnyValue> values);
    // Adds each resource, in order, as the resource itself under its identifier; a repeated identifier
    // throws RegistryError::duplicateValue.
    template <ResourceType... R>
    requires(sizeof...(R) > 0) explicit DefaultRegistry(const R&... resources) {
        (addResource(resources), ...);
    }
    // The same for a list of resources (each item adds the resource it holds).
    explicit DefaultRegistry(const std::vector<ResourceItem>& resources);

    DefaultRegistry(const DefaultRegistry&) = delete;
    DefaultRegistry& operator=(const DefaultRegistry&) = delete;

    using Registry::value;
    std::optional<RegistryValue> value(const ID& id) const override;
    // Throws RegistryError::duplicateValue (keeping the stored value) when the identifier is taken.
    void add(AnyValue value, const ID& id) override;

private:
    std::unordered_map<ID, AnyValue> values_;
};

// A resources element's items as a registry: look-ups give the first item (in document order) with the
// identifier; additions append a resource item at the end (the list is not searched for the identifier,
// and the item's own identifier is not compared with the given one).
class ResourcesRegistry : public Registry {
public:
    explicit ResourcesRegistry(Resources& resources) : resources_(&resources) {}

    using Registry::value;
    std::optional<RegistryValue> value(const ID& id) const override;
    // Throws RegistryError::mismatchedValue (expected ResourceItem) for any other value; the list is
    // then unchanged.
    void add(AnyValue value, const ID& id) override;

private:
    Resources* resources_;
};

// A document root's resources as a registry: nothing is found while it has none; the first addition
// gives it an empty resources element (which stays, also when the value is refused), then adds as
// ResourcesRegistry does.
class DocumentRegistry : public Registry {
public:
    explicit DocumentRegistry(FCPXML& document) : document_(&document) {}

    using Registry::value;
    std::optional<RegistryValue> value(const ID& id) const override;
    void add(AnyValue value, const ID& id) override;

private:
    FCPXML* document_;
};

}  // namespace cutlane

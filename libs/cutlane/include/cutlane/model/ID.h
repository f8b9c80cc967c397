#pragma once

// Resource identifiers and typed references.
//
// `ID` is an identifier text kept exactly as written (case, blanks, the empty text); identifiers compare
// as whole texts. `IDREF<T>` is a reference to something of type `T` by identifier: reading and writing
// keep only the text; the type matters only when the reference is resolved or validated, never for
// equality, hashing or the attribute text.
//
// Both are simple attribute values: `fromAttributeValue` takes any text unchanged (never fails) and
// `attributeValue()` gives the identifier text.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace cutlane {

// The model's name of a type as messages print it ("Format", "AssetClip"). A type provides it either as
// `static constexpr std::string_view typeName = "…";` or by specialising this template.
template <class T>
struct TypeName {
    static constexpr std::string_view value = T::typeName;
};

// "Cutlane." + the type's name: the fully qualified name used in reference texts.
template <class T>
std::string qualifiedTypeName() {
    std::string out = "Cutlane.";
    out += TypeName<T>::value;
    return out;
}

class ID {
public:
    ID() = default;
    explicit ID(std::string value) : value_(std::move(value)) {}
    // Literals: ID id = "r1";
    ID(const char* value) : value_(value) {}

    const std::string& value() const { return value_; }

    // "<r1>" (also the debug text).
    std::string description() const { return "<" + value_ + ">"; }
    // The identifier text itself.
    const std::string& debugLabel() const { return value_; }

    static std::optional<ID> fromAttributeValue(std::string_view text) { return ID(std::string(text)); }
    const std::string& attributeValue() const { return value_; }

    friend bool operator==(const ID&, const ID&) = default;
    friend auto operator<=>(const ID&, const ID&) = default;

private:
    std::string value_;
};

template <class T>
class IDREF {
public:
    IDREF() = default;
    explicit IDREF(ID id) : id_(std::move(id)) {}
    // Literals: IDREF<Format> f = "r1";
    IDREF(const char* id) : id_(id) {}

    const ID& id() const { return id_; }

    // "<<r1> (Cutlane.Format)>" (also the debug text).
    std::string description() const { return "<" + id_.description() + " (" + qualifiedTypeName<T>() + ")>"; }
    const std::string& debugLabel() const { return id_.value(); }

    static std::optional<IDREF> fromAttributeValue(std::string_view text) {
        return IDREF(ID(std::string(text)));
    }
    const std::string& attributeValue() const { return id_.value(); }

    // What the reference leads to in a registry (cutlane/model/Registry.h): the registry's own
    // resolution of this reference. Throws RegistryError when it holds nothing, or no T, under the
    // identifier.
    template <class Registry>
    T value(const Registry& registry) const {
        return registry.value(*this);
    }

    friend bool operator==(const IDREF& a, const IDREF& b) { return a.id_ == b.id_; }

private:
    ID id_;
};

}  // namespace cutlane

template <>
struct std::hash<cutlane::ID> {
    std::size_t operator()(const cutlane::ID& id) const noexcept {
        return std::hash<std::string>{}(id.value());
    }
};

template <class T>
struct std::hash<cutlane::IDREF<T>> {
    std::size_t operator()(const cutlane::IDREF<T>& r) const noexcept {
        return std::hash<cutlane::ID>{}(r.id());
    }
};

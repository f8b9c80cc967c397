#pragma once

// Declaring an element type: what a model header needs, and nothing more.
//
// An element type is a plain aggregate whose members hold values only, plus one static field table
// (its `Descriptor`) that lists every member in declaration order with its XML settings. The table is
// written in the type's .cpp with `cutlane/xml/Describe.h`; reading and writing values is
// `cutlane/xml/Mapping.h`. See libs/cutlane/README.md for a worked example. Member kinds:
//
//   attribute  std::optional<V>               one XML attribute (never set = nullopt)
//   child      std::optional<C>               at most one child node of node type C
//   children   std::optional<std::vector<C>>  a run of child nodes (never given = nullopt, ≠ empty)
//   embedded   G                              a group whose own fields are written flat into the element
//
// A default is stated once, in the table; `xml::effective<&T::member>(value)` reads the stored value or
// that default (the row of each member is looked up once, then every read costs a test and a load).

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "cutlane/model/FCPXMLVersion.h"
#include "cutlane/xml/Box.h"
#include "cutlane/xml/XMLContext.h"

namespace cutlane {
class Require;
}  // namespace cutlane

namespace cutlane::xml {

class Node;
class OwnedNode;
class Sink;
class ReadState;

template <class T>
class Descriptor;

// ---- Kinds of declared types --------------------------------------------------------------------------

// A table-driven element: CUTLANE_ELEMENT inside the type, its table in its .cpp.
template <class T>
concept TableElement = requires {
    { T::elementName } -> std::convertible_to<std::string_view>;
    { T::typeName } -> std::convertible_to<std::string_view>;
    { T::descriptor() } -> std::same_as<const Descriptor<T>&>;
};

// A group of fields written flat into the enclosing element (CUTLANE_GROUP).
template <class T>
concept TableGroup = !TableElement<T> && requires {
    { T::descriptor() } -> std::same_as<const Descriptor<T>&>;
};

namespace detail {
template <class T>
struct ItemCode;
}  // namespace detail

// An item enumeration: derives from `Variant` (a std::variant of node types, in case order, which
// is the hash index), lists its alternatives' `trialOrder` (variant indices in reading order, which
// is also the order of the names in `unmatchedElement` messages) and its `description`, and declares
// its code with CUTLANE_ITEMS.
template <class T>
concept ItemEnumeration = requires {
    typename T::Variant;
    { T::description } -> std::convertible_to<std::string_view>;
    T::trialOrder;
    { T::code() } -> std::same_as<const detail::ItemCode<T>&>;
}
&&std::is_base_of_v<typename T::Variant, T>;

// Element types or items whose existence depends on the version: `available()` as a member.
template <class T>
concept HasAvailableMember = requires(const T& value) {
    { value.available() } -> std::same_as<AvailabilityRange>;
};

namespace detail {
// (cutlane/extensions/Optional.h has the same trait, but it needs std::source_location, which the
// clang that builds the fuzzer lacks.)
template <class V>
struct IsStdOptional : std::false_type {};
template <class V>
struct IsStdOptional<std::optional<V>> : std::true_type {};
template <class V>
struct IsBox : std::false_type {};
template <class V>
struct IsBox<Box<V>> : std::true_type {};
template <class V>
struct IsVector : std::false_type {};
template <class V>
struct IsVector<std::vector<V>> : std::true_type {};
}  // namespace detail

// ---- Hashing ---------------------------------------------------------------------------------------

// Feeds values in a fixed scheme: optionals as 0/1 then the value, lists as count then items,
// item enumerations as case index then the value, elements field by field.
class Hasher {
public:
    void combine(std::uint64_t v) {
        state_ ^= v + 0x9e3779b97f4a7c15ull + (state_ << 6) + (state_ >> 2);
        state_ *= 0xff51afd7ed558ccdull;
    }
    std::size_t value() const { return static_cast<std::size_t>(state_ ^ (state_ >> 33)); }

private:
    std::uint64_t state_ = 0xcbf29ce484222325ull;
};

template <class V>
void hashInto(Hasher& h, const V& value);

// ---- The field table ----------------------------------------------------------------------------------

// One row of a field table (the row kinds are in cutlane/xml/detail/Rows.h). A row does not know the
// type that holds it: it reaches its member at a fixed offset in the value it is given, so the code of
// a row kind is compiled once per member type, not again for every element that has such a member.
// `owner` is always a value of the table's own type.
class Row {
public:
    explicit Row(std::string label) : label_(std::move(label)) {}
    virtual ~Row();
    const std::string& label() const { return label_; }

    // Attributes are read at once; children append their expectation; groups walk their own rows.
    virtual void read(void* owner, Node element, ReadState& state) const = 0;
    virtual void write(const void* owner, Sink& sink, const XMLContext& context) const = 0;
    virtual bool equal(const void* a, const void* b) const = 0;
    virtual void hash(Hasher& h, const void* owner) const = 0;
    // The XML attribute names this row writes into the element, with their declared versions.
    virtual void collectAttributes(std::vector<std::pair<std::string, AvailabilityRange>>&) const {}
    // Adds the violations of this field to the check (cutlane/validate/Validation.h); the field's
    // path is `pathName()` joined to the element's. Single child elements add nothing: the walk does
    // not descend into them.
    virtual void validate(const void*, const Require&) const {}
    // The name of the field in validation paths: the label behind an underscore ("_ref").
    std::string pathName() const { return "_" + label_; }

private:
    std::string label_;
};

// What an attribute row tells effective-value reads: where its member is, its default, its value
// type's name.
template <class V>
class AttributeDefaults {
public:
    virtual std::ptrdiff_t offset() const = 0;
    virtual const std::optional<V>& defaultValue() const = 0;
    virtual std::string_view valueTypeName() const = 0;

protected:
    ~AttributeDefaults() = default;
};

namespace detail {
// The offset of a data member in its class: what a pointer to data member holds in the C++ ABI that
// GCC and Clang follow on Linux (Itanium: a ptrdiff_t offset from the start of the object).
template <class Owner, class M>
std::ptrdiff_t memberOffset(M Owner::*member) {
    static_assert(sizeof(member) == sizeof(std::ptrdiff_t), "a data member pointer is an offset");
    return std::bit_cast<std::ptrdiff_t>(member);
}
// The member of type M at `offset` in the value `owner` points to.
template <class M>
M& memberAt(void* owner, std::ptrdiff_t offset) {
    return *reinterpret_cast<M*>(static_cast<char*>(owner) + offset);
}
template <class M>
const M& memberAt(const void* owner, std::ptrdiff_t offset) {
    return *reinterpret_cast<const M*>(static_cast<const char*>(owner) + offset);
}
}  // namespace detail

namespace detail {
// Two attribute rows of one element that share an XML name in some version would write the attribute
// twice: a fault of the table, reported when the table is built.
void checkAttributeNames(std::string_view typeName,
                         const std::vector<std::pair<std::string, AvailabilityRange>>& names);
}  // namespace detail

namespace detail {
// The reading and writing code of one table-driven element type. `describe` fills it in the type's own
// .cpp, so the code is compiled there once; every other file reads and writes the element through
// these pointers and never compiles that code (nor the element's copies and destructor) again.
template <class T>
struct ElementCode {
    // Checks the element's name, reads attributes and child nodes, runs the type's afterInit.
    void (*read)(T& value, Node element, const XMLContext& context) = nullptr;
    // The whole element, as `NodeOps<T>::writeTo` describes it.
    bool (*writeTo)(const Descriptor<T>& table, const T& value, const XMLContext& context, Sink& sink) = nullptr;
    // `read` into a new box.
    Box<T> (*readBoxed)(Node element, const XMLContext& context) = nullptr;
};

// The code of one item enumeration: matching, reading, writing, comparing and hashing its items.
// CUTLANE_DEFINE_ITEMS fills it in one .cpp that sees every alternative complete (with
// cutlane/xml/Mapping.h), so a file that only holds items, an element with anchored clips say, needs
// the alternatives declared and never compiles their code.
template <class T>
struct ItemCode {
    bool (*matches)(Node node);
    T (*read)(Node node, const XMLContext& context);
    bool (*writeTo)(const T& value, const XMLContext& context, Sink& sink);
    OwnedNode (*write)(const T& value, const XMLContext& context);
    // The held alternative's own range, or all versions.
    AvailabilityRange (*available)(const T& value);
    bool (*equal)(const T& a, const T& b);
    void (*hash)(Hasher& h, const T& value);
    // The alternatives' type names in trial order.
    std::vector<std::string> (*typeNames)();
};
}  // namespace detail

// The static field table of one element type or group.
template <class T>
class Descriptor {
public:
    explicit Descriptor(std::vector<std::unique_ptr<Row>> rows, detail::ElementCode<T> code = {})
        : rows_(std::move(rows)), code_(code) {
        std::vector<std::pair<std::string, AvailabilityRange>> names;
        collectAttributes(names);
        if constexpr (requires { T::typeName; }) {
            detail::checkAttributeNames(T::typeName, names);
        } else {
            detail::checkAttributeNames("group", names);
        }
    }

    void collectAttributes(std::vector<std::pair<std::string, AvailabilityRange>>& names) const {
        for (const auto& row : rows_) row->collectAttributes(names);
    }

    const std::vector<std::unique_ptr<Row>>& rows() const { return rows_; }
    // The element's reading and writing code (empty for a group).
    const detail::ElementCode<T>& code() const { return code_; }

    bool equal(const T& a, const T& b) const {
        for (const auto& row : rows_) {
            if (!row->equal(&a, &b)) return false;
        }
        return true;
    }
    void hash(Hasher& h, const T& value) const {
        for (const auto& row : rows_) row->hash(h, &value);
    }

private:
    std::vector<std::unique_ptr<Row>> rows_;
    detail::ElementCode<T> code_;
};

// Field-by-field equality of a table-driven type (what CUTLANE_ELEMENT's operator== calls).
template <class T>
bool equalFields(const T& a, const T& b) {
    return T::descriptor().equal(a, b);
}

template <class V>
void hashInto(Hasher& h, const V& value) {
    if constexpr (detail::IsStdOptional<V>::value) {
        h.combine(value ? 1 : 0);
        if (value) hashInto(h, *value);
    } else if constexpr (detail::IsVector<V>::value) {
        h.combine(value.size());
        for (const auto& item : value) hashInto(h, item);
    } else if constexpr (detail::IsBox<V>::value) {
        hashInto(h, *value);
    } else if constexpr (TableElement<V> || TableGroup<V>) {
        V::descriptor().hash(h, value);
    } else if constexpr (ItemEnumeration<V>) {
        V::code().hash(h, value);
    } else if constexpr (std::is_enum_v<V>) {
        h.combine(static_cast<std::uint64_t>(value));
    } else if constexpr (std::is_integral_v<V>) {
        h.combine(static_cast<std::uint64_t>(value));
    } else if constexpr (std::is_floating_point_v<V>) {
        const double d = value == 0 ? 0.0 : static_cast<double>(value);  // 0.0 and -0.0 are equal
        h.combine(std::hash<double>{}(d));
    } else if constexpr (requires {
                             { value.hash() } -> std::convertible_to<std::size_t>;
                         }) {
        h.combine(value.hash());
    } else {
        h.combine(std::hash<V>{}(value));
    }
}

template <class V>
std::size_t hashValue(const V& value) {
    Hasher h;
    hashInto(h, value);
    return h.value();
}

// ---- Effective values ------------------------------------------------------------------------------

namespace detail {

template <class M>
struct AttributeMember;
template <class Owner, class V>
struct AttributeMember<std::optional<V> Owner::*> {
    using OwnerType = Owner;
    using ValueType = V;
};
template <auto Member>
using OwnerOf = typename AttributeMember<decltype(Member)>::OwnerType;
template <auto Member>
using ValueOf = typename AttributeMember<decltype(Member)>::ValueType;

// The attribute row of a member, found once (on the first read) and kept; null for a member that is
// not an attribute of the table.
template <auto Member>
const AttributeDefaults<ValueOf<Member>>* attributeRowOf() {
    using Defaults = AttributeDefaults<ValueOf<Member>>;
    static const Defaults* const row = []() -> const Defaults* {
        const std::ptrdiff_t offset = memberOffset(Member);
        for (const auto& r : OwnerOf<Member>::descriptor().rows()) {
            if (auto* a = dynamic_cast<const Defaults*>(r.get()); a && a->offset() == offset) return a;
        }
        return nullptr;
    }();
    return row;
}

template <class V>
const std::optional<V>& noValue() {
    static const std::optional<V> none;
    return none;
}

[[noreturn]] void throwUninitializedAttribute(std::string_view typeName);
[[noreturn]] void throwUninitializedChild();

}  // namespace detail

// An attribute's effective value: the stored value, else the table's default, else nothing. The
// reference points into `owner` or into the table: keep `owner` alive while you hold it.
template <auto Member>
const std::optional<detail::ValueOf<Member>>& effectiveOptional(const detail::OwnerOf<Member>& owner) {
    const auto& stored = owner.*Member;
    if (stored) return stored;
    if (const auto* row = detail::attributeRowOf<Member>()) return row->defaultValue();
    return detail::noValue<detail::ValueOf<Member>>();
}

// A required attribute's effective value; throws invalidValue ("… because a required attribute was
// not initialized") when it has neither a stored value nor a default.
template <auto Member>
const detail::ValueOf<Member>& effective(const detail::OwnerOf<Member>& owner) {
    const auto& value = effectiveOptional<Member>(owner);
    if (!value) {
        const auto* row = detail::attributeRowOf<Member>();
        detail::throwUninitializedAttribute(row ? row->valueTypeName() : std::string_view("Value"));
    }
    return *value;
}

// A required child's value; throws invalidValue ("nil" … "a required Element was not initialized")
// when it was never set.
template <class Owner, class C>
const C& requiredChild(const Owner& owner, std::optional<C> Owner::*member) {
    if (!(owner.*member)) detail::throwUninitializedChild();
    return *(owner.*member);
}

}  // namespace cutlane::xml

// Declares a table-driven element inside its struct: its element name, its type name, its field table
// (defined in the type's .cpp with `cutlane::xml::describe`) and field-by-field equality.
#define CUTLANE_ELEMENT(Type, name)                              \
    static constexpr std::string_view elementName = name;        \
    static constexpr std::string_view typeName = #Type;          \
    static const ::cutlane::xml::Descriptor<Type>& descriptor(); \
    friend bool operator==(const Type& a, const Type& b) { return ::cutlane::xml::equalFields(a, b); }

// Declares an item enumeration's code (defined in a .cpp with CUTLANE_DEFINE_ITEMS) and its equality,
// which compares the held alternatives through that code.
#define CUTLANE_ITEMS(Type)                                           \
    static const ::cutlane::xml::detail::ItemCode<Type>& code();      \
    friend bool operator==(const Type& a, const Type& b) { return code().equal(a, b); }

// Declares a group of fields that an element embeds (written flat into the enclosing element).
#define CUTLANE_GROUP(Type)                                      \
    static const ::cutlane::xml::Descriptor<Type>& descriptor(); \
    friend bool operator==(const Type& a, const Type& b) { return ::cutlane::xml::equalFields(a, b); }

// Hashing of every table-driven element, group and item enumeration by its fields.
template <class T>
requires(cutlane::xml::TableElement<T> || cutlane::xml::TableGroup<T> ||
         cutlane::xml::ItemEnumeration<T>) struct std::hash<T> {
    std::size_t operator()(const T& value) const { return cutlane::xml::hashValue(value); }
};

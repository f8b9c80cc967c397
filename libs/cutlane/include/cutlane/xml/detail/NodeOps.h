#pragma once

// Node operations: how each kind of node type (table-driven and hand-written elements, custom nodes,
// boxes, item enumerations) is matched, read and written. The public entry points over them are in
// cutlane/xml/Mapping.h.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "cutlane/FCPXMLError.h"
#include "cutlane/model/FCPXMLVersion.h"
#include "cutlane/xml/Element.h"
#include "cutlane/xml/XMLContext.h"
#include "cutlane/xml/XmlNode.h"
#include "cutlane/xml/XmlWriter.h"
#include "cutlane/xml/detail/ReadState.h"

namespace cutlane::xml {

// An element that reads and writes itself.
template <class T>
concept HandWrittenElement =
    !TableElement<T> && requires(Node node, const XMLContext& context, const T& value) {
    { T::elementName } -> std::convertible_to<std::string_view>;
    { T::typeName } -> std::convertible_to<std::string_view>;
    { T::readElement(node, context) } -> std::same_as<T>;
    {value.prepareElement(node, context)};
};

// A node type that is not a named element (comments, character data).
template <class T>
concept CustomNode = requires(Node node, const XMLContext& context, const T& value) {
    { T::description() } -> std::convertible_to<std::string_view>;
    { T::matches(node) } -> std::same_as<bool>;
    { T::fromXMLNode(node, context) } -> std::same_as<T>;
    { value.toXMLNode(context) } -> std::same_as<OwnedNode>;
};

template <class T>
concept HasAfterInit = requires(T& value, Node element, const XMLContext& context) {
    value.afterInit(element, context);
};

// Runs on a copy of the value before it is written (the model never changes).
template <class T>
concept HasBeforePrepare = requires(T& value, const XMLContext& context) {
    value.beforePrepare(context);
};

template <class T>
struct NodeOps;

template <class T>
concept NodeConvertible = requires(Node node, const XMLContext& context, const T& value) {
    { NodeOps<T>::description() } -> std::convertible_to<std::string_view>;
    { NodeOps<T>::matches(node) } -> std::same_as<bool>;
    { NodeOps<T>::read(node, context) } -> std::same_as<T>;
    { NodeOps<T>::write(value, context) } -> std::same_as<OwnedNode>;
    { NodeOps<T>::writeTo(value, context, std::declval<Sink&>()) } -> std::same_as<bool>;
};

// Whether a value of T carries its own range, and that range (all versions when it carries none).
template <class T>
constexpr bool isVersionable() {
    if constexpr (HasAvailableMember<T> || Versionable<T> || ItemEnumeration<T>) {
        return true;
    } else if constexpr (detail::IsBox<T>::value) {
        return isVersionable<typename T::value_type>();
    } else {
        return false;
    }
}

template <class T>
AvailabilityRange availabilityOf(const T& value) {
    if constexpr (HasAvailableMember<T>) {
        return value.available();
    } else if constexpr (Versionable<T>) {
        return available(value);
    } else if constexpr (ItemEnumeration<T>) {
        return NodeOps<T>::available(value);  // the held alternative's range
    } else if constexpr (detail::IsBox<T>::value) {
        return availabilityOf(*value);
    } else {
        return AvailabilityRange::allVersions();
    }
}

namespace detail {

// The field walk of one element or group: every row in table order, then the comment expectation.
template <class T>
void readFields(T& value, Node element, ReadState& state) {
    for (const auto& row : T::descriptor().rows()) row->read(&value, element, state);
    state.expectComments();
}

template <class T>
void writeFields(const T& value, Sink& sink, const XMLContext& context) {
    for (const auto& row : T::descriptor().rows()) row->write(&value, sink, context);
}

}  // namespace detail

// ---- Node operations ---------------------------------------------------------------------------------

namespace detail {

[[noreturn]] void throwDoesNotMatch(Node node, std::string_view typeName);

// A value written as a detached tree; empty when it does not exist in the version.
template <class T>
OwnedNode writeTree(const T& value, const XMLContext& context) {
    TreeSink sink;
    if (!NodeOps<T>::writeTo(value, context, sink)) return {};
    return sink.take();
}
[[noreturn]] void throwUnmatched(Node node, const std::vector<std::string>& typeNames);

template <class T>
void readInto(T& value, Node element, const XMLContext& context) {
    ReadState state(element, context);
    state.reserve(T::descriptor().rows().size() + 1);
    readFields(value, element, state);
    state.run();
}

}  // namespace detail

namespace detail {

// The code behind a table-driven element's `ElementCode`; only `describe` instantiates it (in the
// type's own .cpp), everything else calls through the table.
template <TableElement T>
void readElement(T& value, Node node, const XMLContext& context) {
    if (!node.isElementNamed(T::elementName)) throwDoesNotMatch(node, T::typeName);
    readInto(value, node, context);
    if constexpr (HasAfterInit<T>) value.afterInit(node, context);
}

template <TableElement T>
Box<T> readBoxedElement(Node node, const XMLContext& context) {
    if (!node.isElementNamed(T::elementName)) throwDoesNotMatch(node, T::typeName);
    Box<T> value;
    readInto(*value, node, context);
    if constexpr (HasAfterInit<T>) value->afterInit(node, context);
    return value;
}

// `table` is T's own table, passed by the caller, which had to look it up to find this function.
template <TableElement T>
bool writeElement(const Descriptor<T>& table, const T& value, const XMLContext& context, Sink& sink) {
    if constexpr (HasAvailableMember<T>) {
        if (!value.available().contains(context.version)) return false;
    }
    if constexpr (HasBeforePrepare<T>) {
        // The hook prepares a copy: writing never changes the model.
        T copy = value;
        copy.beforePrepare(context);
        sink.startElement(T::elementName);
        for (const auto& row : table.rows()) row->write(&copy, sink, context);
    } else {
        sink.startElement(T::elementName);
        for (const auto& row : table.rows()) row->write(&value, sink, context);
    }
    sink.endElement();
    return true;
}

template <TableElement T>
ElementCode<T> elementCode() {
    return {&readElement<T>, &writeElement<T>, &readBoxedElement<T>};
}

}  // namespace detail

template <TableElement T>
struct NodeOps<T> {
    static std::string_view description() { return T::elementName; }
    static std::string_view typeName() { return T::typeName; }
    static bool matches(Node node) { return node.isElementNamed(T::elementName); }
    static T read(Node node, const XMLContext& context) {
        T value{};
        T::descriptor().code().read(value, node, context);
        return value;
    }
    static Box<T> readBoxed(Node node, const XMLContext& context) {
        return T::descriptor().code().readBoxed(node, context);
    }
    static bool writeTo(const T& value, const XMLContext& context, Sink& sink) {
        const Descriptor<T>& table = T::descriptor();
        return table.code().writeTo(table, value, context, sink);
    }
    static OwnedNode write(const T& value, const XMLContext& context) {
        return detail::writeTree<T>(value, context);
    }
};

template <HandWrittenElement T>
struct NodeOps<T> {
    static std::string_view description() { return T::elementName; }
    static std::string_view typeName() { return T::typeName; }
    static bool matches(Node node) { return node.isElementNamed(T::elementName); }
    static T read(Node node, const XMLContext& context) {
        if (!node.isElementNamed(T::elementName)) detail::throwDoesNotMatch(node, T::typeName);
        return T::readElement(node, context);
    }
    static bool writeTo(const T& value, const XMLContext& context, Sink& sink) {
        if constexpr (HasAvailableMember<T>) {
            if (!value.available().contains(context.version)) return false;
        }
        OwnedNode element = OwnedNode::element(T::elementName);
        value.prepareElement(element.view(), context);
        sink.node(std::move(element));
        return true;
    }
    static OwnedNode write(const T& value, const XMLContext& context) {
        return detail::writeTree<T>(value, context);
    }
};

template <CustomNode T>
requires(!TableElement<T> && !HandWrittenElement<T>) struct NodeOps<T> {
    static std::string_view description() { return T::description(); }
    static std::string_view typeName() {
        if constexpr (requires { T::typeName; }) {
            return T::typeName;
        } else {
            return T::description();
        }
    }
    static bool matches(Node node) { return T::matches(node); }
    static T read(Node node, const XMLContext& context) { return T::fromXMLNode(node, context); }
    static bool writeTo(const T& value, const XMLContext& context, Sink& sink) {
        OwnedNode node = value.toXMLNode(context);
        if (!node) return false;
        sink.node(std::move(node));
        return true;
    }
    static OwnedNode write(const T& value, const XMLContext& context) { return value.toXMLNode(context); }
};

template <class T>
struct NodeOps<Box<T>> {
    static std::string_view description() { return NodeOps<T>::description(); }
    static std::string_view typeName() { return NodeOps<T>::typeName(); }
    static bool matches(Node node) { return NodeOps<T>::matches(node); }
    static Box<T> read(Node node, const XMLContext& context) {
        if constexpr (TableElement<T>) {
            return NodeOps<T>::readBoxed(node, context);
        } else {
            return Box<T>(NodeOps<T>::read(node, context));
        }
    }
    static bool writeTo(const Box<T>& value, const XMLContext& context, Sink& sink) {
        return NodeOps<T>::writeTo(*value, context, sink);
    }
    static OwnedNode write(const Box<T>& value, const XMLContext& context) {
        return NodeOps<T>::write(*value, context);
    }
};

template <ItemEnumeration T>
struct NodeOps<T> {
    static std::string_view description() { return T::description; }
    static std::string_view typeName() { return T::description; }
    static bool matches(Node node) { return T::code().matches(node); }
    static T read(Node node, const XMLContext& context) { return T::code().read(node, context); }
    static bool writeTo(const T& value, const XMLContext& context, Sink& sink) {
        return T::code().writeTo(value, context, sink);
    }
    static OwnedNode write(const T& value, const XMLContext& context) { return T::code().write(value, context); }
    static AvailabilityRange available(const T& value) { return T::code().available(value); }
    static std::vector<std::string> typeNames() { return T::code().typeNames(); }
};

// The matching function of a node type for a read expectation: an item enumeration's own code,
// called directly (it is called for every child node the expectation is offered).
template <class T>
bool (*matcherOf())(Node) {
    if constexpr (ItemEnumeration<T>) {
        return T::code().matches;
    } else {
        return &NodeOps<T>::matches;
    }
}

namespace detail {

// The code behind an item enumeration's `ItemCode`; only CUTLANE_DEFINE_ITEMS instantiates it.
template <class T>
struct Items {
    using Variant = typename T::Variant;

    static bool matches(Node node) {
        for (std::size_t index : T::trialOrder) {
            if (matchesAlternative(index, node, std::make_index_sequence<std::variant_size_v<Variant>>{}))
                return true;
        }
        return false;
    }

    static T read(Node node, const XMLContext& context) {
        constexpr auto n = std::variant_size_v<Variant>;
        for (std::size_t index : T::trialOrder) {
            if (matchesAlternative(index, node, std::make_index_sequence<n>{})) {
                return readAlternative(index, node, context, std::make_index_sequence<n>{});
            }
        }
        throwUnmatched(node, typeNames());
    }

    static bool writeTo(const T& value, const XMLContext& context, Sink& sink) {
        return std::visit(
            [&](const auto& alternative) {
                using A = std::decay_t<decltype(alternative)>;
                return NodeOps<A>::writeTo(alternative, context, sink);
            },
            static_cast<const Variant&>(value));
    }

    static OwnedNode write(const T& value, const XMLContext& context) {
        return std::visit(
            [&](const auto& alternative) {
                using A = std::decay_t<decltype(alternative)>;
                return NodeOps<A>::write(alternative, context);
            },
            static_cast<const Variant&>(value));
    }

    static AvailabilityRange available(const T& value) {
        return std::visit([](const auto& alternative) { return availabilityOf(alternative); },
                          static_cast<const Variant&>(value));
    }

    static bool equal(const T& a, const T& b) {
        return static_cast<const Variant&>(a) == static_cast<const Variant&>(b);
    }

    static void hash(Hasher& h, const T& value) {
        const auto& variant = static_cast<const Variant&>(value);
        h.combine(variant.index());
        std::visit([&](const auto& alternative) { hashInto(h, alternative); }, variant);
    }

    static std::vector<std::string> typeNames() {
        std::vector<std::string> out;
        for (std::size_t index : T::trialOrder) {
            out.emplace_back(typeNameAt(index, std::make_index_sequence<std::variant_size_v<Variant>>{}));
        }
        return out;
    }

private:
    template <std::size_t... I>
    static bool matchesAlternative(std::size_t index, Node node, std::index_sequence<I...>) {
        bool result = false;
        (void)((index == I ? (result = NodeOps<std::variant_alternative_t<I, Variant>>::matches(node), true)
                           : false) ||
               ...);
        return result;
    }
    template <std::size_t... I>
    static T readAlternative(std::size_t index, Node node, const XMLContext& context,
                             std::index_sequence<I...>) {
        std::optional<T> result;
        (void)((index == I
                    ? (result.emplace(std::in_place_index<I>,
                                      NodeOps<std::variant_alternative_t<I, Variant>>::read(node, context)),
                       true)
                    : false) ||
               ...);
        return std::move(*result);
    }
    template <std::size_t... I>
    static std::string_view typeNameAt(std::size_t index, std::index_sequence<I...>) {
        std::string_view result;
        (void)((index == I ? (result = NodeOps<std::variant_alternative_t<I, Variant>>::typeName(), true)
                           : false) ||
               ...);
        return result;
    }
};

template <class T>
inline constexpr ItemCode<T> itemCode{&Items<T>::matches, &Items<T>::read,      &Items<T>::writeTo,
                                      &Items<T>::write,   &Items<T>::available, &Items<T>::equal,
                                      &Items<T>::hash,    &Items<T>::typeNames};

}  // namespace detail

}  // namespace cutlane::xml

// Defines an item enumeration's code (declared with CUTLANE_ITEMS), in a .cpp that includes every
// alternative's header.
#define CUTLANE_DEFINE_ITEMS(Type) \
    const ::cutlane::xml::detail::ItemCode<Type>& Type::code() { return ::cutlane::xml::detail::itemCode<Type>; }

#pragma once

// Checking a model value beyond what reading and writing enforce. A check never stops at the first
// problem: it walks the value, collects every failed requirement as a `Violation` whose context is the
// path of the failing value ("self._items.count"), and throws one `Validate::Error` holding all of them.
//
//     DefaultRegistry registry;
//     cutlane::validate(document);                                        // a whole document
//     cutlane::validate(clip, XMLContext{FCPXMLVersion::v1_11}, registry); // any element, against a registry
//
// What a check covers, for an element: its own fields, in table order (`validateFields`) — an attribute
// whose value type has a rule (a reference must resolve in the registry, a projection must exist in the
// version) when the attribute is required, the presence and count of each run of children (not the
// children themselves), the fields of each embedded group — and, for a few element types, a rule of their
// own (repeated analysis findings, data keys of a video filter, an empty format, empty parameter names,
// the rectangles a crop mode needs, a property rule's value; a resources element registers its resources
// in the registry, reporting repeated identifiers). Single child elements are not descended into.

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cutlane/validate/Require.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct FCPXML;

// A value that a check can walk: it has a `validateValue(value, require)` (an element type built from a
// field table, a list of such values, a reference, a projection, the document root).
template <class T>
concept Validatable = requires(const T& value, const Require& require) {
    validateValue(value, require);
};

// The default walk: every field of the table, in order.
template <class T>
requires(xml::TableElement<T> || xml::TableGroup<T>) void validateFields(const T& value,
                                                                         const Require& require) {
    for (const auto& row : T::descriptor().rows()) row->validate(&value, require);
}

namespace detail {
// A rule of an element type, reported through a callback (cutlane/model/ContentRule.h).
template <class T>
concept ReportsContent = requires(const T& value, const std::string& path, const ReportViolation& report) {
    value.checkContent(path, report);
};
// A rule that needs the whole context (the registry): the resources element.
template <class T>
concept ChecksWithRequire = requires(const T& value, const Require& require) {
    value.checkContent(require);
};
// Rules that run before the walk (a parameter's, a crop's); the others run after it.
template <class T>
concept ChecksContentFirst = requires {
    requires T::checksContentFirst;
};
}  // namespace detail

// An element type's check: its rule (if it has one) and the walk over its fields, in the type's order.
template <class T>
requires(xml::TableElement<T> || xml::TableGroup<T>) void validateValue(const T& value,
                                                                        const Require& require) {
    if constexpr (detail::ReportsContent<T> && detail::ChecksContentFirst<T>) {
        value.checkContent(require.path(), require.reporter());
    }
    validateFields(value, require);
    if constexpr (detail::ReportsContent<T> && !detail::ChecksContentFirst<T>) {
        value.checkContent(require.path(), require.reporter());
    }
    if constexpr (detail::ChecksWithRequire<T>) value.checkContent(require);
}

// A list: each element under its index ("self[0]", "self[1]", …).
template <Validatable T>
void validateValue(const std::vector<T>& values, const Require& require) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        validateValue(values[i], require.derived(i, Require::Separator::subscript));
    }
}

// The document root: its resources element at "self._resources" (registering every resource in the
// registry, so that references checked afterwards against it resolve) and the count of its items at
// "self._items". Like every element's walk, the check does not descend into the items.
void validateValue(const FCPXML& document, const Require& require);

// Checks the value for the context's version against the registry; throws Validate::Error with every
// violation found, in order, when there is at least one. The registry keeps what the check registered.
template <Validatable T>
void validate(const T& value, const XMLContext& context, Registry& registry) {
    auto collector = std::make_shared<Validate>();
    validateValue(value, Require("self", collector, context, registry));
    collector->check();
}

// Checks a whole document for its own version, against a new empty registry.
void validate(const FCPXML& document);

}  // namespace cutlane

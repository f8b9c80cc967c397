#pragma once

// Content-model builders over child nodes, for readers written by hand (such as a document root that
// reads its children with `processChildren`). Each appends one expectation to an Expect<Node>:
//
//   - typed: expects nodes of the node type T (its description names it in messages, its `matches`
//     tests), reads each with the context and stores it (assigning, or appending to a list);
//   - by element name: expects elements whose qualified name is exactly the given name.
//
// None of them skips anything: a comment or text among the items is unexpected unless T takes it.
// What an abandoned trial stored is taken back, so only the winning path's values remain.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cutlane/xml/ContentModel.h"
#include "cutlane/xml/Mapping.h"

namespace cutlane::xml::expect {

namespace detail {

template <NodeConvertible T>
void into(Expect<Node>& e, std::int64_t minimum, std::int64_t maximum, std::vector<T>& list,
          const XMLContext& context) {
    e.between(
        minimum, maximum, std::string(description<T>()), [](const Node& n) { return matches<T>(n); }, {},
        [&list, context](const Node& n) { list.push_back(read<T>(n, context)); },
        [&list] { list.pop_back(); });
}

template <NodeConvertible T, class Slot>
void assign(Expect<Node>& e, std::int64_t minimum, Slot& slot, const XMLContext& context) {
    auto previous = std::make_shared<std::vector<Slot>>();
    e.between(
        minimum, 1, std::string(description<T>()), [](const Node& n) { return matches<T>(n); }, {},
        [&slot, previous, context](const Node& n) {
            T value = read<T>(n, context);
            previous->push_back(std::move(slot));
            slot = std::move(value);
        },
        [&slot, previous] {
            slot = std::move(previous->back());
            previous->pop_back();
        });
}

}  // namespace detail

// Exactly one T, assigned.
template <NodeConvertible T>
void one(Expect<Node>& e, T& target, const XMLContext& context) {
    detail::assign<T>(e, 1, target, context);
}
template <NodeConvertible T>
void one(Expect<Node>& e, std::optional<T>& target, const XMLContext& context) {
    detail::assign<T>(e, 1, target, context);
}
// Exactly one T, appended.
template <NodeConvertible T>
void one(Expect<Node>& e, std::vector<T>& target, const XMLContext& context) {
    detail::into(e, 1, 1, target, context);
}
// At most one T, assigned.
template <NodeConvertible T>
void optional(Expect<Node>& e, std::optional<T>& target, const XMLContext& context) {
    detail::assign<T>(e, 0, target, context);
}
template <NodeConvertible T>
void between(Expect<Node>& e, std::int64_t minimum, std::int64_t maximum, std::vector<T>& target,
             const XMLContext& context) {
    detail::into(e, minimum, maximum, target, context);
}
template <NodeConvertible T>
void atLeast(Expect<Node>& e, std::int64_t minimum, std::vector<T>& target, const XMLContext& context) {
    detail::into(e, minimum, noMaximum, target, context);
}
template <NodeConvertible T>
void atMost(Expect<Node>& e, std::int64_t maximum, std::vector<T>& target, const XMLContext& context) {
    detail::into(e, 0, maximum, target, context);
}
template <NodeConvertible T>
void exactly(Expect<Node>& e, std::int64_t count, std::vector<T>& target, const XMLContext& context) {
    detail::into(e, count, count, target, context);
}
template <NodeConvertible T>
void unlimited(Expect<Node>& e, std::vector<T>& target, const XMLContext& context) {
    detail::into(e, 0, noMaximum, target, context);
}

// Elements named exactly `name`, from `minimum` to `maximum` of them (noMaximum: no bound).
inline void elementsNamed(Expect<Node>& e, std::int64_t minimum, std::int64_t maximum,
                          const std::string& name, std::function<void(const Node&)> then) {
    e.between(
        minimum, maximum, name, [name](const Node& n) { return n.isElementNamed(name); }, {},
        std::move(then));
}

}  // namespace cutlane::xml::expect

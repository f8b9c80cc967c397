#pragma once

// Writing a field table, in an element type's .cpp:
//
//     const xml::Descriptor<ConformRate>& ConformRate::descriptor() {
//         static const auto table = xml::describe<ConformRate>(
//             xml::attribute(&ConformRate::scaleEnabled, "scaleEnabled").defaultValue(true), …);
//         return table;
//     }
//
// Every member has exactly one row, in declaration order. See libs/cutlane/README.md.

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "cutlane/model/ChildQuantity.h"
#include "cutlane/model/FCPXMLVersion.h"
#include "cutlane/xml/Codec.h"
#include "cutlane/xml/Element.h"
#include "cutlane/xml/Mapping.h"
#include "cutlane/xml/detail/Rows.h"

namespace cutlane::xml {

// ---- Row declarations (used in each type's field table) ---------------------------------------------

template <class Owner, class V>
class AttributeSpec {
public:
    AttributeSpec(std::optional<V> Owner::*member, std::string label)
        : member_(member), label_(std::move(label)) {}
    // An attribute without a default that every element must carry.
    AttributeSpec&& required() && {
        s_.required = true;
        return std::move(*this);
    }
    AttributeSpec&& defaultValue(V value) && {
        s_.defaultValue = std::move(value);
        return std::move(*this);
    }
    AttributeSpec&& output(Output o) && {
        s_.output = o;
        return std::move(*this);
    }
    AttributeSpec&& versions(AvailabilityRange r) && {
        s_.available = r;
        return std::move(*this);
    }
    // The XML name when it differs from the label.
    AttributeSpec&& xmlName(std::string name) && {
        s_.xmlName = std::move(name);
        return std::move(*this);
    }
    const std::string& label() const { return label_; }
    std::ptrdiff_t offset() const { return detail::memberOffset(member_); }
    std::unique_ptr<Row> build() && {
        return std::make_unique<AttributeRow<V>>(offset(), std::move(label_), std::move(s_));
    }

private:
    std::optional<V> Owner::*member_;
    std::string label_;
    typename AttributeRow<V>::Settings s_;
};

template <class Owner, class C>
class ChildSpec {
public:
    ChildSpec(std::optional<C> Owner::*member, std::string label)
        : member_(member), label_(std::move(label)) {}
    ChildSpec&& required() && {
        required_ = true;
        return std::move(*this);
    }
    ChildSpec&& versions(AvailabilityRange r) && {
        available_ = r;
        return std::move(*this);
    }
    const std::string& label() const { return label_; }
    std::ptrdiff_t offset() const { return detail::memberOffset(member_); }
    std::unique_ptr<Row> build() && {
        return std::make_unique<ChildRow<C>>(offset(), std::move(label_), required_, available_);
    }

private:
    std::optional<C> Owner::*member_;
    std::string label_;
    bool required_ = false;
    AvailabilityRange available_ = AvailabilityRange::allVersions();
};

template <class Owner, class C>
class ChildrenSpec {
public:
    ChildrenSpec(std::optional<std::vector<C>> Owner::*member, std::string label, ChildQuantity quantity)
        : member_(member), label_(std::move(label)), quantity_(quantity) {}
    // The run may be left out as a whole: read from zero items, and written only when a list is held.
    ChildrenSpec&& optionalList() && {
        optionalList_ = true;
        return std::move(*this);
    }
    ChildrenSpec&& versions(AvailabilityRange r) && {
        available_ = r;
        return std::move(*this);
    }
    const std::string& label() const { return label_; }
    std::ptrdiff_t offset() const { return detail::memberOffset(member_); }
    std::unique_ptr<Row> build() && {
        return std::make_unique<ChildrenRow<C>>(offset(), std::move(label_), quantity_, optionalList_,
                                                available_);
    }

private:
    std::optional<std::vector<C>> Owner::*member_;
    std::string label_;
    ChildQuantity quantity_;
    bool optionalList_ = false;
    AvailabilityRange available_ = AvailabilityRange::allVersions();
};

template <class Owner, class G>
class EmbeddedSpec {
public:
    EmbeddedSpec(G Owner::*member, std::string label) : member_(member), label_(std::move(label)) {}
    const std::string& label() const { return label_; }
    std::ptrdiff_t offset() const { return detail::memberOffset(member_); }
    std::unique_ptr<Row> build() && { return std::make_unique<EmbeddedRow<G>>(offset(), std::move(label_)); }

private:
    G Owner::*member_;
    std::string label_;
};

template <class Owner, class M>
class IgnoredSpec {
public:
    IgnoredSpec(M Owner::*member, std::string label) : member_(member), label_(std::move(label)) {}
    const std::string& label() const { return label_; }
    std::ptrdiff_t offset() const { return detail::memberOffset(member_); }
    std::unique_ptr<Row> build() && { return std::make_unique<IgnoredRow>(std::move(label_)); }

private:
    M Owner::*member_;
    std::string label_;
};

template <class Owner, class V>
AttributeSpec<Owner, V> attribute(std::optional<V> Owner::*member, std::string label) {
    static_assert(AttributeValue<V>, "attribute value type without an AttributeCodec");
    return AttributeSpec<Owner, V>(member, std::move(label));
}

template <class Owner, class C>
ChildSpec<Owner, C> child(std::optional<C> Owner::*member, std::string label) {
    return ChildSpec<Owner, C>(member, std::move(label));
}

template <class Owner, class C>
ChildrenSpec<Owner, C> children(std::optional<std::vector<C>> Owner::*member, std::string label,
                                ChildQuantity quantity) {
    return ChildrenSpec<Owner, C>(member, std::move(label), quantity);
}

template <class Owner, class G>
EmbeddedSpec<Owner, G> embedded(G Owner::*member, std::string label) {
    return EmbeddedSpec<Owner, G>(member, std::move(label));
}

template <class Owner, class M>
IgnoredSpec<Owner, M> ignored(M Owner::*member, std::string label) {
    return IgnoredSpec<Owner, M>(member, std::move(label));
}

// Builds a type's field table. Every member must have exactly one row, in declaration order; a
// member missing from the table does not compile.
template <class T, class... Specs>
Descriptor<T> describe(Specs&&... specs) {
    static_assert(std::is_aggregate_v<T>, "element types are aggregates");
    static_assert(detail::fieldCount<T>() == sizeof...(Specs),
                  "the field table must list every member of the type, in declaration order");
    // Rows must name the members in declaration order, each once (their offsets then increase).
    const std::array<std::ptrdiff_t, sizeof...(Specs)> offsets{specs.offset()...};
    const std::array<const std::string*, sizeof...(Specs)> labels{&specs.label()...};
    for (std::size_t i = 1; i < offsets.size(); ++i) {
        if (offsets[i] <= offsets[i - 1]) {
            if constexpr (requires { T::typeName; }) {
                detail::throwRowOutOfOrder(T::typeName, *labels[i]);
            } else {
                detail::throwRowOutOfOrder("group", *labels[i]);
            }
        }
    }
    std::vector<std::unique_ptr<Row>> rows;
    rows.reserve(sizeof...(Specs));
    (rows.push_back(std::move(specs).build()), ...);
    if constexpr (TableElement<T>) {
        return Descriptor<T>(std::move(rows), detail::elementCode<T>());
    } else {
        return Descriptor<T>(std::move(rows));
    }
}

}  // namespace cutlane::xml

// The child rows of the types that many tables hold are compiled once, in the child type's own .cpp
// (`template class ChildRow<Note>;` …), not in every table that holds one.
namespace cutlane {
struct AnchorItem;
struct ConformRate;
struct FilterAudio;
struct FilterVideoItem;
struct MarkerItem;
struct Metadata;
struct Note;
struct Param;
struct TimeMap;
}  // namespace cutlane

namespace cutlane::xml {
extern template class ChildRow<ConformRate>;
extern template class ChildRow<Metadata>;
extern template class ChildRow<Note>;
extern template class ChildRow<TimeMap>;
extern template class ChildrenRow<AnchorItem>;
extern template class ChildrenRow<FilterAudio>;
extern template class ChildrenRow<FilterVideoItem>;
extern template class ChildrenRow<MarkerItem>;
extern template class ChildrenRow<Param>;
}  // namespace cutlane::xml

#pragma once

// The row kinds of a field table: attribute, child, children, embedded group and ignored member.
// Element .cpp files declare rows through cutlane/xml/Describe.h, not these classes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "cutlane/FCPXMLError.h"
#include "cutlane/model/ChildQuantity.h"
#include "cutlane/model/FCPXMLVersion.h"
#include "cutlane/model/ID.h"
#include "cutlane/model/Time.h"
#include "cutlane/validate/Require.h"
#include "cutlane/xml/Codec.h"
#include "cutlane/xml/Element.h"
#include "cutlane/xml/XMLContext.h"
#include "cutlane/xml/XmlNode.h"
#include "cutlane/xml/XmlWriter.h"
#include "cutlane/xml/detail/NodeOps.h"
#include "cutlane/xml/detail/ReadState.h"

namespace cutlane::xml {

// When the writer emits an attribute.
enum class Output : std::uint8_t {
    always,          // the stored value, also when it equals the default
    whenNotDefault,  // the stored value unless it equals the default
    never,           // read, never written
};

namespace detail {

// Stands for one member while members are counted. It converts only to what a field table holds
// (optionals, enumerations, embedded groups): a conversion to anything would make every probe ask
// whether each optional's value type can be built from it, which cost about a second per large
// element type.
struct AnyField {
    template <class U>
    requires(IsStdOptional<U>::value || std::is_enum_v<U> || TableGroup<U>) operator U() const;
};

template <class T, std::size_t... I>
constexpr bool initializableWith(std::index_sequence<I...>) {
    return requires { T{((void)I, AnyField{})...}; };
}

// Number of members of an aggregate (up to 96).
template <class T, std::size_t N = 0>
constexpr std::size_t fieldCount() {
    if constexpr (N > 96) {
        return N;
    } else if constexpr (initializableWith<T>(std::make_index_sequence<N + 1>{})) {
        return fieldCount<T, N + 1>();
    } else {
        return N;
    }
}

std::string versionText(FCPXMLVersion version);
[[noreturn]] void throwRowOutOfOrder(std::string_view typeName, const std::string& label);
[[noreturn]] void throwNotSupported(std::string_view description, FCPXMLVersion version);

}  // namespace detail

// The rows' code is defined below their classes, outside them, so that the instantiations that
// src/xml/Rows.cpp provides for the common member types (declared `extern template` at the end) are
// not compiled again in every element's file.

template <class V>
class AttributeRow final : public Row, public AttributeDefaults<V> {
public:
    struct Settings {
        std::string xmlName;
        std::optional<V> defaultValue;
        Output output = Output::whenNotDefault;
        AvailabilityRange available = AvailabilityRange::allVersions();
        bool required = false;
    };

    AttributeRow(std::ptrdiff_t offset, std::string label, Settings settings);

    // Stored value, else default, else nothing.
    const std::optional<V>& effective(const void* owner) const {
        const auto& stored = slot(owner);
        return stored ? stored : s_.defaultValue;
    }
    AvailabilityRange effectiveRange(const void* owner) const;

    void read(void* owner, Node element, ReadState& state) const override;
    void write(const void* owner, Sink& sink, const XMLContext& context) const override;
    bool equal(const void* a, const void* b) const override;
    void hash(Hasher& h, const void* owner) const override;

    std::ptrdiff_t offset() const override { return offset_; }
    const std::optional<V>& defaultValue() const override { return s_.defaultValue; }
    std::string_view valueTypeName() const override { return attributeTypeName<V>(); }

    void collectAttributes(std::vector<std::pair<std::string, AvailabilityRange>>& names) const override;
    void validate(const void* owner, const Require& require) const override;

private:
    const std::optional<V>& slot(const void* owner) const {
        return detail::memberAt<std::optional<V>>(owner, offset_);
    }

    std::ptrdiff_t offset_;
    Settings s_;
};

template <class V>
AttributeRow<V>::AttributeRow(std::ptrdiff_t offset, std::string label, Settings settings)
    : Row(std::move(label)), offset_(offset), s_(std::move(settings)) {
    if (s_.xmlName.empty()) s_.xmlName = this->label();
}

template <class V>
AvailabilityRange AttributeRow<V>::effectiveRange(const void* owner) const {
    if constexpr (isVersionable<V>()) {
        const auto& v = effective(owner);
        if (v) return availabilityOf(*v).intersection(s_.available);
    }
    return s_.available;
}

template <class V>
void AttributeRow<V>::read(void* owner, Node element, ReadState& state) const {
    const XMLContext& context = state.context();
    if (!effectiveRange(owner).contains(context.version)) return;
    std::optional<V> value;
    if (auto text = element.attribute(s_.xmlName)) {
        try {
            value = AttributeCodec<V>::read(*text, context);
        } catch (const std::exception& e) {
            throw FCPXMLError::invalidAttribute(s_.xmlName, std::string(*text), std::current_exception());
        }
        if constexpr (isVersionable<V>()) {
            if (value && !availabilityOf(*value).contains(context.version)) {
                throw FCPXMLError::invalidValue(
                    s_.xmlName, "it is not supported in version " + detail::versionText(context.version));
            }
        }
    }
    auto& stored = detail::memberAt<std::optional<V>>(owner, offset_);
    stored = std::move(value);
    if (s_.required && !stored && !s_.defaultValue) {
        throw FCPXMLError::uninitializedAttribute(s_.xmlName, attributeTypeName<V>());
    }
}

template <class V>
void AttributeRow<V>::write(const void* owner, Sink& sink, const XMLContext& context) const {
    if (!effectiveRange(owner).contains(context.version)) return;
    if (s_.output == Output::never) return;
    const auto& stored = slot(owner);
    if (s_.required && !stored && !s_.defaultValue) {
        throw FCPXMLError::invalidAttribute(s_.xmlName, std::nullopt);
    }
    if (!stored) return;
    if (s_.output == Output::whenNotDefault && s_.defaultValue && *s_.defaultValue == *stored) return;
    if (auto text = AttributeCodec<V>::write(*stored, context)) sink.attribute(s_.xmlName, *text);
}

template <class V>
bool AttributeRow<V>::equal(const void* a, const void* b) const {
    return effective(a) == effective(b);
}

template <class V>
void AttributeRow<V>::hash(Hasher& h, const void* owner) const {
    hashInto(h, effective(owner));
}

template <class V>
void AttributeRow<V>::collectAttributes(std::vector<std::pair<std::string, AvailabilityRange>>& names) const {
    if (s_.output != Output::never) names.emplace_back(s_.xmlName, s_.available);
}

// A value type with a rule of its own (a reference, a projection) is checked when the attribute is
// one every element has (required or defaulted) and a value is stored; optional attributes are not
// checked.
template <class V>
void AttributeRow<V>::validate([[maybe_unused]] const void* owner,
                               [[maybe_unused]] const Require& require) const {
    if constexpr (requires(const V& v, const Require& r) { validateValue(v, r); }) {
        if (!s_.required && !s_.defaultValue) return;
        if (const auto& stored = slot(owner))
            validateValue(*stored, require.derived(this->pathName(), Require::Separator::dot));
    }
}

namespace detail {

// Takes the child a reading pass matched into its slot, and gives back the slot's earlier state on
// undo. A class of its own rather than a member of ChildRow: `extern template class ChildRow<C>`
// instantiates every member class, and this one's destructor needs C complete.
template <class C>
class ChildSink final : public ReadSink {
public:
    explicit ChildSink(std::optional<C>& slot) : slot_(slot) {}
    void take(Node node, const XMLContext& context) override;
    void undo() override;

private:
    std::optional<C>& slot_;
    // Only values that were replaced are kept; an empty slot (the usual case) costs no allocation.
    std::vector<std::optional<C>> previous_;
    FlagStack history_;
};

}  // namespace detail

template <class C>
class ChildRow final : public Row {
public:
    ChildRow(std::ptrdiff_t offset, std::string label, bool required, AvailabilityRange available)
        : Row(std::move(label)), offset_(offset), required_(required), available_(available) {}

    AvailabilityRange effectiveRange(const std::optional<C>& stored) const;

    void read(void* owner, Node element, ReadState& state) const override;
    void write(const void* owner, Sink& sink, const XMLContext& context) const override;
    bool equal(const void* a, const void* b) const override;
    void hash(Hasher& h, const void* owner) const override;

private:
    const std::optional<C>& slot(const void* owner) const {
        return detail::memberAt<std::optional<C>>(owner, offset_);
    }

    std::ptrdiff_t offset_;
    bool required_;
    AvailabilityRange available_;
};

template <class C>
AvailabilityRange ChildRow<C>::effectiveRange(const std::optional<C>& stored) const {
    if constexpr (isVersionable<C>()) {
        if (stored) return availabilityOf(*stored).intersection(available_);
    }
    return available_;
}

template <class C>
void ChildRow<C>::read(void* owner, Node, ReadState& state) const {
    auto& stored = detail::memberAt<std::optional<C>>(owner, offset_);
    if (!effectiveRange(stored).contains(state.context().version)) return;
    std::unique_ptr<ReadSink> sink;
    if (state.hasItems()) sink = std::make_unique<detail::ChildSink<C>>(stored);
    state.expect(required_ ? 1 : 0, 1, NodeOps<C>::description(), matcherOf<C>(), std::move(sink));
}

template <class C>
void ChildRow<C>::write(const void* owner, Sink& sink, const XMLContext& context) const {
    if (!available_.contains(context.version)) return;
    const auto& stored = slot(owner);
    if (!stored) {
        if (required_) detail::throwUninitializedChild();
        return;
    }
    if (!effectiveRange(stored).contains(context.version)) {
        if (required_) detail::throwNotSupported(NodeOps<C>::description(), context.version);
        return;
    }
    if (!NodeOps<C>::writeTo(*stored, context, sink) && required_) {
        detail::throwNotSupported(NodeOps<C>::description(), context.version);
    }
}

template <class C>
bool ChildRow<C>::equal(const void* a, const void* b) const {
    return slot(a) == slot(b);
}

template <class C>
void ChildRow<C>::hash(Hasher& h, const void* owner) const {
    hashInto(h, slot(owner));
}

template <class C>
void detail::ChildSink<C>::take(Node node, const XMLContext& context) {
    C value = NodeOps<C>::read(node, context);
    history_.push(!slot_.has_value());
    if (slot_) previous_.push_back(std::move(slot_));
    slot_ = std::move(value);
}

template <class C>
void detail::ChildSink<C>::undo() {
    if (history_.pop()) {
        slot_.reset();
    } else {
        slot_ = std::move(previous_.back());
        previous_.pop_back();
    }
}

template <class C>
class ChildrenRow final : public Row {
public:
    ChildrenRow(std::ptrdiff_t offset, std::string label, ChildQuantity quantity, bool optionalList,
                AvailabilityRange available)
        : Row(std::move(label)),
          offset_(offset),
          quantity_(quantity),
          optionalList_(optionalList),
          available_(available) {}

    void read(void* owner, Node element, ReadState& state) const override;
    void write(const void* owner, Sink& sink, const XMLContext& context) const override;
    bool equal(const void* a, const void* b) const override;
    void hash(Hasher& h, const void* owner) const override;
    // The run must be held (unless it may be left out as a whole) and its count allowed; the items
    // themselves are not checked.
    void validate(const void* owner, const Require& require) const override;

private:
    class ChildrenSink final : public ReadSink {
    public:
        ChildrenSink(std::optional<std::vector<C>>& slot, std::size_t itemCount)
            : slot_(slot), itemCount_(itemCount) {}
        void take(Node node, const XMLContext& context) override;
        void undo() override;

    private:
        std::optional<std::vector<C>>& slot_;
        std::size_t itemCount_;
        FlagStack created_;
    };

    const std::optional<std::vector<C>>& slot(const void* owner) const {
        return detail::memberAt<std::optional<std::vector<C>>>(owner, offset_);
    }

    std::ptrdiff_t offset_;
    ChildQuantity quantity_;
    bool optionalList_;
    AvailabilityRange available_;
};

template <class C>
void ChildrenRow<C>::read(void* owner, Node, ReadState& state) const {
    if (!available_.contains(state.context().version)) return;
    std::unique_ptr<ReadSink> sink;
    if (state.hasItems()) {
        sink = std::make_unique<ChildrenSink>(detail::memberAt<std::optional<std::vector<C>>>(owner, offset_),
                                              state.itemCount());
    }
    state.expect(optionalList_ ? 0 : quantity_.minimum(), quantity_.maximum(), NodeOps<C>::description(),
                 matcherOf<C>(), std::move(sink));
}

template <class C>
void ChildrenRow<C>::write(const void* owner, Sink& sink, const XMLContext& context) const {
    if (!available_.contains(context.version)) return;
    const auto& stored = slot(owner);
    // A list never given is written as an empty one (and must allow zero items); only an optional
    // list may be left out as a whole.
    if (!stored && optionalList_) return;
    std::vector<const C*> kept;
    if (stored) {
        kept.reserve(stored->size());
        for (const C& item : *stored) {
            if constexpr (isVersionable<C>()) {
                if (!availabilityOf(item).contains(context.version)) continue;
            }
            kept.push_back(&item);
        }
    }
    if (!quantity_.allows(static_cast<std::int64_t>(kept.size()))) {
        throw FCPXMLError::expectedElements(quantity_, static_cast<std::int64_t>(kept.size()));
    }
    if constexpr (TableElement<C>) {
        // The element's writing code, looked up once for the whole run.
        const Descriptor<C>& table = C::descriptor();
        const auto writeTo = table.code().writeTo;
        for (const C* item : kept) writeTo(table, *item, context, sink);
    } else {
        for (const C* item : kept) NodeOps<C>::writeTo(*item, context, sink);
    }
}

template <class C>
bool ChildrenRow<C>::equal(const void* a, const void* b) const {
    return slot(a) == slot(b);
}

template <class C>
void ChildrenRow<C>::hash(Hasher& h, const void* owner) const {
    hashInto(h, slot(owner));
}

template <class C>
void ChildrenRow<C>::validate(const void* owner, const Require& require) const {
    const Require field = require.derived(this->pathName(), Require::Separator::dot);
    const auto& stored = slot(owner);
    if (!stored) {
        if (!optionalList_) field.thatIsSomething(stored, "value", Require::Separator::dot);
        return;
    }
    const auto count = static_cast<std::int64_t>(stored->size());
    if (!quantity_.allows(count))
        field.that("count", Require::Separator::dot, quantity_.description(),
                   "it was " + std::to_string(count));
}

template <class C>
void ChildrenRow<C>::ChildrenSink::take(Node node, const XMLContext& context) {
    C value = NodeOps<C>::read(node, context);
    created_.push(!slot_.has_value());
    if (!slot_) slot_.emplace();
    // A run holds at most as many items as the element has child nodes: one allocation.
    if (slot_->empty()) slot_->reserve(itemCount_);
    slot_->push_back(std::move(value));
}

template <class C>
void ChildrenRow<C>::ChildrenSink::undo() {
    slot_->pop_back();
    if (created_.pop()) slot_.reset();
}

template <class G>
class EmbeddedRow final : public Row {
public:
    EmbeddedRow(std::ptrdiff_t offset, std::string label) : Row(std::move(label)), offset_(offset) {}

    void read(void* owner, Node element, ReadState& state) const override {
        detail::readFields(detail::memberAt<G>(owner, offset_), element, state);
    }
    void write(const void* owner, Sink& sink, const XMLContext& context) const override {
        detail::writeFields(group(owner), sink, context);
    }
    bool equal(const void* a, const void* b) const override {
        return G::descriptor().equal(group(a), group(b));
    }
    void hash(Hasher& h, const void* owner) const override { G::descriptor().hash(h, group(owner)); }
    void collectAttributes(std::vector<std::pair<std::string, AvailabilityRange>>& names) const override {
        G::descriptor().collectAttributes(names);
    }
    // The group's own fields, under the group's path.
    void validate(const void* owner, const Require& require) const override {
        const Require path = require.derived(this->pathName(), Require::Separator::dot);
        for (const auto& row : G::descriptor().rows()) row->validate(&group(owner), path);
    }

private:
    const G& group(const void* owner) const { return detail::memberAt<G>(owner, offset_); }

    std::ptrdiff_t offset_;
};

// A member that is not part of the XML (for example a stored range); listed so that the table still
// names every member.
class IgnoredRow final : public Row {
public:
    explicit IgnoredRow(std::string label) : Row(std::move(label)) {}
    void read(void*, Node, ReadState&) const override;
    void write(const void*, Sink&, const XMLContext&) const override;
    bool equal(const void*, const void*) const override;
    void hash(Hasher&, const void*) const override;
};

// Compiled once, in src/xml/Rows.cpp: the attribute rows of the member types most tables hold.
extern template class AttributeRow<std::string>;
extern template class AttributeRow<bool>;
extern template class AttributeRow<std::int64_t>;
extern template class AttributeRow<double>;
extern template class AttributeRow<Time>;
extern template class AttributeRow<ID>;

}  // namespace cutlane::xml

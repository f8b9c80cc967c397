#pragma once

// The row kinds of a field table: attribute, child, children, embedded group and ignored member.
// Element .cpp files declare rows through cutlane/xml/Describe.h, not these classes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cutlane/FCPXMLError.h"
#include "cutlane/model/ChildQuantity.h"
#include "cutlane/model/FCPXMLVersion.h"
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

struct AnyField {
    template <class U>
    operator U() const;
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

template <class Owner, class M>
std::ptrdiff_t offsetOf(const Owner& probe, M Owner::*member) {
    return reinterpret_cast<const char*>(&(probe.*member)) - reinterpret_cast<const char*>(&probe);
}
[[noreturn]] void throwUninitializedChild();
[[noreturn]] void throwNotSupported(std::string_view description, FCPXMLVersion version);
FCPXMLError invalidAttributeFrom(const std::string& name, std::string_view text);

}  // namespace detail

template <class Owner, class V>
class AttributeRow final : public Row<Owner>, public AttributeDefaults<Owner, V> {
public:
    struct Settings {
        std::string xmlName;
        std::optional<V> defaultValue;
        Output output = Output::whenNotDefault;
        AvailabilityRange available = AvailabilityRange::allVersions();
        bool required = false;
    };

    AttributeRow(std::optional<V> Owner::*member, std::string label, Settings settings)
        : Row<Owner>(std::move(label)), member_(member), s_(std::move(settings)) {
        if (s_.xmlName.empty()) s_.xmlName = this->label();
    }

    // Stored value, else default, else nothing.
    const std::optional<V>& effective(const Owner& owner) const {
        const auto& stored = owner.*member_;
        return stored ? stored : s_.defaultValue;
    }

    AvailabilityRange effectiveRange(const Owner& owner) const {
        if constexpr (isVersionable<V>()) {
            const auto& v = effective(owner);
            if (v) return availabilityOf(*v).intersection(s_.available);
        }
        return s_.available;
    }

    void read(Owner& owner, Node element, ReadState& state) const override {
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
        owner.*member_ = std::move(value);
        if (s_.required && !(owner.*member_) && !s_.defaultValue) {
            throw FCPXMLError::uninitializedAttribute(s_.xmlName, attributeTypeName<V>());
        }
    }

    void write(const Owner& owner, Sink& sink, const XMLContext& context) const override {
        if (!effectiveRange(owner).contains(context.version)) return;
        if (s_.output == Output::never) return;
        const auto& stored = owner.*member_;
        if (s_.required && !stored && !s_.defaultValue) {
            throw FCPXMLError::invalidAttribute(s_.xmlName, std::nullopt);
        }
        if (!stored) return;
        if (s_.output == Output::whenNotDefault && s_.defaultValue && *s_.defaultValue == *stored) return;
        if (auto text = AttributeCodec<V>::write(*stored, context)) sink.attribute(s_.xmlName, *text);
    }

    bool equal(const Owner& a, const Owner& b) const override { return effective(a) == effective(b); }
    void hash(Hasher& h, const Owner& owner) const override { hashInto(h, effective(owner)); }

    const Settings& settings() const { return s_; }
    std::optional<V> Owner::*member() const override { return member_; }
    const std::optional<V>& defaultValue() const override { return s_.defaultValue; }
    std::string_view valueTypeName() const override { return attributeTypeName<V>(); }

    void collectAttributes(std::vector<std::pair<std::string, AvailabilityRange>>& names) const override {
        if (s_.output != Output::never) names.emplace_back(s_.xmlName, s_.available);
    }

    // A value type with a rule of its own (a reference, a projection) is checked when the attribute
    // is one every element has (required or defaulted) and a value is stored; optional attributes
    // are not checked.
    void validate(const Owner& owner, const Require& require) const override {
        if constexpr (requires(const V& v, const Require& r) { validateValue(v, r); }) {
            if (!s_.required && !s_.defaultValue) return;
            if (const auto& stored = owner.*member_)
                validateValue(*stored, require.derived(this->pathName(), Require::Separator::dot));
        }
    }

private:
    std::optional<V> Owner::*member_;
    Settings s_;
};

template <class Owner, class C>
class ChildRow final : public Row<Owner> {
public:
    ChildRow(std::optional<C> Owner::*member, std::string label, bool required, AvailabilityRange available)
        : Row<Owner>(std::move(label)), member_(member), required_(required), available_(available) {}

    AvailabilityRange effectiveRange(const Owner& owner) const {
        if constexpr (isVersionable<C>()) {
            const auto& v = owner.*member_;
            if (v) return availabilityOf(*v).intersection(available_);
        }
        return available_;
    }

    void read(Owner& owner, Node, ReadState& state) const override {
        if (!effectiveRange(owner).contains(state.context().version)) return;
        std::unique_ptr<ReadSink> sink;
        if (state.hasItems()) sink = std::make_unique<ChildSink>(owner, member_);
        state.expect(required_ ? 1 : 0, 1, NodeOps<C>::description(), matcherOf<C>(), std::move(sink));
    }

    void write(const Owner& owner, Sink& sink, const XMLContext& context) const override {
        if (!available_.contains(context.version)) return;
        const auto& stored = owner.*member_;
        if (!stored) {
            if (required_) detail::throwUninitializedChild();
            return;
        }
        if (!effectiveRange(owner).contains(context.version)) {
            if (required_) detail::throwNotSupported(NodeOps<C>::description(), context.version);
            return;
        }
        if (!NodeOps<C>::writeTo(*stored, context, sink) && required_) {
            detail::throwNotSupported(NodeOps<C>::description(), context.version);
        }
    }

    bool equal(const Owner& a, const Owner& b) const override { return a.*member_ == b.*member_; }
    void hash(Hasher& h, const Owner& owner) const override { hashInto(h, owner.*member_); }

private:
    class ChildSink final : public ReadSink {
    public:
        ChildSink(Owner& owner, std::optional<C> Owner::*member) : slot_(owner.*member) {}
        void take(Node node, const XMLContext& context) override {
            C value = NodeOps<C>::read(node, context);
            history_.push(!slot_.has_value());
            if (slot_) previous_.push_back(std::move(slot_));
            slot_ = std::move(value);
        }
        void undo() override {
            if (history_.pop()) {
                slot_.reset();
            } else {
                slot_ = std::move(previous_.back());
                previous_.pop_back();
            }
        }

    private:
        std::optional<C>& slot_;
        // Only values that were replaced are kept; an empty slot (the usual case) costs no allocation.
        std::vector<std::optional<C>> previous_;
        FlagStack history_;
    };

    std::optional<C> Owner::*member_;
    bool required_;
    AvailabilityRange available_;
};

template <class Owner, class C>
class ChildrenRow final : public Row<Owner> {
public:
    ChildrenRow(std::optional<std::vector<C>> Owner::*member, std::string label, ChildQuantity quantity,
                bool optionalList, AvailabilityRange available)
        : Row<Owner>(std::move(label)),
          member_(member),
          quantity_(quantity),
          optionalList_(optionalList),
          available_(available) {}

    void read(Owner& owner, Node, ReadState& state) const override {
        if (!available_.contains(state.context().version)) return;
        std::unique_ptr<ReadSink> sink;
        if (state.hasItems()) sink = std::make_unique<ChildrenSink>(owner, member_, state.itemCount());
        state.expect(optionalList_ ? 0 : quantity_.minimum(), quantity_.maximum(), NodeOps<C>::description(),
                     matcherOf<C>(), std::move(sink));
    }

    void write(const Owner& owner, Sink& sink, const XMLContext& context) const override {
        if (!available_.contains(context.version)) return;
        const auto& stored = owner.*member_;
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

    bool equal(const Owner& a, const Owner& b) const override { return a.*member_ == b.*member_; }
    void hash(Hasher& h, const Owner& owner) const override { hashInto(h, owner.*member_); }

    // The run must be held (unless it may be left out as a whole) and its count allowed; the items
    // themselves are not checked.
    void validate(const Owner& owner, const Require& require) const override {
        const Require field = require.derived(this->pathName(), Require::Separator::dot);
        const auto& stored = owner.*member_;
        if (!stored) {
            if (!optionalList_) field.thatIsSomething(stored, "value", Require::Separator::dot);
            return;
        }
        const auto count = static_cast<std::int64_t>(stored->size());
        if (!quantity_.allows(count))
            field.that("count", Require::Separator::dot, quantity_.description(),
                       "it was " + std::to_string(count));
    }

private:
    class ChildrenSink final : public ReadSink {
    public:
        ChildrenSink(Owner& owner, std::optional<std::vector<C>> Owner::*member, std::size_t itemCount)
            : slot_(owner.*member), itemCount_(itemCount) {}
        void take(Node node, const XMLContext& context) override {
            C value = NodeOps<C>::read(node, context);
            created_.push(!slot_.has_value());
            if (!slot_) slot_.emplace();
            // A run holds at most as many items as the element has child nodes: one allocation.
            if (slot_->empty()) slot_->reserve(itemCount_);
            slot_->push_back(std::move(value));
        }
        void undo() override {
            slot_->pop_back();
            if (created_.pop()) slot_.reset();
        }

    private:
        std::optional<std::vector<C>>& slot_;
        std::size_t itemCount_;
        FlagStack created_;
    };

    std::optional<std::vector<C>> Owner::*member_;
    ChildQuantity quantity_;
    bool optionalList_;
    AvailabilityRange available_;
};

template <class Owner, class G>
class EmbeddedRow final : public Row<Owner> {
public:
    EmbeddedRow(G Owner::*member, std::string label) : Row<Owner>(std::move(label)), member_(member) {}

    void read(Owner& owner, Node element, ReadState& state) const override {
        detail::readFields(owner.*member_, element, state);
    }
    void write(const Owner& owner, Sink& sink, const XMLContext& context) const override {
        detail::writeFields(owner.*member_, sink, context);
    }
    bool equal(const Owner& a, const Owner& b) const override {
        return G::descriptor().equal(a.*member_, b.*member_);
    }
    void hash(Hasher& h, const Owner& owner) const override { G::descriptor().hash(h, owner.*member_); }
    void collectAttributes(std::vector<std::pair<std::string, AvailabilityRange>>& names) const override {
        G::descriptor().collectAttributes(names);
    }
    // The group's own fields, under the group's path.
    void validate(const Owner& owner, const Require& require) const override {
        const Require group = require.derived(this->pathName(), Require::Separator::dot);
        for (const auto& row : G::descriptor().rows()) row->validate(owner.*member_, group);
    }

private:
    G Owner::*member_;
};

// A member that is not part of the XML (for example a stored range); listed so that the table still
// names every member.
template <class Owner>
class IgnoredRow final : public Row<Owner> {
public:
    explicit IgnoredRow(std::string label) : Row<Owner>(std::move(label)) {}
    void read(Owner&, Node, ReadState&) const override {}
    void write(const Owner&, Sink&, const XMLContext&) const override {}
    bool equal(const Owner&, const Owner&) const override { return true; }
    void hash(Hasher&, const Owner&) const override {}
};

}  // namespace cutlane::xml

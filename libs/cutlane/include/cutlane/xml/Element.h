#pragma once

// The element mapping: how a model type becomes one XML node and back.
//
// An element type is a plain aggregate whose members hold values only, plus one static field table
// (its `Descriptor`) that lists every member in declaration order with its XML settings. One walk over
// that table reads, writes, compares, hashes and prints every element type; see libs/cutlane/README.md
// for a worked example. Member kinds:
//
//   attribute  std::optional<V>               one XML attribute (never set = nullopt)
//   child      std::optional<C>               at most one child node of node type C
//   children   std::optional<std::vector<C>>  a run of child nodes (never given = nullopt, ≠ empty)
//   embedded   G                              a group whose own fields are written flat into the element
//
// Node types (`NodeConvertible`) are: table-driven elements (`CUTLANE_ELEMENT`), hand-written elements
// (`elementName`, `readElement`, `prepareElement`), custom nodes (comments, character data), item
// enumerations (a `std::variant` of alternatives with a separate trial order), and `Box<T>`.
//
// Reading an element reads all its attributes first (in field order), then matches its child nodes
// against the child fields in declaration order with the content-model matcher (ContentModel.h);
// plain comments may stand anywhere. Only the winning path of the match is kept. Writing leaves out,
// without a report, whatever the target version does not support.

#include <array>
#include <concepts>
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

#include "cutlane/FCPXMLError.h"
#include "cutlane/model/ChildQuantity.h"
#include "cutlane/model/FCPXMLVersion.h"
#include "cutlane/xml/Box.h"
#include "cutlane/xml/Codec.h"
#include "cutlane/xml/ContentModel.h"
#include "cutlane/xml/XMLContext.h"
#include "cutlane/xml/XmlNode.h"
#include "cutlane/xml/XmlWriter.h"

namespace cutlane::xml {

// When the writer emits an attribute.
enum class Output : std::uint8_t {
    always,          // the stored value, also when it equals the default
    whenNotDefault,  // the stored value unless it equals the default
    never,           // read, never written
};

template <class T>
class Descriptor;

// ---- Concepts --------------------------------------------------------------------------------------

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

// An item enumeration: derives from `Variant` (a std::variant of node types, in case order, which
// is the hash index) and lists its alternatives' `trialOrder` (variant indices in reading order,
// which is also the order of the names in `unmatchedElement` messages) and its `description`.
template <class T>
concept ItemEnumeration = requires {
    typename T::Variant;
    { T::description } -> std::convertible_to<std::string_view>;
    T::trialOrder;
}
&&std::is_base_of_v<typename T::Variant, T>;

// Element types or items whose existence depends on the version: `available()` as a member.
template <class T>
concept HasAvailableMember = requires(const T& value) {
    { value.available() } -> std::same_as<AvailabilityRange>;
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

// ---- Reading state --------------------------------------------------------------------------------

// Takes the nodes that one expectation accepts into the value being read, and takes them back when the
// matcher abandons a trial.
class ReadSink {
public:
    virtual ~ReadSink() = default;
    virtual void take(Node node, const XMLContext& context) = 0;
    virtual void undo() = 0;
};

// The content model of one element being read: the expectations the field walk appends, over the
// element's child nodes.
class ReadState final : public detail::MatchModel {
public:
    ReadState(Node element, const XMLContext& context);

    bool hasItems() const { return !items_.empty(); }
    const XMLContext& context() const { return context_; }

    void expect(std::int64_t minimum, std::int64_t maximum, std::string_view something, bool (*matches)(Node),
                std::unique_ptr<ReadSink> sink);
    // The comment expectation that closes every walk.
    void expectComments();

    // Runs the match and turns its failures into the library's errors.
    void run();

    std::size_t expectationCount() const override { return expectations_.size(); }
    std::size_t itemCount() const override { return items_.size(); }
    std::int64_t minimum(std::size_t k) const override { return expectations_[k].minimum; }
    std::int64_t maximum(std::size_t k) const override { return expectations_[k].maximum; }
    std::string something(std::size_t k) const override { return std::string(expectations_[k].something); }
    bool matches(std::size_t k, std::size_t i) const override;
    bool skips(std::size_t k, std::size_t i) const override;
    void take(std::size_t k, std::size_t i) override;
    void undo(std::size_t k) override;
    std::string describeItem(std::size_t i) const override;

private:
    struct Expectation {
        std::int64_t minimum;
        std::int64_t maximum;
        std::string_view something;
        bool (*matches)(Node);  // null: the comment expectation
        std::unique_ptr<ReadSink> sink;
    };
    Node element_;
    XMLContext context_;
    std::vector<Node> items_;
    std::vector<Expectation> expectations_;
    std::optional<std::pair<std::string_view, std::int64_t>> firstRequired_;  // when there are no items
};

// A plain comment (not an info-asc-cdl comment): what readers pass over.
bool isPlainComment(Node node);
// Whether a comment's text carries an info-asc-cdl value ("  info-asc-cdl: …").
bool isInfoAscCdlText(std::string_view text);

// ---- Rows -----------------------------------------------------------------------------------------

template <class Owner>
class Row {
public:
    explicit Row(std::string label) : label_(std::move(label)) {}
    virtual ~Row() = default;
    const std::string& label() const { return label_; }

    // Attributes are read at once; children append their expectation; groups walk their own rows.
    virtual void read(Owner& owner, Node element, ReadState& state) const = 0;
    virtual void write(const Owner& owner, Sink& sink, const XMLContext& context) const = 0;
    virtual bool equal(const Owner& a, const Owner& b) const = 0;
    virtual void hash(Hasher& h, const Owner& owner) const = 0;
    // The XML attribute names this row writes into the element, with their declared versions.
    virtual void collectAttributes(std::vector<std::pair<std::string, AvailabilityRange>>&) const {}

private:
    std::string label_;
};

namespace detail {
// Two attribute rows of one element that share an XML name in some version would write the attribute
// twice: a fault of the table, reported when the table is built.
void checkAttributeNames(std::string_view typeName,
                         const std::vector<std::pair<std::string, AvailabilityRange>>& names);
}  // namespace detail

// The static field table of one element type or group.
template <class T>
class Descriptor {
public:
    explicit Descriptor(std::vector<std::unique_ptr<Row<T>>> rows) : rows_(std::move(rows)) {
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

    const std::vector<std::unique_ptr<Row<T>>>& rows() const { return rows_; }

    void readFields(T& value, Node element, ReadState& state) const {
        for (const auto& row : rows_) row->read(value, element, state);
        state.expectComments();
    }
    void writeFields(const T& value, Sink& sink, const XMLContext& context) const {
        for (const auto& row : rows_) row->write(value, sink, context);
    }
    bool equal(const T& a, const T& b) const {
        for (const auto& row : rows_) {
            if (!row->equal(a, b)) return false;
        }
        return true;
    }
    void hash(Hasher& h, const T& value) const {
        for (const auto& row : rows_) row->hash(h, value);
    }

private:
    std::vector<std::unique_ptr<Row<T>>> rows_;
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
class AttributeRow final : public Row<Owner> {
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
    std::optional<V> Owner::*member() const { return member_; }

    void collectAttributes(std::vector<std::pair<std::string, AvailabilityRange>>& names) const override {
        if (s_.output != Output::never) names.emplace_back(s_.xmlName, s_.available);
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
        state.expect(required_ ? 1 : 0, 1, NodeOps<C>::description(), &NodeOps<C>::matches, std::move(sink));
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
            previous_.push_back(std::move(slot_));
            slot_ = std::move(value);
        }
        void undo() override {
            slot_ = std::move(previous_.back());
            previous_.pop_back();
        }

    private:
        std::optional<C>& slot_;
        std::vector<std::optional<C>> previous_;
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
                     &NodeOps<C>::matches, std::move(sink));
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
        for (const C* item : kept) NodeOps<C>::writeTo(*item, context, sink);
    }

    bool equal(const Owner& a, const Owner& b) const override { return a.*member_ == b.*member_; }
    void hash(Hasher& h, const Owner& owner) const override { hashInto(h, owner.*member_); }

private:
    class ChildrenSink final : public ReadSink {
    public:
        ChildrenSink(Owner& owner, std::optional<std::vector<C>> Owner::*member, std::size_t itemCount)
            : slot_(owner.*member), itemCount_(itemCount) {}
        void take(Node node, const XMLContext& context) override {
            C value = NodeOps<C>::read(node, context);
            created_.push_back(!slot_.has_value());
            if (!slot_) slot_.emplace();
            // A run holds at most as many items as the element has child nodes: one allocation.
            if (slot_->empty()) slot_->reserve(itemCount_);
            slot_->push_back(std::move(value));
        }
        void undo() override {
            slot_->pop_back();
            if (created_.back()) slot_.reset();
            created_.pop_back();
        }

    private:
        std::optional<std::vector<C>>& slot_;
        std::size_t itemCount_;
        std::vector<bool> created_;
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
        G::descriptor().readFields(owner.*member_, element, state);
    }
    void write(const Owner& owner, Sink& sink, const XMLContext& context) const override {
        G::descriptor().writeFields(owner.*member_, sink, context);
    }
    bool equal(const Owner& a, const Owner& b) const override {
        return G::descriptor().equal(a.*member_, b.*member_);
    }
    void hash(Hasher& h, const Owner& owner) const override { G::descriptor().hash(h, owner.*member_); }
    void collectAttributes(std::vector<std::pair<std::string, AvailabilityRange>>& names) const override {
        G::descriptor().collectAttributes(names);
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
    std::ptrdiff_t offset(const Owner& probe) const { return detail::offsetOf(probe, member_); }
    std::unique_ptr<Row<Owner>> build() && {
        return std::make_unique<AttributeRow<Owner, V>>(member_, std::move(label_), std::move(s_));
    }

private:
    std::optional<V> Owner::*member_;
    std::string label_;
    typename AttributeRow<Owner, V>::Settings s_;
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
    std::ptrdiff_t offset(const Owner& probe) const { return detail::offsetOf(probe, member_); }
    std::unique_ptr<Row<Owner>> build() && {
        return std::make_unique<ChildRow<Owner, C>>(member_, std::move(label_), required_, available_);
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
    std::ptrdiff_t offset(const Owner& probe) const { return detail::offsetOf(probe, member_); }
    std::unique_ptr<Row<Owner>> build() && {
        return std::make_unique<ChildrenRow<Owner, C>>(member_, std::move(label_), quantity_, optionalList_,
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
    std::ptrdiff_t offset(const Owner& probe) const { return detail::offsetOf(probe, member_); }
    std::unique_ptr<Row<Owner>> build() && {
        return std::make_unique<EmbeddedRow<Owner, G>>(member_, std::move(label_));
    }

private:
    G Owner::*member_;
    std::string label_;
};

template <class Owner, class M>
class IgnoredSpec {
public:
    IgnoredSpec(M Owner::*member, std::string label) : member_(member), label_(std::move(label)) {}
    const std::string& label() const { return label_; }
    std::ptrdiff_t offset(const Owner& probe) const { return detail::offsetOf(probe, member_); }
    std::unique_ptr<Row<Owner>> build() && { return std::make_unique<IgnoredRow<Owner>>(std::move(label_)); }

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
    // Rows must name the members in declaration order, each once (their addresses then increase).
    const T probe{};
    const std::array<std::ptrdiff_t, sizeof...(Specs)> offsets{specs.offset(probe)...};
    const std::array<std::string, sizeof...(Specs)> labels{specs.label()...};
    for (std::size_t i = 1; i < offsets.size(); ++i) {
        if (offsets[i] <= offsets[i - 1]) {
            if constexpr (requires { T::typeName; }) {
                detail::throwRowOutOfOrder(T::typeName, labels[i]);
            } else {
                detail::throwRowOutOfOrder("group", labels[i]);
            }
        }
    }
    std::vector<std::unique_ptr<Row<T>>> rows;
    rows.reserve(sizeof...(Specs));
    (rows.push_back(std::move(specs).build()), ...);
    return Descriptor<T>(std::move(rows));
}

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
    T::descriptor().readFields(value, element, state);
    state.run();
}

}  // namespace detail

template <TableElement T>
struct NodeOps<T> {
    static std::string_view description() { return T::elementName; }
    static std::string_view typeName() { return T::typeName; }
    static bool matches(Node node) { return node.isElementNamed(T::elementName); }
    static T read(Node node, const XMLContext& context) {
        if (!node.isElementNamed(T::elementName)) detail::throwDoesNotMatch(node, T::typeName);
        T value{};
        detail::readInto(value, node, context);
        if constexpr (HasAfterInit<T>) value.afterInit(node, context);
        return value;
    }
    static bool writeTo(const T& value, const XMLContext& context, Sink& sink) {
        if constexpr (HasAvailableMember<T>) {
            if (!value.available().contains(context.version)) return false;
        }
        if constexpr (HasBeforePrepare<T>) {
            // The hook prepares a copy: writing never changes the model.
            T copy = value;
            copy.beforePrepare(context);
            sink.startElement(T::elementName);
            T::descriptor().writeFields(copy, sink, context);
        } else {
            sink.startElement(T::elementName);
            T::descriptor().writeFields(value, sink, context);
        }
        sink.endElement();
        return true;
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
        return Box<T>(NodeOps<T>::read(node, context));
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
    using Variant = typename T::Variant;

    static std::string_view description() { return T::description; }
    static std::string_view typeName() { return T::description; }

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
        detail::throwUnmatched(node, typeNames());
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

    // The held alternative's own range, or all versions (unless the enumeration declares its own).
    static AvailabilityRange available(const T& value) {
        return std::visit([](const auto& alternative) { return availabilityOf(alternative); },
                          static_cast<const Variant&>(value));
    }

    // The alternatives' type names in trial order.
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
        ((index == I ? (result = NodeOps<std::variant_alternative_t<I, Variant>>::matches(node), true)
                     : false) ||
         ...);
        return result;
    }
    template <std::size_t... I>
    static T readAlternative(std::size_t index, Node node, const XMLContext& context,
                             std::index_sequence<I...>) {
        std::optional<T> result;
        ((index == I ? (result.emplace(std::in_place_index<I>,
                                       NodeOps<std::variant_alternative_t<I, Variant>>::read(node, context)),
                        true)
                     : false) ||
         ...);
        return std::move(*result);
    }
    template <std::size_t... I>
    static std::string_view typeNameAt(std::size_t index, std::index_sequence<I...>) {
        std::string_view result;
        ((index == I ? (result = NodeOps<std::variant_alternative_t<I, Variant>>::typeName(), true)
                     : false) ||
         ...);
        return result;
    }
};

// ---- Public entry points ------------------------------------------------------------------------------

// The text that names a node type in messages: an element's name, "[spine item]", "comment".
template <NodeConvertible T>
std::string_view description() {
    return NodeOps<T>::description();
}

// Whether the node is one that T reads.
template <NodeConvertible T>
bool matches(Node node) {
    return NodeOps<T>::matches(node);
}

// Reads a value of T from a node, for a document of the context's version.
template <NodeConvertible T>
T read(Node node, const XMLContext& context) {
    return NodeOps<T>::read(node, context);
}

// Writes the value as a new detached node for the context's target version; empty when the value does
// not exist in that version.
template <NodeConvertible T>
OwnedNode write(const T& value, const XMLContext& context) {
    return NodeOps<T>::write(value, context);
}

// Reads an element's attributes and child nodes into the fields of `value` (which the caller created).
template <class T>
requires(TableElement<T> || TableGroup<T>) void apply(Node element, T& value, const XMLContext& context) {
    detail::readInto(value, element, context);
}

// Adds the fields of `value` to an element (attributes and child nodes, in field order).
template <class T>
requires(TableElement<T> || TableGroup<T>) void prepare(Node element, const T& value,
                                                        const XMLContext& context) {
    TreeSink sink(element);
    T::descriptor().writeFields(value, sink, context);
}

// The value as XML text, written straight from the model (no tree); empty when the value does not
// exist in the version. The same text as writing the tree and serialising it, only faster.
template <NodeConvertible T>
std::string writeString(const T& value, const XMLContext& context) {
    std::string out;
    StringSink sink(out);
    NodeOps<T>::writeTo(value, context, sink);
    return out;
}

// The value written for version 1.14 as compact XML, or its description when nothing can be written.
template <NodeConvertible T>
std::string debugDescription(const T& value) {
    try {
        std::string out;
        StringSink sink(out);
        if (NodeOps<T>::writeTo(value, XMLContext{FCPXMLVersion::v1_14}, sink)) return out;
    } catch (...) {
    }
    return std::string(NodeOps<T>::description());
}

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
        const auto& variant = static_cast<const typename V::Variant&>(value);
        h.combine(variant.index());
        std::visit([&](const auto& alternative) { hashInto(h, alternative); }, variant);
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
template <class Owner, class V>
const AttributeRow<Owner, V>* findAttributeRow(std::optional<V> Owner::*member) {
    const Owner probe{};
    const std::ptrdiff_t offset = offsetOf(probe, member);
    for (const auto& row : Owner::descriptor().rows()) {
        if (auto* a = dynamic_cast<const AttributeRow<Owner, V>*>(row.get())) {
            if (offsetOf(probe, a->member()) == offset) return a;
        }
    }
    return nullptr;
}
[[noreturn]] void throwUninitializedAttribute(std::string_view typeName);
}  // namespace detail

// An attribute's effective value: the stored value, else the declared default, else nothing.
template <class Owner, class V>
std::optional<V> effectiveOptional(const Owner& owner, std::optional<V> Owner::*member) {
    if (owner.*member) return owner.*member;
    if (auto* row = detail::findAttributeRow(member)) return row->settings().defaultValue;
    return std::nullopt;
}

// A required attribute's effective value; throws invalidValue ("… because a required attribute was
// not initialized") when it has neither a stored value nor a default.
template <class Owner, class V>
V effective(const Owner& owner, std::optional<V> Owner::*member) {
    if (auto value = effectiveOptional(owner, member)) return std::move(*value);
    detail::throwUninitializedAttribute(attributeTypeName<V>());
}

// A required child's value; throws invalidValue ("nil" … "a required Element was not initialized")
// when it was never set.
template <class Owner, class C>
const C& requiredChild(const Owner& owner, std::optional<C> Owner::*member) {
    if (!(owner.*member)) detail::throwUninitializedChild();
    return *(owner.*member);
}

// ---- Element helpers -------------------------------------------------------------------------------

// Appends a text node.
void addText(Node element, std::string_view value);
// Parses `value` as XML content and appends copies of the resulting nodes; throws ParseError (and
// adds nothing) when it is not well-formed.
void addPCDATA(Node element, std::string_view value);
// The XML text of all child nodes, concatenated; nothing when the element has no child nodes.
std::optional<std::string> contentXmlString(Node element);

// Runs all child nodes of `element` through the expectations that `builder` adds to a fresh
// Expect<Node>, turning the matcher's failures into the library's errors (minimumChildren for a
// missing minimum, invalidNode for an unexpected node; unexpectedFailure passes through).
template <class Builder>
void processChildren(Node element, Builder&& builder);

namespace detail {
[[noreturn]] void rethrowAsLibraryError(const ExpectationError& e, Node element);
[[noreturn]] void rethrowChildValueError(const ExpectationError& e, Node element,
                                         std::string_view description);
}  // namespace detail

template <class Builder>
void processChildren(Node element, Builder&& builder) {
    const std::vector<Node> items = element.children();
    Expect<Node> expect;
    builder(expect);
    try {
        expect.process(items);
    } catch (const ExpectationError& e) {
        detail::rethrowAsLibraryError(e, element);
    }
}

// Every child element read as T (every child element must be one).
template <NodeConvertible T>
std::vector<T> childValues(Node element, const XMLContext& context) {
    std::vector<T> out;
    const std::vector<Node> items = element.childElements();
    Expect<Node> expect;
    expect.unlimited(
        std::string(description<T>()), [](const Node& n) { return matches<T>(n); }, {},
        [&](const Node& n) { out.push_back(read<T>(n, context)); });
    try {
        expect.process(items);
    } catch (const ExpectationError& e) {
        detail::rethrowChildValueError(e, element, description<T>());
    }
    return out;
}

// The one child element, read as T; missingChild when there is none.
template <NodeConvertible T>
T childValue(Node element, const XMLContext& context) {
    if (!element.firstChild()) throw FCPXMLError::missingChild(NodeOps<T>::typeName());
    std::optional<T> out;
    const std::vector<Node> items = element.childElements();
    Expect<Node> expect;
    expect.exactly(
        1, std::string(description<T>()), [](const Node& n) { return matches<T>(n); }, {},
        [&](const Node& n) { out = read<T>(n, context); });
    try {
        expect.process(items);
    } catch (const ExpectationError& e) {
        detail::rethrowChildValueError(e, element, description<T>());
    }
    if (!out) throw FCPXMLError::missingChild(NodeOps<T>::typeName());
    return std::move(*out);
}

// The child element read as T, or `defaultValue` when there is none.
template <NodeConvertible T>
std::optional<T> childValue(Node element, const XMLContext& context, std::optional<T> defaultValue) {
    if (!element.firstChild()) return defaultValue;
    std::optional<T> out;
    const std::vector<Node> items = element.childElements();
    Expect<Node> expect;
    expect.optional(
        std::string(description<T>()), [](const Node& n) { return matches<T>(n); }, {},
        [&](const Node& n) { out = read<T>(n, context); });
    try {
        expect.process(items);
    } catch (const ExpectationError& e) {
        detail::rethrowChildValueError(e, element, description<T>());
    }
    return out ? out : defaultValue;
}

}  // namespace cutlane::xml

// Declares a table-driven element inside its struct: its element name, its type name, its field table
// (defined in the type's .cpp with `cutlane::xml::describe`) and field-by-field equality.
#define CUTLANE_ELEMENT(Type, name)                              \
    static constexpr std::string_view elementName = name;        \
    static constexpr std::string_view typeName = #Type;          \
    static const ::cutlane::xml::Descriptor<Type>& descriptor(); \
    friend bool operator==(const Type& a, const Type& b) { return ::cutlane::xml::equalFields(a, b); }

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

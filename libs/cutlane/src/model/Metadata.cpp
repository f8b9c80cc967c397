#include "cutlane/model/Metadata.h"

#include <algorithm>
#include <array>

#include "cutlane/xml/Codec.h"
#include "cutlane/xml/Describe.h"
#include "cutlane/xml/SharedFields.h"

namespace cutlane {

namespace {

constexpr std::string_view stringType = "string";
const XMLContext textContext{FCPXMLVersion::v1_14};  // value texts do not depend on the version

template <class T>
std::optional<T> convert(const std::string& text) {
    try {
        return AttributeCodec<T>::read(text, textContext);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

template <class T>
std::string textOf(const T& value) {
    return *AttributeCodec<T>::write(value, textContext);
}

}  // namespace

bool MetadataType::isUnsupported() const {
    static constexpr std::array<std::string_view, 6> named{"string", "boolean", "integer",
                                                           "float",  "date",    "timecode"};
    return keptUnsupported || std::find(named.begin(), named.end(), rawValue) == named.end();
}

const xml::Descriptor<MetadataString>& MetadataString::descriptor() {
    static const auto table =
        xml::describe<MetadataString>(xml::child(&MetadataString::text, "value").required());
    return table;
}

const std::string& MetadataString::value() const {
    return xml::requiredChild(*this, &MetadataString::text).value;
}

const xml::Descriptor<MetadataArray>& MetadataArray::descriptor() {
    static const auto table = xml::describe<MetadataArray>(
        xml::children(&MetadataArray::strings, "strings", ChildQuantity::unlimited()));
    return table;
}

MetadataArray MetadataArray::of(const std::vector<std::string>& texts) {
    MetadataArray out;
    for (const auto& text : texts) out.strings->push_back(MetadataString::of(text));
    return out;
}

std::vector<std::string> MetadataArray::toStringArray() const {
    std::vector<std::string> out;
    if (!strings) return out;
    for (const auto& s : *strings) out.push_back(s.value());
    return out;
}

MetadataValue MetadataValue::from(const MetadataType& type, const std::optional<std::string>& value,
                                  const std::optional<MetadataArray>& array) {
    const std::string& t = type.rawValue;
    if (type.keptUnsupported) {
        return {Unsupported{t, value, array ? std::optional(array->toStringArray()) : std::nullopt}};
    }
    if (t == stringType) {
        if (value) return {String{value}};
        if (array) return {Array{array->toStringArray()}};
        return {String{std::nullopt}};
    }
    if (value) {
        if (t == "boolean") {
            if (auto b = convert<bool>(*value)) return {Boolean{*b}};
        } else if (t == "integer") {
            if (auto i = convert<std::int64_t>(*value)) return {Integer{*i}};
        } else if (t == "float") {
            if (auto f = convert<float>(*value)) return {Float{*f}};
        } else if (t == "date") {
            if (auto d = DateTime::fromAttributeValue(*value)) return {Date{*d}};
        } else if (t == "timecode") {
            if (auto c = Timecode::fromAttributeValue(*value)) return {TimecodeValue{*c}};
        }
    }
    return {Unsupported{t, value, array ? std::optional(array->toStringArray()) : std::nullopt}};
}

const xml::Descriptor<MetadataItem>& MetadataItem::descriptor() {
    static const auto table = xml::describe<MetadataItem>(
        xml::attribute(&MetadataItem::key, "key").required(),
        xml::attribute(&MetadataItem::valueText, "valueText").xmlName("value"),
        xml::attribute(&MetadataItem::type, "type").defaultValue(MetadataType{std::string(stringType)}),
        xml::child(&MetadataItem::array, "array"), xml::shared::flag(&MetadataItem::editable, "editable"),
        xml::attribute(&MetadataItem::displayName, "displayName"),
        xml::attribute(&MetadataItem::description, "description"),
        xml::attribute(&MetadataItem::source, "source"));
    return table;
}

MetadataItem MetadataItem::make(std::string key, const std::optional<MetadataValue>& value) {
    MetadataItem item;
    item.key = std::move(key);
    item.setValue(value);
    return item;
}

MetadataValue MetadataItem::value() const { return MetadataValue::from(effectiveType(), valueText, array); }

void MetadataItem::setValue(const std::optional<MetadataValue>& newValue) {
    type.reset();
    valueText.reset();
    array.reset();
    if (!newValue) return;
    auto typed = [this](std::string_view name, std::string text) {
        type = MetadataType{std::string(name)};
        valueText = std::move(text);
    };
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, MetadataValue::String>) {
                type = MetadataType{std::string(stringType)};
                valueText = v.value;
            } else if constexpr (std::is_same_v<V, MetadataValue::Boolean>) {
                typed("boolean", textOf(v.value));
            } else if constexpr (std::is_same_v<V, MetadataValue::Integer>) {
                typed("integer", textOf(v.value));
            } else if constexpr (std::is_same_v<V, MetadataValue::Float>) {
                typed("float", textOf(v.value));
            } else if constexpr (std::is_same_v<V, MetadataValue::Date>) {
                typed("date", v.value.attributeValue());
            } else if constexpr (std::is_same_v<V, MetadataValue::TimecodeValue>) {
                typed("timecode", v.value.attributeValue());
            } else if constexpr (std::is_same_v<V, MetadataValue::Array>) {
                type = MetadataType{std::string(stringType)};
                array = MetadataArray::of(v.value);
            } else {
                type = MetadataType{v.type, true};
                valueText = v.value;
                if (v.array) array = MetadataArray::of(*v.array);
            }
        },
        newValue->value);
}

const xml::Descriptor<Metadata>& Metadata::descriptor() {
    static const auto table =
        xml::describe<Metadata>(xml::children(&Metadata::items, "items", ChildQuantity::unlimited()));
    return table;
}

// The row of every table that holds metadata, compiled here once (declared in cutlane/xml/Describe.h).
template class xml::ChildRow<Metadata>;

}  // namespace cutlane

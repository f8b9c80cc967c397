#pragma once

// Reading one attribute of an element as a typed value, and writing a typed value as an attribute,
// with the library's attribute errors. Field tables do this for every table-driven element; these are
// for hand-written elements and for callers working on elements directly.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "cutlane/FCPXMLError.h"
#include "cutlane/xml/Codec.h"
#include "cutlane/xml/XmlNode.h"

namespace cutlane::xml {

// The attribute's value, or `defaultValue` when it is missing or its text is no value of T. A text
// that the conversion refuses throws invalidAttribute (name, text, the conversion's error). For an
// optional T (`std::optional<X>`) a text that is no value of X gives a present empty optional, never
// the default.
template <AttributeValue T>
std::optional<T> attributeValue(Node element, std::string_view name, const XMLContext& context,
                                std::optional<T> defaultValue) {
    const auto text = element.attribute(name);
    if (!text) return defaultValue;
    std::optional<T> value;
    try {
        value = AttributeCodec<T>::read(*text, context);
    } catch (const std::exception&) {
        throw FCPXMLError::invalidAttribute(std::string(name), std::string(*text), std::current_exception());
    }
    return value ? value : defaultValue;
}

// A required attribute: missingAttribute when it is missing, invalidAttribute when its text is no value
// of T (without an inner error) or the conversion refuses it (with the conversion's error).
template <AttributeValue T>
T attributeValue(Node element, std::string_view name, const XMLContext& context) {
    const auto text = element.attribute(name);
    if (!text) throw FCPXMLError::missingAttribute(std::string(name));
    std::optional<T> value;
    try {
        value = AttributeCodec<T>::read(*text, context);
    } catch (const std::exception&) {
        throw FCPXMLError::invalidAttribute(std::string(name), std::string(*text), std::current_exception());
    }
    if (!value) throw FCPXMLError::invalidAttribute(std::string(name), std::string(*text));
    return std::move(*value);
}

// The attribute's text as it is; missingAttribute when it is missing.
inline std::string attributeText(Node element, std::string_view name) {
    const auto text = element.attribute(name);
    if (!text) throw FCPXMLError::missingAttribute(std::string(name));
    return std::string(*text);
}

// ---- Raw-value forms ------------------------------------------------------------------------------------
// For enumerations with a raw text (RawValueEnum) or a raw number (RawIntEnum): the raw value is read
// with the forms above, then the case is looked up. A raw value that names no case is reported as
// invalidAttribute (name, the raw value's text) without an inner error, where the plain forms carry the
// conversion's invalidValue inside.

template <class E>
concept RawAttributeValue = RawValueEnum<E> || RawIntEnum<E>;

namespace detail {

template <RawAttributeValue E>
struct RawForm {
    using Raw = std::conditional_t<RawValueEnum<E>, std::string, std::int64_t>;
    static std::optional<E> lookUp(const Raw& raw) {
        if constexpr (RawValueEnum<E>) {
            return fromRawValue<E>(raw);
        } else {
            for (const auto& c : RawIntValueTraits<E>::cases) {
                if (c.second == raw) return c.first;
            }
            return std::nullopt;
        }
    }
    static E valueOf(std::string_view name, const Raw& raw, const XMLContext& context) {
        if (auto value = lookUp(raw)) return *value;
        throw FCPXMLError::invalidAttribute(std::string(name), AttributeCodec<Raw>::write(raw, context));
    }
};

}  // namespace detail

// The attribute's case; missingAttribute when it is missing, invalidAttribute when its raw value is
// unreadable or names no case.
template <RawAttributeValue E>
E rawAttributeValue(Node element, std::string_view name, const XMLContext& context) {
    using Form = detail::RawForm<E>;
    return Form::valueOf(name, attributeValue<typename Form::Raw>(element, name, context), context);
}

// The attribute's case, or `defaultValue` when it is missing or its raw text is no raw value.
template <RawAttributeValue E>
std::optional<E> rawAttributeValue(Node element, std::string_view name, const XMLContext& context,
                                   std::optional<E> defaultValue) {
    using Form = detail::RawForm<E>;
    const auto raw = attributeValue<typename Form::Raw>(element, name, context, std::nullopt);
    if (!raw) return defaultValue;
    return Form::valueOf(name, *raw, context);
}

// Adds the attribute unless the value is absent, equals `defaultValue`, or has no text; a conversion
// error passes through and nothing is added.
template <AttributeValue T>
void addAttribute(Node element, std::string_view name, const std::optional<T>& value,
                  const XMLContext& context, const std::optional<T>& defaultValue = std::nullopt) {
    if (!value) return;
    if (defaultValue && *defaultValue == *value) return;
    if (auto text = AttributeCodec<T>::write(*value, context)) element.addAttribute(name, *text);
}

}  // namespace cutlane::xml

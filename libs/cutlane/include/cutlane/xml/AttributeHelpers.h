#pragma once

// Reading one attribute of an element as a typed value, and writing a typed value as an attribute,
// with the library's attribute errors. Field tables do this for every table-driven element; these are
// for hand-written elements and for callers working on elements directly.

#include <optional>
#include <string>
#include <string_view>

#include "cutlane/FCPXMLError.h"
#include "cutlane/xml/Codec.h"
#include "cutlane/xml/XmlNode.h"

namespace cutlane::xml {

// The attribute's value, or `defaultValue` when it is missing or its text is no value of T. A text
// that the conversion refuses throws invalidAttribute (name, text, the conversion's error).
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

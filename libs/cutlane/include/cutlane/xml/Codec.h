#pragma once

// Attribute value conversion: how a value type turns into attribute text and back.
//
// `AttributeCodec<T>` has two static functions:
//     std::optional<T> read(std::string_view text, const XMLContext&);          // value, no value, or throws
//     std::optional<std::string> write(const T& value, const XMLContext&);       // text, no text, or throws
// "No value" means the text is not a form of the type (the attribute then keeps its default); an
// exception means the text is recognisably wrong for it. "No text" leaves the attribute out.
//
// Codecs exist for:
// - `std::string` (the text itself), `std::int64_t` (`[+-]?digits` within 64 bits), `double` and
//   `float` (a C-locale number, decimal or "0x" hexadecimal; infinities and NaN give no value;
//   written without exponent, at most 10 fraction digits, half away from zero, no trailing zeros),
//   `bool` ("1"/"0" only);
// - every raw-text enumeration (`RawValueTraits`, cutlane/model/RawValue.h): the exact raw text; any
//   other text throws `invalidValue` with "it is not a recognised value for Cutlane.<Type>";
// - every "simple" value type with `static std::optional<T> fromAttributeValue(std::string_view)` and
//   an `attributeValue()` member (Time, ID, IDREF, …);
// - `FrameSampling` (its text depends on the version);
// - `std::optional<T>` of any of these: reading never gives "no value" (a text that is no value of T
//   reads as a present empty optional), an empty optional writes no text;
// - `std::vector<T>` of any of these: items separated by commas, written joined by ", ".
// A type of its own gets a codec by specialising `AttributeCodec` or by the simple form above.
//
// Everything here is locale-free.

#include <concepts>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "cutlane/FCPXMLError.h"
#include "cutlane/model/FrameRate.h"
#include "cutlane/model/ID.h"
#include "cutlane/model/RawValue.h"
#include "cutlane/xml/XMLContext.h"

namespace cutlane {

// A list attribute's item that does not convert ("invalid value for Cutlane.OutputChannel attribute: Q")
// or cannot be written ("unable to convert to attribute: …").
class AttributeConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <class T, class Enable = void>
struct AttributeCodec;

// The name a value type has in messages ("Time", "Bool", "FrameSampling").
template <class T, class Enable = void>
struct AttributeTypeName {
    static constexpr std::string_view value = "Value";
};

template <class T>
constexpr std::string_view attributeTypeName() {
    return AttributeTypeName<T>::value;
}

template <class T>
concept AttributeValue = requires(std::string_view text, const T& value, const XMLContext& context) {
    { AttributeCodec<T>::read(text, context) } -> std::same_as<std::optional<T>>;
    { AttributeCodec<T>::write(value, context) } -> std::same_as<std::optional<std::string>>;
};

namespace codec {

std::optional<std::int64_t> readInt(std::string_view text);
std::string writeInt(std::int64_t value);
std::optional<double> readDouble(std::string_view text);
std::optional<float> readFloat(std::string_view text);
// Throws invalidValue for infinities and NaN, which have no attribute text.
std::string writeDouble(double value);
// Throws invalidValue with "it must be "1" or "0"".
bool readBool(std::string_view text);
// Splits at commas, drops empty pieces, trims tabs and Unicode space separators (not line breaks).
std::vector<std::string_view> splitList(std::string_view text);
[[noreturn]] void throwUnrecognised(std::string_view text, std::string_view typeName);
// "it is not a recognised value for Int"
[[noreturn]] void throwUnrecognisedInt(std::string_view text);
// invalidValue with "it is not available in <version>": a value written for a version that lacks it.
[[noreturn]] void throwNotAvailable(std::string_view text, FCPXMLVersion version);

}  // namespace codec

// A raw-text enumeration whose traits say `writeChecksVersion` refuses to be written for a version
// outside the value's own range (`available(E)`), instead of giving a text that version lacks.
template <class E>
concept RawValueWriteChecksVersion = RawValueEnum<E> && RawValueTraits<E>::writeChecksVersion;

template <>
struct AttributeCodec<std::string> {
    static std::optional<std::string> read(std::string_view text, const XMLContext&) {
        return std::string(text);
    }
    static std::optional<std::string> write(const std::string& value, const XMLContext&) { return value; }
};

template <>
struct AttributeCodec<std::int64_t> {
    static std::optional<std::int64_t> read(std::string_view text, const XMLContext&) {
        return codec::readInt(text);
    }
    static std::optional<std::string> write(const std::int64_t& value, const XMLContext&) {
        return codec::writeInt(value);
    }
};

template <>
struct AttributeCodec<double> {
    static std::optional<double> read(std::string_view text, const XMLContext&) {
        return codec::readDouble(text);
    }
    static std::optional<std::string> write(const double& value, const XMLContext&) {
        return codec::writeDouble(value);
    }
};

template <>
struct AttributeCodec<float> {
    static std::optional<float> read(std::string_view text, const XMLContext&) {
        return codec::readFloat(text);
    }
    static std::optional<std::string> write(const float& value, const XMLContext&) {
        return codec::writeDouble(static_cast<double>(value));
    }
};

template <>
struct AttributeCodec<bool> {
    static std::optional<bool> read(std::string_view text, const XMLContext&) {
        return codec::readBool(text);
    }
    static std::optional<std::string> write(const bool& value, const XMLContext&) {
        return std::string(value ? "1" : "0");
    }
};

// Raw-text enumerations.
template <RawValueEnum E>
struct AttributeCodec<E> {
    static std::optional<E> read(std::string_view text, const XMLContext&) {
        if (auto v = fromRawValue<E>(text)) return v;
        codec::throwUnrecognised(text, RawValueTraits<E>::typeName);
    }
    static std::optional<std::string> write(const E& value, const XMLContext& context) {
        if constexpr (RawValueWriteChecksVersion<E>) {
            if (!available(value).contains(context.version))
                codec::throwNotAvailable(rawValue(value), context.version);
        }
        return std::string(rawValue(value));
    }
};

// Enumerations whose values are written as integers (the hum-reduction frequency: 50, 60). Each
// specialises `RawIntValueTraits<E>` with its type name and a table of (value, number) cases.
template <class E>
struct RawIntValueTraits;

template <class E>
concept RawIntEnum = requires {
    { RawIntValueTraits<E>::typeName } -> std::convertible_to<std::string_view>;
    RawIntValueTraits<E>::cases;
};

template <RawIntEnum E>
struct AttributeCodec<E> {
    // A text that is no integer names the integer type; a number that is no case names the enumeration.
    static std::optional<E> read(std::string_view text, const XMLContext&) {
        const auto number = codec::readInt(text);
        if (!number) codec::throwUnrecognisedInt(text);
        for (const auto& c : RawIntValueTraits<E>::cases) {
            if (c.second == *number) return c.first;
        }
        codec::throwUnrecognised(codec::writeInt(*number), RawIntValueTraits<E>::typeName);
    }
    static std::optional<std::string> write(const E& value, const XMLContext&) {
        for (const auto& c : RawIntValueTraits<E>::cases) {
            if (c.first == value) return codec::writeInt(c.second);
        }
        return std::nullopt;
    }
};

// Frame sampling: unknown texts give no value; "optical-flow-frc" stands for "optical-flow" before 1.12.
template <>
struct AttributeCodec<FrameSampling> {
    static std::optional<FrameSampling> read(std::string_view text, const XMLContext& context) {
        return frameSamplingFromAttributeValue(text, context.version);
    }
    static std::optional<std::string> write(const FrameSampling& value, const XMLContext& context) {
        return std::string(frameSamplingAttributeValue(value, context.version));
    }
};

template <class T>
concept SimpleAttributeValue = !RawValueEnum<T> && requires(std::string_view text, const T& value) {
    { T::fromAttributeValue(text) } -> std::same_as<std::optional<T>>;
    { value.attributeValue() } -> std::convertible_to<std::string>;
};

template <SimpleAttributeValue T>
struct AttributeCodec<T> {
    static std::optional<T> read(std::string_view text, const XMLContext&) {
        return T::fromAttributeValue(text);
    }
    static std::optional<std::string> write(const T& value, const XMLContext&) {
        return std::string(value.attributeValue());
    }
};

// Optionals: a text that is no value of T is a present empty optional (never "no value").
template <class T>
struct AttributeCodec<std::optional<T>, std::enable_if_t<AttributeValue<T>>> {
    static std::optional<std::optional<T>> read(std::string_view text, const XMLContext& context) {
        return std::optional<std::optional<T>>(AttributeCodec<T>::read(text, context));
    }
    static std::optional<std::string> write(const std::optional<T>& value, const XMLContext& context) {
        if (!value) return std::nullopt;
        return AttributeCodec<T>::write(*value, context);
    }
};

// The text that names a value in messages: its description, its raw text, its number, else its type's
// name.
template <class T>
std::string attributeDisplayText(const T& value) {
    if constexpr (requires {
                      { value.description() } -> std::convertible_to<std::string_view>;
                  }) {
        return std::string(std::string_view(value.description()));
    } else if constexpr (RawValueEnum<T>) {
        return std::string(rawValue(value));
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_arithmetic_v<T>) {
        return std::to_string(value);
    } else if constexpr (std::is_enum_v<T>) {
        return std::to_string(static_cast<long long>(value));
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string(std::string_view(value));
    } else {
        return std::string(attributeTypeName<T>());
    }
}

// Lists: "1, 2, 3".
template <class T>
struct AttributeCodec<std::vector<T>, std::enable_if_t<AttributeValue<T>>> {
    static std::optional<std::vector<T>> read(std::string_view text, const XMLContext& context) {
        std::vector<T> out;
        for (std::string_view piece : codec::splitList(text)) {
            auto item = AttributeCodec<T>::read(piece, context);
            if (!item) {
                throw AttributeConversionError("invalid value for " + qualifiedName() +
                                               " attribute: " + std::string(piece));
            }
            out.push_back(std::move(*item));
        }
        return out;
    }
    static std::optional<std::string> write(const std::vector<T>& values, const XMLContext& context) {
        if (values.empty()) return std::nullopt;
        std::string out;
        for (const T& v : values) {
            auto text = AttributeCodec<T>::write(v, context);
            if (!text)
                throw AttributeConversionError("unable to convert to attribute: " + attributeDisplayText(v));
            if (!out.empty()) out += ", ";
            out += *text;
        }
        return out;
    }

private:
    static std::string qualifiedName() {
        std::string out = "Cutlane.";
        out += attributeTypeName<T>();
        return out;
    }
};

// Type names for messages.
template <>
struct AttributeTypeName<std::string> {
    static constexpr std::string_view value = "String";
};
template <>
struct AttributeTypeName<std::int64_t> {
    static constexpr std::string_view value = "Int";
};
template <>
struct AttributeTypeName<double> {
    static constexpr std::string_view value = "Double";
};
template <>
struct AttributeTypeName<float> {
    static constexpr std::string_view value = "Float";
};
template <>
struct AttributeTypeName<bool> {
    static constexpr std::string_view value = "Bool";
};
template <>
struct AttributeTypeName<Time> {
    static constexpr std::string_view value = "Time";
};
template <>
struct AttributeTypeName<ID> {
    static constexpr std::string_view value = "ID";
};
template <class T>
struct AttributeTypeName<IDREF<T>> {
    static constexpr std::string_view value = "IDREF";
};
template <RawValueEnum E>
struct AttributeTypeName<E> {
    static constexpr std::string_view value = RawValueTraits<E>::typeName;
};
template <RawIntEnum E>
struct AttributeTypeName<E> {
    static constexpr std::string_view value = RawIntValueTraits<E>::typeName;
};
template <class T>
    struct AttributeTypeName < T,
    std::enable_if_t < !RawValueEnum<T> && requires {
    T::typeName;
} >> {
    static constexpr std::string_view value = T::typeName;
};

}  // namespace cutlane

#pragma once

// Metadata: the "metadata" list of "md" entries that assets, clips, sequences and container clips carry.
//
// An entry stores its value as text ("value") whose meaning a "type" attribute gives (string unless
// set), or as an "array" of "string" elements. `MetadataItem::value()` is the typed view: it reads the
// stored texts as a `MetadataValue`, and `setValue` writes them. A text that does not convert to its
// type, and a type the library does not know, read as `Unsupported` carrying the texts as they are, so
// an entry is always written back as it was read.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cutlane/model/DateTime.h"
#include "cutlane/model/TextContent.h"
#include "cutlane/model/Timecode.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

// The "type" attribute of an entry: "string", "boolean", "integer", "float", "date", "timecode", or any
// other text, kept as it is. Every text is a type; types compare by their text. A type set from an
// `Unsupported` value stays unsupported in memory even when its text names one of the six (it reads
// as that type once written and read again).
struct MetadataType {
    static constexpr std::string_view typeName = "MetadataType";
    std::string rawValue;
    bool keptUnsupported = false;

    static std::optional<MetadataType> fromAttributeValue(std::string_view text) {
        return MetadataType{std::string(text)};
    }
    const std::string& attributeValue() const { return rawValue; }
    // Whether the type was set as unsupported or its text names none of the six types.
    bool isUnsupported() const;

    friend bool operator==(const MetadataType& a, const MetadataType& b) { return a.rawValue == b.rawValue; }
};

// Element "string": one text of an array value.
struct MetadataString {
    std::optional<PCDATA> text{};  // required

    CUTLANE_ELEMENT(MetadataString, "string")

    static MetadataString of(std::string value) { return MetadataString{PCDATA{std::move(value)}}; }
    // The text; throws when it was never set.
    const std::string& value() const;
};

// Element "array": the texts of an array value.
struct MetadataArray {
    std::optional<std::vector<MetadataString>> strings = std::vector<MetadataString>{};

    CUTLANE_ELEMENT(MetadataArray, "array")

    static MetadataArray of(const std::vector<std::string>& texts);
    std::vector<std::string> toStringArray() const;
};

// The typed value of an entry.
struct MetadataValue {
    struct String {
        std::optional<std::string> value;
        friend bool operator==(const String&, const String&) = default;
    };
    struct Boolean {
        bool value = false;
        friend bool operator==(const Boolean&, const Boolean&) = default;
    };
    struct Integer {
        std::int64_t value = 0;
        friend bool operator==(const Integer&, const Integer&) = default;
    };
    struct Float {
        float value = 0;
        friend bool operator==(const Float&, const Float&) = default;
    };
    struct Date {
        DateTime value;
        friend bool operator==(const Date&, const Date&) = default;
    };
    struct TimecodeValue {
        Timecode value;
        friend bool operator==(const TimecodeValue&, const TimecodeValue&) = default;
    };
    struct Array {
        std::vector<std::string> value;
        friend bool operator==(const Array&, const Array&) = default;
    };
    // A type text the library does not read, or a value text that does not convert to its type.
    struct Unsupported {
        std::string type;
        std::optional<std::string> value;
        std::optional<std::vector<std::string>> array;
        friend bool operator==(const Unsupported&, const Unsupported&) = default;
    };

    std::variant<String, Boolean, Integer, Float, Date, TimecodeValue, Array, Unsupported> value;

    // The value the stored texts stand for: for type "string" the value text, else the array's texts,
    // else an absent string; for the other named types the converted value text; otherwise Unsupported.
    static MetadataValue from(const MetadataType& type, const std::optional<std::string>& value,
                              const std::optional<MetadataArray>& array);

    friend bool operator==(const MetadataValue&, const MetadataValue&) = default;
};

// Element "md": one metadata entry.
struct MetadataItem {
    std::optional<std::string> key{};  // required
    // The stored form of the value; read and set through value() and setValue().
    std::optional<std::string> valueText{};
    std::optional<MetadataType> type{};
    std::optional<MetadataArray> array{};
    std::optional<bool> editable{};
    std::optional<std::string> displayName{};
    std::optional<std::string> description{};
    std::optional<std::string> source{};

    CUTLANE_ELEMENT(MetadataItem, "md")

    const MetadataType& effectiveType() const { return xml::effective<&MetadataItem::type>(*this); }
    bool effectiveEditable() const { return xml::effective<&MetadataItem::editable>(*this); }

    // An entry with a key and a typed value.
    static MetadataItem make(std::string key, const std::optional<MetadataValue>& value);

    MetadataValue value() const;
    // Replaces the stored type, value text and array; nothing leaves only the key and the plain
    // attributes (the entry then reads as an absent string).
    void setValue(const std::optional<MetadataValue>& value);
};

// Element "metadata".
struct Metadata {
    std::optional<std::vector<MetadataItem>> items = std::vector<MetadataItem>{};

    CUTLANE_ELEMENT(Metadata, "metadata")
};

}  // namespace cutlane

template <>
struct std::hash<cutlane::MetadataType> {
    std::size_t operator()(const cutlane::MetadataType& t) const noexcept {
        return std::hash<std::string>{}(t.rawValue);
    }
};

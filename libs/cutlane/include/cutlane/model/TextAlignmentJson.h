#pragma once

// JSON coding of a text's alignment, for callers that keep it in JSON (nlohmann::json, found by
// argument-dependent lookup): a JSON string holding the attribute text ("left", "center", "right").
// Decoding any other string throws the library's invalidValue error; a value that is no string throws
// nlohmann's type error. Only this header needs nlohmann::json; the library itself does not.

#include <string>

#include <nlohmann/json.hpp>

#include "cutlane/model/Text.h"
#include "cutlane/xml/Codec.h"

namespace cutlane {

template <class BasicJson>
void to_json(BasicJson& json, TextAlignment alignment) {
    json = std::string(rawValue(alignment));
}

template <class BasicJson>
void from_json(const BasicJson& json, TextAlignment& alignment) {
    const auto& text = json.template get_ref<const typename BasicJson::string_t&>();
    const auto value = fromRawValue<TextAlignment>(text);
    if (!value) codec::throwUnrecognised(text, RawValueTraits<TextAlignment>::typeName);
    alignment = *value;
}

}  // namespace cutlane

#pragma once

// The JSON value type without the JSON library's definitions, for headers that only declare
// functions taking or returning values. Code that builds, reads or writes values includes
// core/support/Json.h.

#include <nlohmann/json_fwd.hpp>

namespace vistrel::json {

using Value = nlohmann::ordered_json;  // keeps members in insertion order

}  // namespace vistrel::json

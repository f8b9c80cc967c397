#pragma once

// JSON forms of the identifier, URL and date values the stored documents share:
// a UUID as its upper-case text, a URL as its absolute string, a date as ISO 8601 in
// whole seconds with "Z". Reading fails with json::DecodingError naming the path.

#include <string>
#include <string_view>

#include "core/support/FileUrl.h"
#include "core/support/Iso8601.h"
#include "core/support/Json.h"
#include "core/support/Uuid.h"

namespace vistrel::json {

Value toJson(const Uuid& uuid);
Value toJson(const Url& url);
Value dateToJson(WallClock::time_point date);

Uuid asUuid(const Value& value, const std::string& path);
Url asUrl(const Value& value, const std::string& path);
// Whole seconds only; a fractional second or any other deviation fails.
Seconds asDate(const Value& value, const std::string& path);

// An enumeration stored by its raw text: `fromRawValue(text)` gives the case or none; a text
// that names no case fails, naming `typeName` and the text.
template <class FromRawValue>
auto asRawValue(const Value& value, const std::string& path, FromRawValue fromRawValue,
                std::string_view typeName) {
    const std::string text = asString(value, path);
    auto result = fromRawValue(text);
    if (!result)
        fail(path, "cannot initialize " + std::string(typeName) + " from invalid String value " + text);
    return *result;
}

}  // namespace vistrel::json

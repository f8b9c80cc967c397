#include "core/support/JsonValues.h"

namespace vistrel::json {

Value toJson(const Uuid& uuid) { return uuid.string(); }
Value toJson(const Url& url) { return url.string(); }
Value dateToJson(WallClock::time_point date) { return formatISO8601(date); }

Uuid asUuid(const Value& value, const std::string& path) {
    const std::string text = asString(value, path);
    std::optional<Uuid> uuid = Uuid::parse(text);
    if (!uuid) fail(path, "attempted to decode UUID from invalid UUID string \"" + text + "\"");
    return *uuid;
}

Url asUrl(const Value& value, const std::string& path) {
    const std::string text = asString(value, path);
    std::optional<Url> url = Url::parse(text);
    if (!url) fail(path, "invalid URL string \"" + text + "\"");
    return *url;
}

Seconds asDate(const Value& value, const std::string& path) {
    const std::string text = asString(value, path);
    std::optional<Seconds> date = parseISO8601(text);
    if (!date) fail(path, "expected date string to be ISO8601-formatted, found \"" + text + "\"");
    return *date;
}

}  // namespace vistrel::json

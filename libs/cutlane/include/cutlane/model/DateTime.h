#pragma once

// A date and time with its offset from UTC (modification dates, date metadata, smart-collection time
// rules). Attribute text: "yyyy-MM-dd HH:mm:ss Z", e.g. "2019-06-21 10:27:05 -0700".
//
// The instant is kept in whole seconds; the offset as seconds east of UTC ("+0530" is 19800), so a value
// read from a document is written back with the offset it had. A value without an offset is written in
// the process's local time zone. Reading is strict: four-digit year, two digits for every other field,
// a valid calendar date and time of day, one blank, then a signed four-digit offset of at most 18 hours.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace cutlane {

struct DateTime {
    std::chrono::sys_seconds date{};
    std::optional<std::int32_t> utcOffsetSeconds;

    static std::optional<DateTime> fromAttributeValue(std::string_view text);
    static std::optional<DateTime> parse(std::string_view text) { return fromAttributeValue(text); }
    std::string attributeValue() const;
    std::string description() const { return attributeValue(); }

    // Same instant and the same offset, or both without one.
    friend bool operator==(const DateTime&, const DateTime&) = default;
};

}  // namespace cutlane

template <>
struct std::hash<cutlane::DateTime> {
    std::size_t operator()(const cutlane::DateTime& d) const noexcept {
        const std::size_t h = std::hash<std::int64_t>{}(d.date.time_since_epoch().count());
        const std::size_t o =
            d.utcOffsetSeconds ? std::hash<std::int32_t>{}(*d.utcOffsetSeconds) : 0x5bd1e995;
        return h ^ (o + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};

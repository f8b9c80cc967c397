#include "cutlane/model/DateTime.h"

#include <charconv>
#include <ctime>

namespace cutlane {

namespace {

bool digitsAt(std::string_view s, std::size_t at, std::size_t count, int& out) {
    out = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

void appendPadded(std::string& out, long long v, int width) {
    char buffer[24];
    const bool negative = v < 0;
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, negative ? -v : v);
    if (negative) out.push_back('-');
    for (auto n = r.ptr - buffer; n < width; ++n) out.push_back('0');
    out.append(buffer, r.ptr);
}

constexpr std::int32_t kMaxOffset = 18 * 3600;

}  // namespace

std::optional<DateTime> DateTime::fromAttributeValue(std::string_view s) {
    // yyyy-MM-dd HH:mm:ss ±HHMM
    if (s.size() != 25) return std::nullopt;
    if (s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' || s[16] != ':' || s[19] != ' ') {
        return std::nullopt;
    }
    if (s[20] != '+' && s[20] != '-') return std::nullopt;
    int year, month, day, hour, minute, second, tzHour, tzMinute;
    if (!digitsAt(s, 0, 4, year) || !digitsAt(s, 5, 2, month) || !digitsAt(s, 8, 2, day) ||
        !digitsAt(s, 11, 2, hour) || !digitsAt(s, 14, 2, minute) || !digitsAt(s, 17, 2, second) ||
        !digitsAt(s, 21, 2, tzHour) || !digitsAt(s, 23, 2, tzMinute)) {
        return std::nullopt;
    }
    const std::chrono::year_month_day ymd{std::chrono::year{year},
                                          std::chrono::month{static_cast<unsigned>(month)},
                                          std::chrono::day{static_cast<unsigned>(day)}};
    if (!ymd.ok() || hour > 23 || minute > 59 || second > 59 || tzMinute > 59) return std::nullopt;
    const std::int32_t offset = (s[20] == '-' ? -1 : 1) * (tzHour * 3600 + tzMinute * 60);
    if (offset > kMaxOffset || offset < -kMaxOffset) return std::nullopt;
    const auto local = std::chrono::sys_days(ymd) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
                       std::chrono::seconds(second);
    return DateTime{std::chrono::sys_seconds(local - std::chrono::seconds(offset)), offset};
}

std::string DateTime::attributeValue() const {
    std::int64_t offset = 0;
    if (utcOffsetSeconds) {
        offset = *utcOffsetSeconds;
    } else {
        const std::time_t t = static_cast<std::time_t>(date.time_since_epoch().count());
        std::tm local{};
        if (localtime_r(&t, &local) != nullptr) offset = local.tm_gmtoff;
    }
    const auto civil = date + std::chrono::seconds(offset);
    const auto days = std::chrono::floor<std::chrono::days>(civil);
    const std::chrono::year_month_day ymd{days};
    const std::chrono::hh_mm_ss<std::chrono::seconds> tod{civil - days};
    std::string out;
    appendPadded(out, static_cast<int>(ymd.year()), 4);
    out.push_back('-');
    appendPadded(out, static_cast<unsigned>(ymd.month()), 2);
    out.push_back('-');
    appendPadded(out, static_cast<unsigned>(ymd.day()), 2);
    out.push_back(' ');
    appendPadded(out, tod.hours().count(), 2);
    out.push_back(':');
    appendPadded(out, tod.minutes().count(), 2);
    out.push_back(':');
    appendPadded(out, tod.seconds().count(), 2);
    out.push_back(' ');
    out.push_back(offset < 0 ? '-' : '+');
    const std::int64_t magnitude = offset < 0 ? -offset : offset;
    appendPadded(out, magnitude / 3600, 2);
    appendPadded(out, (magnitude % 3600) / 60, 2);
    return out;
}

}  // namespace cutlane

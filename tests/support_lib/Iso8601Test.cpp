#include <gtest/gtest.h>

#include "core/support/Iso8601.h"

namespace vistrel {
namespace {

TEST(Iso8601, FormatsWholeSecondsInUtc) {
    using namespace std::chrono;
    const auto t = sys_days{2025y / 3 / 1} + 9h + 15min + 27s + 900ms;
    EXPECT_EQ(formatISO8601(t), "2025-03-01T09:15:27Z");
}

TEST(Iso8601, ParsesOnlyTheInternetForm) {
    using namespace std::chrono;
    const auto expected = Seconds{sys_days{2025y / 3 / 1} + 9h + 15min + 27s};
    EXPECT_EQ(parseISO8601("2025-03-01T09:15:27Z"), expected);
    EXPECT_EQ(parseISO8601("2025-03-01T10:15:27+01:00"), expected);
    for (const char* bad : {"2025-03-01T09:15:27.5Z", "2025-03-01T09:15:27", "2025-03-01 09:15:27Z",
                            "2025-02-30T09:15:27Z", "2025-03-01T24:00:00Z", "x025-03-01T09:15:27Z", ""}) {
        EXPECT_FALSE(parseISO8601(bad).has_value()) << bad;
    }
}

}  // namespace
}  // namespace vistrel

#include <gtest/gtest.h>

#include "core/support/Log.h"

using namespace vistrel;

// The engine's and the exports' lines reach stderr without any setting, one line per entry and
// nothing else around them.
TEST(Log, TheDefaultSinkWritesEachEntryAsOneLineOnStandardError) {
    testing::internal::CaptureStderr();
    log::debug(log::kSubsystem, "capture", "📁 Recording to: /tmp/Recording_1");
    log::debug(log::kSubsystem, "export", "❌ Writer failed: first\nsecond");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "📁 Recording to: /tmp/Recording_1\n❌ Writer failed: first second\n");

    // A sink of its own takes the entries instead.
    std::vector<log::Entry> entries;
    log::Sink previous = log::setSink([&](const log::Entry& e) { entries.push_back(e); });
    testing::internal::CaptureStderr();
    log::debug(log::kSubsystem, "capture", "✅ Stopped");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    log::setSink(previous);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].category, "capture");
    EXPECT_EQ(entries[0].message, "✅ Stopped");
}

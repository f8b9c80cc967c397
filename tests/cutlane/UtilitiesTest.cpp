#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "cutlane/extensions/Optional.h"
#include "cutlane/extensions/Pattern.h"
#include "cutlane/math/HumanReadableTime.h"

namespace cutlane {
namespace {

TEST(Pattern, FirstMatchAnywhereUnlessAnchored) {
    const Pattern unanchored("(?<n>[0-9]+)s");
    const auto m = unanchored.matchGroups("1.5s");
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->group("n"), "5");
    EXPECT_EQ(m->match(), "5s");
    const Pattern anchored("^(?<n>[0-9]+)s$");
    EXPECT_FALSE(anchored.matchGroups("1.5s").has_value());
    EXPECT_EQ(anchored.matchGroups("15s")->group("n"), "15");
    EXPECT_EQ(anchored.description(), "^(?<n>[0-9]+)s$");
    EXPECT_FALSE(Pattern("^a.b$").matchGroups("a\nb").has_value());  // "." does not cross line breaks
    EXPECT_FALSE(Pattern("^A$").matchGroups("a").has_value());
}

TEST(Pattern, GroupsThatDidNotTakePartAreAbsent) {
    const Pattern p("^(?<whole>[0-9]+)(?:\\.(?<fraction>[0-9]+))?(\\()?(?<unit>[a-z]+)$");
    const auto m = p.matchGroups("12kb");
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->group("whole"), "12");
    EXPECT_EQ(m->group("fraction"), std::nullopt);  // absent, not ""
    EXPECT_EQ(m->group("unit"), "kb");              // an unnamed group before it does not shift names
    EXPECT_EQ(p.matchGroups("1.5(kb")->group("fraction"), "5");
    EXPECT_THROW(m->group("nope"), std::invalid_argument);
    // Parentheses inside brackets and escapes are not groups.
    const Pattern q("^[(](?<a>x)\\((?<b>y)$");
    EXPECT_EQ(q.matchGroups("(x(y")->group("b"), "y");
    EXPECT_THROW(Pattern("(unclosed"), std::logic_error);
}

TEST(Pattern, SharedAcrossThreads) {
    static const Pattern p("^(?<tzHour>[+-]?\\d{2})(?<tzMinute>\\d{2})$");
    std::vector<std::thread> threads;
    std::vector<int> ok(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) ok[t] += p.matchGroups("-0530")->group("tzMinute") == "30";
        });
    }
    for (auto& th : threads) th.join();
    for (int n : ok) EXPECT_EQ(n, 200);
}

TEST(Optional, IsSomethingLooksAtTheOuterLevelOnly) {
    EXPECT_TRUE(isSomething(5));
    EXPECT_FALSE(isSomething(std::optional<int>()));
    EXPECT_TRUE(isSomething(std::optional<int>(0)));
    EXPECT_TRUE(isSomething(std::optional<std::optional<int>>(std::optional<int>())));
}

TEST(Optional, RequireReturnsOrFailsWithItsText) {
    int hintCalls = 0;
    auto hint = [&]() -> std::optional<std::string> {
        ++hintCalls;
        return "Does not match required pattern for a date-time";
    };
    EXPECT_EQ(require(std::optional<int>(3), hint), 3);
    EXPECT_EQ(hintCalls, 0);  // never evaluated for a present value
    try {
        require(std::optional<int>(), hint);
        FAIL();
    } catch (const RequiredValueError& e) {
        const std::string text = e.what();
        EXPECT_TRUE(text.starts_with("Required value was nil in ")) << text;
        EXPECT_NE(text.find("UtilitiesTest.cpp, at line "), std::string::npos) << text;
        EXPECT_TRUE(text.ends_with(". Debugging hint: Does not match required pattern for a date-time"))
            << text;
    }
    EXPECT_EQ(hintCalls, 1);
    try {
        require(std::optional<int>(), [] { return std::optional<std::string>(); });
        FAIL();
    } catch (const RequiredValueError& e) {
        EXPECT_EQ(std::string(e.what()).find("Debugging hint"), std::string::npos);
    }
}

TEST(Optional, CompactMapKeepsPresentResultsInOrder) {
    const std::vector<std::string> texts = {"1", "x", "3"};
    auto digit = [](const std::string& s) -> std::optional<int> {
        if (s.size() == 1 && s[0] >= '0' && s[0] <= '9') return s[0] - '0';
        return std::nullopt;
    };
    EXPECT_EQ(compactMap(texts, digit), (std::vector<int>{1, 3}));
    EXPECT_TRUE(compactMap(std::vector<std::string>{}, digit).empty());
    EXPECT_TRUE(compactMap(std::vector<std::string>{"a", "b"}, digit).empty());
    auto failing = [](const std::string&) -> std::optional<int> { throw std::runtime_error("stop"); };
    EXPECT_THROW(compactMap(texts, failing), std::runtime_error);
}

TEST(HumanReadableTime, Texts) {
    const std::vector<std::pair<std::int64_t, const char*>> table = {
        {0, "0sec"},
        {1, "1sec"},
        {59, "59secs"},
        {60, "1min"},
        {61, "1min 1sec"},
        {119, "1min 59secs"},
        {120, "2mins"},
        {3600, "1hr"},
        {3725, "1hr 2mins 5secs"},
        {7199, "1hr 59mins 59secs"},
        {7260, "2hrs 1min"},
        {-5, "-5sec"},
    };
    for (const auto& [seconds, text] : table) EXPECT_EQ(humanReadableTime(seconds), text) << seconds;
    EXPECT_EQ(humanReadableTime(90.9), "1min 30secs");
    EXPECT_EQ(humanReadableTime(-0.5), "0sec");
}

}  // namespace
}  // namespace cutlane

#include "cutlane/model/FCPXMLVersion.h"

#include <gtest/gtest.h>

#include <vector>

namespace cutlane {
namespace {

using V = FCPXMLVersion;
using R = AvailabilityRange;

// Ranges are usable in constant expressions (field tables are built at compile time).
static_assert(R::from(V::v1_9).intersection(R::upTo(V::v1_9)) == R::only(V::v1_9));
static_assert(R::from(V::v1_10).intersection(R::upTo(V::v1_9)).isAbsent());
static_assert(version::fromRawValue("1.10") == V::v1_10);

TEST(FCPXMLVersion, TextRoundTripsAndRefusesEverythingElse) {
    const std::vector<std::pair<V, const char*>> table = {
        {V::v1_6, "1.6"},   {V::v1_7, "1.7"},   {V::v1_8, "1.8"},   {V::v1_9, "1.9"},   {V::v1_10, "1.10"},
        {V::v1_11, "1.11"}, {V::v1_12, "1.12"}, {V::v1_13, "1.13"}, {V::v1_14, "1.14"},
    };
    ASSERT_EQ(version::allCases().size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(version::allCases()[i], table[i].first);
        EXPECT_EQ(version::rawValue(table[i].first), table[i].second);
        EXPECT_EQ(version::fromRawValue(table[i].second), table[i].first);
    }
    for (const char* bad : {"1.5", "1.15", "1.10.0", " 1.11", "1.11 ", "1.4", "", "v1_11", "1.1"}) {
        EXPECT_EQ(version::fromRawValue(bad), std::nullopt) << bad;
    }
}

TEST(FCPXMLVersion, OrdersByDeclarationNotByText) {
    EXPECT_GT(V::v1_10, V::v1_9);
    EXPECT_LT(std::string_view("1.10"), std::string_view("1.9"));  // why text order must never be used
    EXPECT_EQ(version::minVersion, V::v1_6);
    EXPECT_EQ(version::maxVersion, V::v1_14);
    EXPECT_FALSE(version::supportsBundleFormat(V::v1_9));
    EXPECT_TRUE(version::supportsBundleFormat(V::v1_10));
    EXPECT_TRUE(version::supportsBundleFormat(V::v1_14));
}

TEST(FCPXMLVersion, SteppingAndDistance) {
    EXPECT_EQ(version::advanced(V::v1_6, 8), V::v1_14);
    EXPECT_EQ(version::advanced(V::v1_14, -8), V::v1_6);
    EXPECT_EQ(version::distance(V::v1_9, V::v1_12), 3);
    EXPECT_EQ(version::distance(V::v1_12, V::v1_7), -5);
    for (V a : version::allCases()) {
        for (V b : version::allCases()) EXPECT_EQ(version::advanced(a, version::distance(a, b)), b);
    }
    EXPECT_THROW(version::advanced(V::v1_14, 1), std::out_of_range);
    EXPECT_THROW(version::advanced(V::v1_6, -1), std::out_of_range);
}

TEST(AvailabilityRange, ConstructorsAndMembership) {
    EXPECT_EQ(R::from(V::v1_14), R::only(V::v1_14));
    EXPECT_EQ(R::upTo(V::v1_6), R::only(V::v1_6));
    EXPECT_EQ(R::from(V::v1_6), R::allVersions());
    EXPECT_EQ(R::upTo(V::v1_14), R::allVersions());
    EXPECT_TRUE(R::allVersions().contains(V::v1_6));
    EXPECT_TRUE(R::allVersions().contains(V::v1_14));
    EXPECT_FALSE(R::none().contains(V::v1_6));
    EXPECT_FALSE(R::none().contains(V::v1_14));
    EXPECT_NE(R::none(), R::allVersions());
    const R between = R::between(V::v1_8, V::v1_11);
    EXPECT_TRUE(between.contains(V::v1_10));
    EXPECT_TRUE(between.contains(V::v1_8));
    EXPECT_TRUE(between.contains(V::v1_11));
    EXPECT_FALSE(between.contains(V::v1_12));
    EXPECT_FALSE(between.contains(V::v1_7));
    EXPECT_THROW(R::between(V::v1_11, V::v1_8), std::invalid_argument);
}

TEST(AvailabilityRange, Intersection) {
    struct Case {
        R a, b, expected;
    };
    const std::vector<Case> cases = {
        {R::from(V::v1_10), R::upTo(V::v1_9), R::none()},
        {R::from(V::v1_9), R::upTo(V::v1_9), R::only(V::v1_9)},
        {R::from(V::v1_8), R::upTo(V::v1_12), R::between(V::v1_8, V::v1_12)},
        {R::between(V::v1_7, V::v1_10), R::between(V::v1_9, V::v1_14), R::between(V::v1_9, V::v1_10)},
        {R::allVersions(), R::none(), R::none()},
        {R::none(), R::allVersions(), R::none()},
        {R::none(), R::none(), R::none()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.intersection(c.b), c.expected);
        EXPECT_EQ(c.b.intersection(c.a), c.expected);
    }
}

TEST(AvailabilityRange, WalksVersionByVersion) {
    std::vector<V> walked;
    for (V v : R::between(V::v1_9, V::v1_11)) walked.push_back(v);
    EXPECT_EQ(walked, (std::vector<V>{V::v1_9, V::v1_10, V::v1_11}));
    walked.clear();
    for (V v : R::none()) walked.push_back(v);
    EXPECT_TRUE(walked.empty());
}

}  // namespace
}  // namespace cutlane

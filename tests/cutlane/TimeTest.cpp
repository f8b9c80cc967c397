#include "cutlane/model/Time.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_set>
#include <vector>

#include "cutlane/model/FrameRate.h"
#include "cutlane/model/TimeFraction.h"

namespace cutlane {
namespace {

using namespace cutlane::literals;

// Literals are parsed and reduced while compiling.
static_assert("10/20s"_time.numerator64() == 1 && "10/20s"_time.denominator64() == 2);
static_assert("-0s"_time.numerator64() == 0 && "-0s"_time.denominator64() == 1);
static_assert("+5s"_time.numerator64() == 5);
static_assert("-9223372036854775808s"_time.numerator64() == std::numeric_limits<std::int64_t>::min());

}  // namespace

// Readable failure messages.
void PrintTo(const Time& time, std::ostream* os) { *os << time.description(); }

namespace {

Time timeOf(std::string_view text) {
    auto parsed = Time::parse(text);
    if (!parsed) throw std::runtime_error("test time does not parse: " + std::string(text));
    return *parsed;
}

TEST(Time, TextReadsReducedAndWritesBack) {
    const std::vector<std::pair<const char*, const char*>> table = {
        {"1001/30000s", "1001/30000s"},
        {"5s", "5s"},
        {"10/20s", "1/2s"},
        {"48/24s", "2s"},
        {"-0s", "0s"},
        {"+5s", "5s"},
        {"0/7s", "0s"},
        {"-1/2s", "-1/2s"},
        {"007s", "7s"},
        {"00000000000000000000005/0000000000000000000010s", "1/2s"},
        {"9223372036854775807s", "9223372036854775807s"},
        {"-9223372036854775808s", "-9223372036854775808s"},
        {"-9223372036854775808/9223372036854775807s", "-9223372036854775808/9223372036854775807s"},
        {"3600/1s", "3600s"},
    };
    for (const auto& [in, out] : table) {
        const auto parsed = Time::parse(in);
        ASSERT_TRUE(parsed.has_value()) << in;
        EXPECT_EQ(parsed->description(), out) << in;
        EXPECT_EQ(Time::parse(parsed->description()), parsed) << in;  // what is written reads back
    }
}

TEST(Time, MalformedTextGivesNoValue) {
    for (const char* bad : {"1.5s",
                            " 5s",
                            "5s ",
                            "5",
                            "5S",
                            "s",
                            "/2s",
                            "1/-2s",
                            "1/+2s",
                            "abc",
                            "",
                            "1/0s",
                            "1/00s",
                            "99999999999999999999s",
                            "1/99999999999999999999s",
                            "9223372036854775808s",
                            "-9223372036854775809s",
                            "1e3s",
                            "1/2/3s",
                            "--1s",
                            "+-1s",
                            "1 /2s",
                            "1/s",
                            "5ss",
                            "\xd9\xa5s",
                            "５s",
                            "1,5s",
                            "0x10s"}) {
        EXPECT_EQ(Time::parse(bad), std::nullopt) << bad;
        EXPECT_THROW(Time::decode(bad), TimeDecodingError) << bad;
    }
    try {
        Time::decode("abc");
        FAIL();
    } catch (const TimeDecodingError& e) {
        EXPECT_STREQ(e.what(), "Invalid time format");
    }
}

TEST(Time, ConstructionNormalises) {
    EXPECT_EQ(Time(1, -2), timeOf("-1/2s"));
    EXPECT_EQ(Time(1, -2).description(), "-1/2s");
    EXPECT_EQ(Time(-4, -8), timeOf("1/2s"));
    EXPECT_EQ(Time(0, -5), Time::zero);
    EXPECT_EQ(Time(0, -5).description(), "0s");
    EXPECT_THROW(Time(1, 0), std::invalid_argument);
    // -2^63 / -1 is 2^63, which no longer fits 64 bits.
    const Time big(std::numeric_limits<std::int64_t>::min(), -1);
    EXPECT_EQ(big.description(), "9223372036854775808s");
    EXPECT_FALSE(big.fitsInt64());
}

TEST(Time, EqualityHashAndOrder) {
    EXPECT_EQ(Time(1, 2), Time(2, 4));
    EXPECT_EQ(std::hash<Time>{}(Time(1, 2)), std::hash<Time>{}(Time(2, 4)));
    EXPECT_LT(Time(1, 3), Time(1, 2));
    EXPECT_LE(Time(1, 2), Time(2, 4));
    EXPECT_GT(Time(-1, 3), Time(-1, 2));
    EXPECT_GE(Time(5, 1), Time(9, 2));
    std::unordered_set<Time> set = {Time(1, 2), Time(2, 4), Time(3, 6), Time(1, 3)};
    EXPECT_EQ(set.size(), 2u);
    // Values beyond 64 bits compare and hash consistently too.
    const Time huge = Time::seconds(std::numeric_limits<std::int64_t>::max()) + Time::second;
    const Time huge2 = Time::seconds(std::numeric_limits<std::int64_t>::max() - 1) + Time::seconds(2);
    EXPECT_EQ(huge, huge2);
    EXPECT_EQ(std::hash<Time>{}(huge), std::hash<Time>{}(huge2));
    EXPECT_GT(huge, Time::seconds(std::numeric_limits<std::int64_t>::max()));
    EXPECT_EQ(-huge, Time::seconds(std::numeric_limits<std::int64_t>::min()));  // -2^63 fits again
    EXPECT_TRUE((-huge).fitsInt64());
    EXPECT_LT(-huge - Time::second, Time::seconds(std::numeric_limits<std::int64_t>::min()));
}

TEST(Time, ArithmeticIsExact) {
    EXPECT_EQ((Time::frameAt29_97fps * 30).description(), "1001/1000s");
    EXPECT_EQ(toFraction(Time(3, 1)) / toFraction(Time(3, 2)), mpq_class(2));
    EXPECT_EQ(Time(3, 1) / Time(3, 2), mpq_class(2));
    EXPECT_EQ(Time(-1, 3).magnitude(), Time(1, 3));
    EXPECT_EQ(Time::frameAt25fps.reciprocal().description(), "25s");
    EXPECT_EQ(Time(-2, 3).reciprocal().description(), "-3/2s");
    EXPECT_THROW(Time::zero.reciprocal(), std::domain_error);
    EXPECT_THROW(Time::second / 0, std::domain_error);
    EXPECT_THROW(Time::second / Time::zero, std::domain_error);
    EXPECT_EQ((timeOf("1/6s") + timeOf("1/3s")).description(), "1/2s");
    EXPECT_EQ((timeOf("1/6s") - timeOf("1/6s")).description(), "0s");
    EXPECT_EQ((timeOf("1001/30000s") + timeOf("1/24s")).description(), "2251/30000s");
    EXPECT_EQ((Time::frameAt24fps / 2).description(), "1/48s");
    EXPECT_EQ((Time::frameAt24fps * mpq_class(3, 2)).description(), "1/16s");
    EXPECT_EQ((Time::second / mpq_class(-3, 4)).description(), "-4/3s");
    Time acc = Time::zero;
    for (int i = 0; i < 30; ++i) acc += Time::frameAt29_97fps;
    EXPECT_EQ(acc, timeOf("1001/1000s"));
    acc -= timeOf("1/1000s");
    EXPECT_EQ(acc, Time::second);
    EXPECT_DOUBLE_EQ(timeOf("1/4s").toDouble(), 0.25);
    EXPECT_FLOAT_EQ(timeOf("-3/4s").toFloat(), -0.75f);
    EXPECT_EQ(Time::hour.description(), "3600s");
    EXPECT_EQ(Time::frameAt47_95fps.description(), "1001/48000s");
    EXPECT_EQ(Time::sampleAt44_1kHz.description(), "1/44100s");
}

TEST(Time, GrowsBeyond64BitsAndShrinksBack) {
    const Time max = Time::seconds(std::numeric_limits<std::int64_t>::max());
    const Time sum = max + max;
    EXPECT_EQ(sum.description(), "18446744073709551614s");
    EXPECT_FALSE(sum.fitsInt64());
    EXPECT_EQ(sum - max, max);
    EXPECT_TRUE((sum - max).fitsInt64());
    const Time tiny = timeOf("1/9223372036854775807s") + timeOf("1/9223372036854775806s");
    EXPECT_EQ(tiny.description(), "18446744073709551613/85070591730234615838173535747377725442s");
    EXPECT_EQ(Time::parse(tiny.description()), std::nullopt);  // beyond what a document may hold
    Time copy = tiny;
    copy += Time::second;  // copies are independent
    EXPECT_NE(copy, tiny);
    EXPECT_EQ(copy - Time::second, tiny);
    Time moved = std::move(copy);
    EXPECT_EQ(moved - Time::second, tiny);
}

// The 64-bit fast paths must agree with GMP on every operation, including near the overflow edge.
TEST(Time, FastPathsAgreeWithGmp) {
    std::mt19937_64 rng(20261212);
    const std::vector<std::int64_t> edges = {
        1, 2, 3, 1000, 1001, 24000, 30000, 4294967296, 4294967311, (1LL << 62) + 1, INT64_MAX, INT64_MAX - 1};
    auto pick = [&](bool allowZero) -> std::int64_t {
        std::int64_t v;
        switch (rng() % 3) {
            case 0:
                v = edges[rng() % edges.size()];
                break;
            case 1:
                v = static_cast<std::int64_t>(rng() % 100000);
                break;
            default:
                v = static_cast<std::int64_t>(rng() >> 1);
                break;
        }
        if (!allowZero && v == 0) v = 1;
        return v;
    };
    for (int i = 0; i < 20000; ++i) {
        const std::int64_t an = (rng() & 1) ? -pick(true) : pick(true);
        const std::int64_t ad = pick(false);
        const std::int64_t bn = (rng() & 1) ? -pick(true) : pick(true);
        const std::int64_t bd = pick(false);
        const Time a(an, ad), b(bn, bd);
        const mpq_class qa = toFraction(a), qb = toFraction(b);
        mpq_class check(an, ad);
        check.canonicalize();
        ASSERT_EQ(qa, check);
        const std::int64_t k = (rng() & 1) ? -pick(false) : pick(false);
        ASSERT_EQ(toFraction(a + b), mpq_class(qa + qb)) << a.description() << " + " << b.description();
        ASSERT_EQ(toFraction(a - b), mpq_class(qa - qb)) << a.description() << " - " << b.description();
        ASSERT_EQ(toFraction(a * k), mpq_class(qa * k)) << a.description() << " * " << k;
        ASSERT_EQ(toFraction(a / k), mpq_class(qa / k)) << a.description() << " / " << k;
        ASSERT_EQ(toFraction(-a), mpq_class(-qa));
        ASSERT_EQ(a < b, qa < qb);
        ASSERT_EQ(a == b, qa == qb);
        // Results stay canonical: printing and re-reading (when in range) gives an equal value.
        const Time s = a + b;
        ASSERT_EQ(s.description(), toFraction(s).get_den() == 1 ? toFraction(s).get_num().get_str() + "s"
                                                                : toFraction(s).get_str() + "s");
    }
}

TEST(Time, SnapsToFrames) {
    struct Case {
        Time time;
        Time frame;
        Time truncated;
        Time nearest;
    };
    const Time f30 = Time::frameAt30fps;
    const std::vector<Case> cases = {
        {Time(1, 20), f30, Time(1, 30), Time(1, 15)},     // remainder exactly half a frame → away from zero
        {Time(-1, 20), f30, Time(-1, 30), Time(-1, 15)},  // negative: toward zero, or away from it
        {f30 * 2 / 5, f30, Time::zero, Time::zero},       // 0.4 frame
        {f30 * 3 / 5, f30, Time::zero, f30},              // 0.6 frame
        {f30 * 7, f30, f30 * 7, f30 * 7},                 // already on a boundary
        {Time::zero, f30, Time::zero, Time::zero},
        {Time(1, 2), Time::frameAt29_97fps, Time(14014, 30000), Time(15015, 30000)},
    };
    for (const auto& c : cases) {
        for (FrameSampling mode : allCases<FrameSampling>()) {
            const Time expected = mode == FrameSampling::nearestNeighbor ? c.nearest : c.truncated;
            EXPECT_EQ(c.time.toFrame(c.frame, mode), expected)
                << c.time.description() << " in " << c.frame.description() << " " << rawValue(mode);
        }
    }
    EXPECT_THROW(Time::second.toFrame(Time::zero, FrameSampling::floor), std::domain_error);
}

TEST(Time, QuotientAndRemainderTruncateTowardZero) {
    const auto qr = quotientAndRemainder(mpq_class(-7, 2), mpq_class(1));
    EXPECT_EQ(qr.quotient, -3);
    EXPECT_EQ(qr.remainder, mpq_class(-1, 2));
    const auto qr2 = quotientAndRemainder(mpq_class(7, 3), mpq_class(1, 2));
    EXPECT_EQ(qr2.quotient, 4);
    EXPECT_EQ(qr2.remainder, mpq_class(1, 3));
    EXPECT_EQ(timeFromFraction(mpq_class(6, 4)).description(), "3/2s");
}

}  // namespace
}  // namespace cutlane

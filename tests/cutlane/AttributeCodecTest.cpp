// Attribute value conversion: the basic types, raw-text enumerations and lists, under any locale.

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "ElementTesting.h"
#include "cutlane/model/FrameRate.h"
#include "cutlane/model/TimeMap.h"
#include "cutlane/xml/Codec.h"

using namespace cutlane;

namespace {

const XMLContext context{FCPXMLVersion::v1_11};

template <class T>
std::optional<T> read(std::string_view text) {
    return AttributeCodec<T>::read(text, context);
}

template <class T>
std::optional<std::string> write(const T& value) {
    return AttributeCodec<T>::write(value, context);
}

using test::errorOf;

TEST(AttributeCodecTest, Integers) {
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {"+7", 7},
        {"-0", 0},
        {"007", 7},
        {"-12", -12},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"7.0", std::nullopt},
        {" 7", std::nullopt},
        {"7 ", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"--1", std::nullopt},
        {"1e3", std::nullopt},
        {"٣", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(read<std::int64_t>(text), expected) << text;
    EXPECT_EQ(write<std::int64_t>(-42), "-42");
}

TEST(AttributeCodecTest, DoublesReadAndWriteWithoutTheLocale) {
    // The suite runs under a German locale; make sure this test does too when run alone.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    const std::vector<std::pair<std::string, std::optional<double>>> reads = {
        {"1", 1.0},
        {"-2.5", -2.5},
        {".5", 0.5},
        {"5.", 5.0},
        {"1e-3", 0.001},
        {"+0.25", 0.25},
        {"0,5", std::nullopt},
        {"1 ", std::nullopt},
        {" 1", std::nullopt},
        {"1s", std::nullopt},
        {"", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"-infinity", std::nullopt},
        {"1e999", std::nullopt},
        // Hexadecimal forms read as the C library reads them.
        {"0x10", 16.0},
        {"-0x1.8p1", -3.0},
        {"+0X.8", 0.5},
        {"0x", std::nullopt},
        {"0x-1", std::nullopt},
        {"-+1", std::nullopt},
    };
    for (const auto& [text, expected] : reads) EXPECT_EQ(read<double>(text), expected) << text;
    const std::vector<std::pair<double, std::string>> writes = {
        {2.0, "2"},
        {0.5, "0.5"},
        {2.25, "2.25"},
        {1e-11, "0"},
        {-1e-11, "0"},
        {1.0 / 2048, "0.0004882813"},
        {1234567.5, "1234567.5"},
        {1e20, "100000000000000000000"},
        {-0.1, "-0.1"},
        {0.00000000005, "0.0000000001"},
    };
    for (const auto& [value, text] : writes) EXPECT_EQ(write<double>(value), text) << value;
    EXPECT_EQ(write<float>(0.5f), "0.5");
    EXPECT_NE(errorOf([] { write<double>(std::numeric_limits<double>::infinity()); }), "no error");
    EXPECT_NE(errorOf([] { write<double>(std::nan("")); }), "no error");
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(AttributeCodecTest, FlagsAreOneOrZeroOnly) {
    EXPECT_EQ(read<bool>("1"), true);
    EXPECT_EQ(read<bool>("0"), false);
    EXPECT_EQ(write<bool>(true), "1");
    for (const std::string text : {"true", "yes", "", " 1", "01"}) {
        EXPECT_EQ(errorOf([&] { read<bool>(text); }),
                  "invalid value of \"" + text + "\" because it must be \"1\" or \"0\"");
    }
}

TEST(AttributeCodecTest, RawTextEnumerationsAreExact) {
    EXPECT_EQ(read<FrameRate>("29.97"), FrameRate::fps29_97);
    EXPECT_EQ(write(FrameRate::fps47_96), "47.96");
    EXPECT_EQ(errorOf([] { read<FrameRate>("29.970"); }),
              "invalid value of \"29.970\" because it is not a recognised value for Cutlane.FrameRate");
    EXPECT_EQ(errorOf([] { read<Timept::InterpolationType>("Linear"); }),
              "invalid value of \"Linear\" because it is not a recognised value for "
              "Cutlane.Timept.InterpolationType");
    EXPECT_EQ(read<TcFormat>("NDF"), TcFormat::ndf);
    // Frame sampling: unknown texts give no value; optical-flow-frc depends on the version.
    EXPECT_EQ(read<FrameSampling>("smooth"), std::nullopt);
    EXPECT_EQ(read<FrameSampling>("optical-flow-frc"), FrameSampling::opticalFlow);
    EXPECT_EQ(AttributeCodec<FrameSampling>::read("optical-flow-frc", XMLContext{FCPXMLVersion::v1_12}),
              FrameSampling::opticalFlowFrc);
    EXPECT_EQ(write(FrameSampling::opticalFlowFrc), "optical-flow");
    EXPECT_EQ(
        AttributeCodec<FrameSampling>::write(FrameSampling::opticalFlowFrc, XMLContext{FCPXMLVersion::v1_12}),
        "optical-flow-frc");
}

TEST(AttributeCodecTest, Lists) {
    using Ints = std::vector<std::int64_t>;
    EXPECT_EQ(read<Ints>("1, 2,3"), (Ints{1, 2, 3}));
    EXPECT_EQ(read<Ints>("1,,2"), (Ints{1, 2}));
    EXPECT_EQ(read<Ints>(""), Ints{});
    EXPECT_EQ(read<Ints>(","), Ints{});
    EXPECT_EQ(read<Ints>("\t1\xC2\xA0,\xE2\x80\x83"
                         "2"),
              (Ints{1, 2}));  // tab, no-break and em spaces
    EXPECT_EQ(errorOf([] { read<Ints>("1, ,2"); }), "invalid value for Cutlane.Int attribute: ");
    EXPECT_EQ(errorOf([] { read<Ints>("1,\n2"); }), "invalid value for Cutlane.Int attribute: \n2");
    EXPECT_EQ(errorOf([] { read<std::vector<FrameRate>>("24, 23.976"); }),
              "invalid value of \"23.976\" because it is not a recognised value for Cutlane.FrameRate");
    EXPECT_EQ(write(Ints{1, 2}), "1, 2");
    EXPECT_EQ(write(Ints{}), std::nullopt);
}

TEST(AttributeCodecTest, TextsAndSimpleValues) {
    EXPECT_EQ(read<std::string>(""), "");
    EXPECT_EQ(write(std::string()), "");
    EXPECT_EQ(read<Time>("10/20s"), Time(1, 2));
    EXPECT_EQ(read<Time>("1.5s"), std::nullopt);
    EXPECT_EQ(write(Time(1001, 30000)), "1001/30000s");
    EXPECT_EQ(read<ID>(" r 1 ")->value(), " r 1 ");
    EXPECT_EQ(attributeTypeName<Time>(), "Time");
    EXPECT_EQ(attributeTypeName<bool>(), "Bool");
    EXPECT_EQ(attributeTypeName<Timept::InterpolationType>(), "Timept.InterpolationType");
}

}  // namespace

namespace codectest {
enum class Frequency : std::uint8_t { hz50, hz60 };
}

template <>
struct cutlane::RawIntValueTraits<codectest::Frequency> {
    static constexpr std::string_view typeName = "AdjustHumReduction.Frequency";
    static constexpr std::array<std::pair<codectest::Frequency, std::int64_t>, 2> cases{{
        {codectest::Frequency::hz50, 50},
        {codectest::Frequency::hz60, 60},
    }};
};

namespace {

TEST(AttributeCodecTest, RawIntegerEnumerations) {
    using codectest::Frequency;
    EXPECT_EQ(read<Frequency>("60"), Frequency::hz60);
    EXPECT_EQ(read<Frequency>("+050"), Frequency::hz50);
    EXPECT_EQ(write(Frequency::hz50), "50");
    EXPECT_EQ(errorOf([] { read<Frequency>("70"); }),
              "invalid value of \"70\" because it is not a recognised value for "
              "Cutlane.AdjustHumReduction.Frequency");
    EXPECT_EQ(errorOf([] { read<Frequency>("sixty"); }),
              "invalid value of \"sixty\" because it is not a recognised value for Int");
    EXPECT_EQ(attributeTypeName<Frequency>(), "AdjustHumReduction.Frequency");
}

}  // namespace

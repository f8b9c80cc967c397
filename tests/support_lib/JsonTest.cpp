#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/support/Json.h"

namespace vistrel::json {
namespace {

TEST(JsonWriter, NumbersAreShortestAndLocaleFree) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0"}, {-0.0, "0"}, {2.0, "2"}, {-3.0, "-3"}, {1.5, "1.5"}, {0.1, "0.1"},
        {1920.0, "1920"}, {0.15625, "0.15625"}, {1e-7, "1e-07"}, {123456.789, "123456.789"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatNumber(c.value), c.text) << c.value;
}

TEST(JsonWriter, RefusesNonFiniteNumbers) {
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        Value v = Value::object();
        v["x"] = Value::array({1.0, bad});
        EXPECT_THROW(write(v), EncodingError);
    }
}

TEST(JsonWriter, PrettySortedAndEscaped) {
    Value v = Value::object();
    v["zeta"] = 1;
    v["alpha"] = Value::object({{"b", "file:///a b/c"}, {"a", true}});
    v["mid"] = Value::array();
    v["ctl"] = std::string("q\"\\\n\x01");
    EXPECT_EQ(write(v, {.prettyPrinted = true, .sortedKeys = true}),
              "{\n"
              "  \"alpha\" : {\n"
              "    \"a\" : true,\n"
              "    \"b\" : \"file:\\/\\/\\/a b\\/c\"\n"
              "  },\n"
              "  \"ctl\" : \"q\\\"\\\\\\n\\u0001\",\n"
              "  \"mid\" : [],\n"
              "  \"zeta\" : 1\n"
              "}");
    // Unsorted keeps insertion order.
    EXPECT_EQ(write(v, {.prettyPrinted = false, .sortedKeys = false}),
              R"({"zeta":1,"alpha":{"b":"file:\/\/\/a b\/c","a":true},"mid":[],"ctl":"q\"\\\n\u0001"})");
}

TEST(JsonWriter, RoundTripsThroughParser) {
    Value v = Value::object({{"p", Value::array({0.1, -2.5e-9, 1e300})}, {"s", "ü/ß"}});
    const Value back = parse(write(v));
    EXPECT_EQ(back["p"][0].get<double>(), 0.1);
    EXPECT_EQ(back["p"][1].get<double>(), -2.5e-9);
    EXPECT_EQ(back["p"][2].get<double>(), 1e300);
    EXPECT_EQ(back["s"].get<std::string>(), "ü/ß");
}

TEST(JsonReader, ErrorsNameThePath) {
    const Value v = parse(R"({"a": {"n": "x", "z": null}, "i": 1.5})");
    ObjectReader root(v, "");
    EXPECT_THROW(root.object("a").number("n"), DecodingError);
    EXPECT_THROW(root.object("a").string("missing"), DecodingError);
    EXPECT_THROW(root.object("a").string("z"), DecodingError);
    EXPECT_EQ(root.object("a").optional("z"), nullptr);
    EXPECT_EQ(root.object("a").optional("missing"), nullptr);
    EXPECT_THROW(root.integer("i"), DecodingError);
    try {
        root.object("a").number("n");
        FAIL();
    } catch (const DecodingError& e) {
        EXPECT_NE(std::string(e.what()).find("a.n"), std::string::npos) << e.what();
    }
}

TEST(JsonReader, MalformedOrTruncatedTextIsADecodingError) {
    for (const char* text : {"", "{", "{\"a\": [1, 2", "nul", "{\"a\":1,}"}) {
        EXPECT_THROW(parse(text), DecodingError) << text;
    }
}

}  // namespace
}  // namespace vistrel::json

namespace vistrel::json {
namespace {

TEST(JsonWriter, InvalidUtf8IsReplacedSoTheFileReadsBack) {
    struct Case {
        std::string input;
        std::string written;
    };
    const Case cases[] = {
        {"caf\xC3\xA9", "caf\xC3\xA9"},                      // valid two-byte sequence kept
        {"\xF0\x9F\x8E\xAC", "\xF0\x9F\x8E\xAC"},            // valid four-byte sequence kept
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},                  // impossible byte
        {"\xC3", "\xEF\xBF\xBD"},                            // truncated sequence
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},            // overlong "/"
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
    };
    for (const auto& c : cases) {
        const std::string text = write(Value(c.input), {.prettyPrinted = false});
        EXPECT_EQ(text, "\"" + c.written + "\"");
        EXPECT_EQ(parse(text).get<std::string>(), c.written);
    }
}

}  // namespace
}  // namespace vistrel::json

// The hand-written readers of the value types against the grammars they implement, written as
// patterns: random texts over each grammar's alphabet must be accepted by both or by neither.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "cutlane/extensions/Pattern.h"
#include "cutlane/model/Decibels.h"
#include "cutlane/model/Point2D.h"
#include "cutlane/model/Time.h"
#include "cutlane/model/TimeFraction.h"
#include "cutlane/model/Timecode.h"

namespace cutlane {
namespace {

// Texts of 0 to 13 characters drawn from `alphabet` (digits twice as likely), half of them ending in
// the grammar's `suffix`. Returns how many the check accepted, so each test can see both outcomes occur.
template <class Check>
int forRandomTexts(std::string_view alphabet, std::string_view suffix, Check check) {
    std::mt19937 rng(7);
    int accepted = 0;
    for (int i = 0; i < 60000; ++i) {
        const std::size_t length = rng() % 14;
        std::string text;
        for (std::size_t k = 0; k < length; ++k) {
            text.push_back(rng() % 2 ? char('0' + rng() % 10) : alphabet[rng() % alphabet.size()]);
        }
        if (rng() % 2) text += suffix;
        accepted += check(text) ? 1 : 0;
    }
    EXPECT_GT(accepted, 1000);
    EXPECT_LT(accepted, 59000);
    return accepted;
}

TEST(TextGrammar, Time) {
    const Pattern grammar("^(?<num>[+-]?[0-9]+)(?:/(?<den>[0-9]+))?s$");
    forRandomTexts("/s+-.", "s", [&](const std::string& text) {
        const auto m = grammar.matchGroups(text);
        const auto parsed = Time::parse(text);
        bool expected = m.has_value();
        if (m && m->group("den") && mpz_class(*m->group("den"), 10) == 0) expected = false;
        EXPECT_EQ(parsed.has_value(), expected) << text;
        if (parsed) {
            const std::string num = *m->group("num");
            mpq_class reference(mpz_class(num.front() == '+' ? num.substr(1) : num, 10),
                                mpz_class(m->group("den").value_or("1"), 10));
            reference.canonicalize();
            EXPECT_EQ(toFraction(*parsed), reference) << text;
        }
        return parsed.has_value();
    });
}

TEST(TextGrammar, Timecode) {
    const Pattern grammar("^(?<h>[0-9]{2}):(?<m>[0-9]{2}):(?<s>[0-9]{2})(?<sep>[:;])(?<f>[0-9]+)$");
    std::mt19937 rng(11);
    for (int i = 0; i < 60000; ++i) {
        // Mostly well-shaped texts with one character disturbed, so that both outcomes occur often.
        std::string text = "12:34:56;0789";
        text.resize(9 + rng() % 5);
        const char alphabet[] = "0123456789:;. ";
        text[rng() % text.size()] = alphabet[rng() % (sizeof alphabet - 1)];
        if (rng() % 4 == 0) text.erase(rng() % text.size(), 1);
        const auto m = grammar.matchGroups(text);
        const auto parsed = Timecode::parse(text);
        ASSERT_EQ(parsed.has_value(), m.has_value()) << text;
        if (parsed) {
            ASSERT_EQ(parsed->dropFrame, m->group("sep") == ";");
            ASSERT_EQ(parsed->hours, std::stoll(*m->group("h")));
            ASSERT_EQ(parsed->frames, std::stoll(*m->group("f")));
        }
    }
}

TEST(TextGrammar, Decibels) {
    const Pattern grammar("^(?<dbs>[-+]?[0-9]+(?:\\.[0-9]+)?(?:e[+-][0-9]+)?)dB$");
    forRandomTexts(".e+-dB", "dB", [&](const std::string& text) {
        const bool matches = grammar.matchGroups(text).has_value();
        const bool parsed = Decibels::parse(text).has_value();
        // A matching text may still name a number beyond the double range ("1e+999dB").
        if (matches && !parsed) {
            EXPECT_NE(text.find('e'), std::string::npos) << text;
        } else {
            EXPECT_EQ(parsed, matches) << text;
        }
        return parsed;
    });
}

TEST(TextGrammar, Point2D) {
    const Pattern grammar("^(?<x>[-+]?[0-9]+(?:\\.[0-9]+)?) (?<y>[-+]?[0-9]+(?:\\.[0-9]+)?)$");
    forRandomTexts(".-+", "", [&](const std::string& text) {
        // One blank, somewhere inside, in most texts.
        const std::string withBlank =
            text.size() > 2 ? text.substr(0, text.size() / 2) + " " + text.substr(text.size() / 2) : text;
        const bool parsed = Point2D::parse(withBlank).has_value();
        EXPECT_EQ(parsed, grammar.matchGroups(withBlank).has_value()) << withBlank;
        return parsed;
    });
}

}  // namespace
}  // namespace cutlane

// Content-model matching: ordered, non-greedy, backtracking, with exact errors and their precedence.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "cutlane/FCPXMLError.h"
#include "cutlane/xml/ContentModel.h"

using namespace cutlane::xml;

namespace {

using Items = std::vector<std::string>;

auto is(std::string name) {
    return [name](const std::string& item) { return item == name; };
}

// Runs a model and gives the error text, or "ok".
std::string run(const Items& items, const std::function<void(Expect<std::string>&)>& build) {
    try {
        process<std::string>(std::span<const std::string>(items), build);
    } catch (const ExpectationError& e) {
        return e.what();
    }
    return "ok";
}

struct Case {
    std::string name;
    Items items;
    std::function<void(Expect<std::string>&)> model;
    std::string expected;
};

TEST(ContentModelTest, MatchesAndFailsAsSpecified) {
    const std::vector<Case> cases = {
        {"no items, optional A then one B",
         {},
         [](auto& e) {
             e.optional("A", is("A"));
             e.exactly(1, "B", is("B"));
         },
         "expected at least 1 of B but matched 0"},
        {"no items, only optional",
         {},
         [](auto& e) {
             e.optional("A", is("A"));
             e.unlimited("B", is("B"));
         },
         "ok"},
        {"A then missing B",
         {"A"},
         [](auto& e) {
             e.exactly(1, "A", is("A"));
             e.exactly(1, "B", is("B"));
         },
         "expected at least 1 of B but matched 0"},
        {"A then a skipped comment, B missing",
         {"A", "#c"},
         [](auto& e) {
             e.exactly(1, "A", is("A"), is("#c"));
             e.exactly(1, "B", is("B"), is("#c"));
         },
         "expected at least 1 of B but matched 0"},
        {"A A against one A",
         {"A", "A"},
         [](auto& e) { e.exactly(1, "A", is("A")); },
         "unexpected item at index #1: A"},
        {"A X against unlimited A, optional B",
         {"A", "X"},
         [](auto& e) {
             e.unlimited("A", is("A"));
             e.optional("B", is("B"));
         },
         "unexpected item at index #1: X"},
        {"X against optional A",
         {"X"},
         [](auto& e) { e.optional("A", is("A")); },
         "unexpected item at index #0: X"},
        {"B against optional A, one B",
         {"B"},
         [](auto& e) {
             e.optional("A", is("A"));
             e.exactly(1, "B", is("B"));
         },
         "ok"},
        {"items but no expectations", {"A"}, [](auto&) {}, "unexpected item at index #0: A"},
        {"between 2 and 3 with one",
         {"A"},
         [](auto& e) { e.between(2, 3, "A", is("A")); },
         "expected at least 2 of A but matched 1"},
        {"later trial's failure wins over the own refusal",
         {"A", "B", "X"},
         [](auto& e) {
             e.unlimited("A", is("A"));
             e.exactly(1, "B", is("B"));
         },
         "unexpected item at index #2: X"},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.items, c.model), c.expected) << c.name;
}

TEST(ContentModelTest, ActionErrorsBecomeUnexpectedFailure) {
    const Items items = {"A"};
    EXPECT_EQ(run(items,
                  [](auto& e) {
                      e.exactly(1, "A", is("A"), {}, [](const std::string&) {
                          throw cutlane::FCPXMLError::missingAttribute("x");
                      });
                  }),
              "unexpected failure: missing attribute named \"x\"");
    // An ExpectationError thrown by an action passes unchanged.
    EXPECT_EQ(run(items,
                  [](auto& e) {
                      e.exactly(1, "A", is("A"), {}, [](const std::string&) {
                          throw ExpectationError::unexpectedFailure("inner");
                      });
                  }),
              "unexpected failure: inner");
}

TEST(ContentModelTest, OnlyTheWinningPathsActionsRemain) {
    // A second expectation tried first on every item takes back what it took in abandoned trials.
    std::vector<std::string> first;
    std::vector<std::string> second;
    Expect<std::string> e;
    e.between(
        0, noMaximum, "A", is("A"), {}, [&](const std::string& s) { first.push_back(s); },
        [&] { first.pop_back(); });
    e.between(
        1, 1, "A", is("A"), {}, [&](const std::string& s) { second.push_back(s); },
        [&] { second.pop_back(); });
    const Items items = {"A", "A", "A"};
    e.process(items);
    EXPECT_EQ(first.size(), 2u);
    EXPECT_EQ(second.size(), 1u);
    // Without undo (the plain form), abandoned actions stay: the action of the item over the maximum ran.
    int runs = 0;
    Expect<std::string> plain;
    plain.exactly(1, "A", is("A"), {}, [&](const std::string&) { ++runs; });
    EXPECT_THROW(plain.process(Items{"A", "A"}), ExpectationError);
    EXPECT_EQ(runs, 2);
}

TEST(ContentModelTest, CheckReportsTheItemItself) {
    auto checkText = [](const Items& items, auto build) {
        try {
            check<std::string>(std::span<const std::string>(items), build);
        } catch (const ExpectationError& e) {
            return std::string(e.what());
        }
        return std::string("ok");
    };
    EXPECT_EQ(checkText({}, [](Check<std::string>& c) { c.atLeast(1, "tracking-shape"); }),
              "expected at least 1 of tracking-shape but matched 0");
    EXPECT_EQ(checkText({"A", "B", "X"},
                        [](Check<std::string>& c) {
                            c.unlimited("A", is("A"));
                            c.exactly(1, "B", is("B"));
                        }),
              "unexpected item at index #1: B");
}

// The plain depth-first search, with nothing remembered between trials: what the matcher must answer.
struct Spec {
    std::int64_t minimum;
    std::int64_t maximum;
    char letter;
    bool skipsComments;  // items "c" are passed over
    bool actionThrows;
};

std::string searchText(const std::string& items, const std::vector<Spec>& model, std::size_t p, std::size_t k,
                       bool keepTrialFailure) {
    const auto itemAt = [&](std::size_t j) {
        return "unexpected item at index #" + std::to_string(j) + ": " + std::string(1, items[j]);
    };
    const auto atLeast = [](const Spec& e, std::int64_t count) {
        return "expected at least " + std::to_string(e.minimum) + " of " + std::string(1, e.letter) +
               " but matched " + std::to_string(count);
    };
    const auto soft = [](const std::string& text) { return text.starts_with("unexpected item"); };
    if (p == items.size()) {
        for (std::size_t kk = k; kk < model.size(); ++kk) {
            if (model[kk].minimum > 0) return atLeast(model[kk], 0);
        }
        return "ok";
    }
    if (k == model.size()) return itemAt(p);
    const Spec& e = model[k];
    std::int64_t count = 0;
    for (std::size_t j = p; j < items.size(); ++j) {
        std::optional<std::string> pending;
        if (count >= e.minimum) {
            const std::string trial = searchText(items, model, j, k + 1, keepTrialFailure);
            if (trial == "ok" || !soft(trial)) return trial;
            if (keepTrialFailure) pending = trial;
        }
        if (items[j] == e.letter) {
            if (keepTrialFailure && e.actionThrows) return "unexpected failure: boom";
            if (++count > e.maximum) return itemAt(j);
            continue;
        }
        if (keepTrialFailure && e.skipsComments && items[j] == 'c') continue;
        return pending ? *pending : itemAt(j);
    }
    if (count < e.minimum) return atLeast(e, count);
    return searchText(items, model, items.size(), k + 1, keepTrialFailure);
}

TEST(ContentModelTest, AgreesWithThePlainSearchOnRandomModels) {
    // The matcher remembers failed trials and takes back abandoned actions; neither may change which
    // error wins. Random short models over the letters a, b, c (c doubling as a comment) and d.
    std::mt19937 random(7);
    for (int round = 0; round < 20000; ++round) {
        std::string items;
        for (unsigned n = random() % 10; n > 0; --n) items.push_back("abcd"[random() % 4]);
        std::vector<Spec> model;
        for (unsigned m = random() % 6; m > 0; --m) {
            const std::int64_t minimum = random() % 3;
            const std::int64_t maximum =
                random() % 4 == 0 ? std::numeric_limits<std::int64_t>::max() : minimum + random() % 3;
            model.push_back({minimum, maximum, "abcd"[random() % 4], random() % 2 == 0, random() % 6 == 0});
        }
        Items list;
        for (char c : items) list.emplace_back(1, c);
        const auto letter = [](char l) { return [l](const std::string& item) { return item[0] == l; }; };
        Expect<std::string> expect;
        Check<std::string> check;
        for (const Spec& s : model) {
            const bool throws = s.actionThrows;
            expect.between(s.minimum, s.maximum, std::string(1, s.letter), letter(s.letter),
                           s.skipsComments ? Expect<std::string>::Test(is("c")) : Expect<std::string>::Test{},
                           [throws](const std::string&) {
                               if (throws) throw std::runtime_error("boom");
                           });
            check.between(s.minimum, s.maximum, std::string(1, s.letter), letter(s.letter));
        }
        const auto outcome = [&](auto&& run) {
            try {
                run();
            } catch (const ExpectationError& error) {
                return std::string(error.what());
            }
            return std::string("ok");
        };
        EXPECT_EQ(outcome([&] { expect.process(list); }), searchText(items, model, 0, 0, true)) << items;
        EXPECT_EQ(outcome([&] { check.check(list); }), searchText(items, model, 0, 0, false)) << items;
    }
}

TEST(ContentModelTest, HostileSequencesStayFast) {
    // Many optional expectations that all pass over comments, then a stray item: without remembering
    // failed trials this explores every way of spreading the comments over the expectations.
    Items items(5000, "#c");
    items.push_back("X");
    Expect<std::string> e;
    for (int i = 0; i < 40; ++i) e.optional("E" + std::to_string(i), is("E" + std::to_string(i)), is("#c"));
    const auto start = std::chrono::steady_clock::now();
    try {
        e.process(items);
        FAIL() << "matched";
    } catch (const ExpectationError& error) {
        EXPECT_EQ(error.kind(), ExpectationError::Kind::unexpectedItem);
    }
    // Generous bound: polynomial work finishes in milliseconds; the exponential search never would.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

}  // namespace

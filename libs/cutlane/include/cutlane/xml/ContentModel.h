#pragma once

// Content-model matching: an ordered list of expectations, each accepting a run of consecutive items
// (from a minimum to a maximum) that pass its test, checked against a sequence of items.
//
// The match is non-greedy with backtracking: once an expectation has its minimum, every following
// position is first offered to the expectations after it, and the expectation takes the item itself
// only when that trial fails with `unexpectedItem`. A trial failure of another kind ends the whole
// match. For an item that the current expectation neither accepts nor skips, the failure of the
// trial made at that same position is reported in preference to its own refusal (`Expect`; `Check`
// reports the item itself).
//
// Actions run when an item is accepted, also inside trials. An expectation may carry an `undo` that
// takes back its action: the matcher calls it for every action of a trial that is abandoned, newest
// first, so that only the actions of the winning path remain (the element reader relies on this).
//
// Work stays polynomial on hostile input: the failure of a trial at a given position is remembered,
// and a run of skipped items is not re-explored by every enclosing trial.

#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "cutlane/xml/XmlNode.h"

namespace cutlane::xml {

class ExpectationError : public std::exception {
public:
    enum class Kind : std::uint8_t { expectedAtLeast, unexpectedItem, unexpectedFailure };

    // "expected at least <minimum> of <something> but matched <count>"
    static ExpectationError expectedAtLeast(std::int64_t minimum, std::string something, std::int64_t count);
    // "unexpected item at index #<index>: <item text>"
    static ExpectationError unexpectedItem(std::string itemText, std::int64_t index);
    // "unexpected failure: <message>"
    static ExpectationError unexpectedFailure(std::string message);

    Kind kind() const noexcept { return kind_; }
    const char* what() const noexcept override { return text_.c_str(); }
    const std::string& description() const noexcept { return text_; }

    std::int64_t minimum() const noexcept { return minimum_; }
    const std::string& something() const noexcept { return something_; }
    std::int64_t count() const noexcept { return count_; }
    const std::string& itemText() const noexcept { return itemText_; }
    std::int64_t index() const noexcept { return index_; }
    const std::string& message() const noexcept { return message_; }

private:
    ExpectationError() = default;
    Kind kind_ = Kind::unexpectedFailure;
    std::string text_;
    std::int64_t minimum_ = 0;
    std::string something_;
    std::int64_t count_ = 0;
    std::string itemText_;
    std::int64_t index_ = 0;
    std::string message_;
};

// A second error vocabulary for array checks; the matcher itself never raises it.
class CheckError : public std::exception {
public:
    enum class Kind : std::uint8_t { expectedAtLeast, unexpectedItem, unmetExpectation };

    static CheckError expectedAtLeast(std::int64_t minimum, const std::string& something, std::int64_t count);
    static CheckError unexpectedItem(const std::string& itemText, std::int64_t index);
    static CheckError unmetExpectation(std::int64_t number, std::int64_t item,
                                       const std::string& description);

    Kind kind() const noexcept { return kind_; }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    CheckError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

inline constexpr std::int64_t noMaximum = std::numeric_limits<std::int64_t>::max();

namespace detail {

// What the matching core asks of a content model (implemented by Expect, Check and the element reader).
class MatchModel {
public:
    virtual ~MatchModel() = default;
    virtual std::size_t expectationCount() const = 0;
    virtual std::size_t itemCount() const = 0;
    virtual std::int64_t minimum(std::size_t k) const = 0;
    virtual std::int64_t maximum(std::size_t k) const = 0;
    virtual std::string something(std::size_t k) const = 0;
    virtual bool matches(std::size_t k, std::size_t item) const = 0;
    virtual bool skips(std::size_t k, std::size_t item) const = 0;
    // Runs the action; may throw (an ExpectationError ends the match unchanged, any other error as
    // `unexpectedFailure` with its text).
    virtual void take(std::size_t k, std::size_t item) = 0;
    // Takes back the newest action of expectation k.
    virtual void undo(std::size_t k) = 0;
    // The item's text in `unexpectedItem` messages.
    virtual std::string describeItem(std::size_t item) const = 0;
};

// Runs the match; throws ExpectationError on failure. `keepTrialFailure` is true for Expect, false
// for Check (see the header comment).
void runMatch(MatchModel& model, bool keepTrialFailure);

std::string describeValue(const std::string& s);
std::string describeValue(std::int64_t v);
std::string describeValue(const Node& node);  // its XML text
template <class T>
std::string describeValue(const T&) {
    return "item";
}

}  // namespace detail

// The reading form: expectations with a skip test and an action.
template <class T>
class Expect {
public:
    using Test = std::function<bool(const T&)>;
    using Action = std::function<void(const T&)>;
    using Printer = std::function<std::string(const T&)>;

    explicit Expect(Printer printer = {}) : printer_(std::move(printer)) {}

    void between(std::int64_t minimum, std::int64_t maximum, std::string itemsOf, Test matching,
                 Test skipping = {}, Action then = {}, std::function<void()> undo = {}) {
        expectations_.push_back({minimum, maximum, std::move(itemsOf), std::move(matching),
                                 std::move(skipping), std::move(then), std::move(undo)});
    }
    void atLeast(std::int64_t n, std::string itemOf, Test matching, Test skipping = {}, Action then = {}) {
        between(n, noMaximum, std::move(itemOf), std::move(matching), std::move(skipping), std::move(then));
    }
    void atMost(std::int64_t n, std::string itemOf, Test matching, Test skipping = {}, Action then = {}) {
        between(0, n, std::move(itemOf), std::move(matching), std::move(skipping), std::move(then));
    }
    void exactly(std::int64_t n, std::string itemOf, Test matching, Test skipping = {}, Action then = {}) {
        between(n, n, std::move(itemOf), std::move(matching), std::move(skipping), std::move(then));
    }
    void unlimited(std::string itemsOf, Test matching, Test skipping = {}, Action then = {}) {
        between(0, noMaximum, std::move(itemsOf), std::move(matching), std::move(skipping), std::move(then));
    }
    void optional(std::string itemOf, Test matching, Test skipping = {}, Action then = {}) {
        between(0, 1, std::move(itemOf), std::move(matching), std::move(skipping), std::move(then));
    }

    // Matches the whole sequence; throws ExpectationError.
    void process(std::span<const T> items) {
        Model model(*this, items);
        detail::runMatch(model, true);
    }

private:
    struct Expectation {
        std::int64_t minOccurrences;
        std::int64_t maxOccurrences;
        std::string something;
        Test matches;
        Test skips;
        Action then;
        std::function<void()> undo;
    };

    class Model final : public detail::MatchModel {
    public:
        Model(Expect& e, std::span<const T> items) : e_(e), items_(items) {}
        std::size_t expectationCount() const override { return e_.expectations_.size(); }
        std::size_t itemCount() const override { return items_.size(); }
        std::int64_t minimum(std::size_t k) const override { return e_.expectations_[k].minOccurrences; }
        std::int64_t maximum(std::size_t k) const override { return e_.expectations_[k].maxOccurrences; }
        std::string something(std::size_t k) const override { return e_.expectations_[k].something; }
        bool matches(std::size_t k, std::size_t i) const override {
            const auto& t = e_.expectations_[k].matches;
            return !t || t(items_[i]);
        }
        bool skips(std::size_t k, std::size_t i) const override {
            const auto& t = e_.expectations_[k].skips;
            return t && t(items_[i]);
        }
        void take(std::size_t k, std::size_t i) override {
            const auto& a = e_.expectations_[k].then;
            if (a) a(items_[i]);
        }
        void undo(std::size_t k) override {
            const auto& u = e_.expectations_[k].undo;
            if (u) u();
        }
        std::string describeItem(std::size_t i) const override {
            if (e_.printer_) return e_.printer_(items_[i]);
            return detail::describeValue(items_[i]);
        }

    private:
        Expect& e_;
        std::span<const T> items_;
    };

    std::vector<Expectation> expectations_;
    Printer printer_;
};

// The validating form: tests only.
template <class T>
class Check {
public:
    using Test = std::function<bool(const T&)>;
    using Printer = std::function<std::string(const T&)>;

    explicit Check(Printer printer = {}) : printer_(std::move(printer)) {}

    void between(std::int64_t minimum, std::int64_t maximum, std::string itemsOf, Test matching) {
        expectations_.push_back({minimum, maximum, std::move(itemsOf), std::move(matching)});
    }
    // Without a test every item passes.
    void atLeast(std::int64_t n, std::string itemOf, Test matching = {}) {
        between(n, noMaximum, std::move(itemOf), std::move(matching));
    }
    void atMost(std::int64_t n, std::string itemOf, Test matching) {
        between(0, n, std::move(itemOf), std::move(matching));
    }
    void exactly(std::int64_t n, std::string itemOf, Test matching) {
        between(n, n, std::move(itemOf), std::move(matching));
    }
    void unlimited(std::string itemsOf, Test matching) {
        between(0, noMaximum, std::move(itemsOf), std::move(matching));
    }
    void optional(std::string itemOf, Test matching) {
        between(0, 1, std::move(itemOf), std::move(matching));
    }

    void check(std::span<const T> items) {
        Model model(*this, items);
        detail::runMatch(model, false);
    }

private:
    struct Expectation {
        std::int64_t minOccurrences;
        std::int64_t maxOccurrences;
        std::string something;
        Test matches;
    };

    class Model final : public detail::MatchModel {
    public:
        Model(Check& c, std::span<const T> items) : c_(c), items_(items) {}
        std::size_t expectationCount() const override { return c_.expectations_.size(); }
        std::size_t itemCount() const override { return items_.size(); }
        std::int64_t minimum(std::size_t k) const override { return c_.expectations_[k].minOccurrences; }
        std::int64_t maximum(std::size_t k) const override { return c_.expectations_[k].maxOccurrences; }
        std::string something(std::size_t k) const override { return c_.expectations_[k].something; }
        bool matches(std::size_t k, std::size_t i) const override {
            const auto& t = c_.expectations_[k].matches;
            return !t || t(items_[i]);
        }
        bool skips(std::size_t, std::size_t) const override { return false; }
        void take(std::size_t, std::size_t) override {}
        void undo(std::size_t) override {}
        std::string describeItem(std::size_t i) const override {
            if (c_.printer_) return c_.printer_(items_[i]);
            return detail::describeValue(items_[i]);
        }

    private:
        Check& c_;
        std::span<const T> items_;
    };

    std::vector<Expectation> expectations_;
    Printer printer_;
};

// Fresh content model, filled by `with`, then run over `items`. An error of `with` propagates and no
// matching runs.
template <class T, class Builder>
void process(std::span<const T> items, Builder&& with) {
    Expect<T> expect;
    with(expect);
    expect.process(items);
}

template <class T, class Builder>
void check(std::span<const T> items, Builder&& with) {
    Check<T> c;
    with(c);
    c.check(items);
}

}  // namespace cutlane::xml

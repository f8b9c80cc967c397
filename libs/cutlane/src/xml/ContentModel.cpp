#include "cutlane/xml/ContentModel.h"

#include <optional>
#include <unordered_map>

namespace cutlane::xml {

ExpectationError ExpectationError::expectedAtLeast(std::int64_t minimum, std::string something,
                                                   std::int64_t count) {
    ExpectationError e;
    e.kind_ = Kind::expectedAtLeast;
    e.text_ = "expected at least " + std::to_string(minimum) + " of " + something + " but matched " +
              std::to_string(count);
    e.minimum_ = minimum;
    e.something_ = std::move(something);
    e.count_ = count;
    return e;
}

ExpectationError ExpectationError::unexpectedItem(std::string itemText, std::int64_t index) {
    ExpectationError e;
    e.kind_ = Kind::unexpectedItem;
    e.text_ = "unexpected item at index #" + std::to_string(index) + ": " + itemText;
    e.itemText_ = std::move(itemText);
    e.index_ = index;
    return e;
}

ExpectationError ExpectationError::unexpectedFailure(std::string message) {
    ExpectationError e;
    e.kind_ = Kind::unexpectedFailure;
    e.text_ = "unexpected failure: " + message;
    e.message_ = std::move(message);
    return e;
}

CheckError CheckError::expectedAtLeast(std::int64_t minimum, const std::string& something,
                                       std::int64_t count) {
    return CheckError(Kind::expectedAtLeast, "expected at least " + std::to_string(minimum) + " of " +
                                                 something + " but matched " + std::to_string(count));
}

CheckError CheckError::unexpectedItem(const std::string& itemText, std::int64_t index) {
    return CheckError(Kind::unexpectedItem,
                      "unexpected item at index #" + std::to_string(index) + ": " + itemText);
}

CheckError CheckError::unmetExpectation(std::int64_t number, std::int64_t item,
                                        const std::string& description) {
    return CheckError(Kind::unmetExpectation, "unmet expectation #" + std::to_string(number) + " for item #" +
                                                  std::to_string(item) + ": " + description);
}

namespace detail {

std::string describeValue(const std::string& s) { return s; }
std::string describeValue(std::int64_t v) { return std::to_string(v); }
std::string describeValue(const Node& node) { return node.xmlString(); }

namespace {

struct Outcome {
    enum class Kind : std::uint8_t { success, expectedAtLeast, unexpectedItem, thrown };
    Kind kind = Kind::success;
    std::size_t expectation = 0;  // expectedAtLeast: which expectation
    std::int64_t count = 0;       // expectedAtLeast: how many it took
    std::size_t index = 0;        // unexpectedItem: the item
    std::exception_ptr error;     // thrown: the action's error, already as an ExpectationError

    static Outcome success() { return {}; }
    static Outcome atLeast(std::size_t k, std::int64_t count) {
        Outcome o;
        o.kind = Kind::expectedAtLeast;
        o.expectation = k;
        o.count = count;
        return o;
    }
    static Outcome item(std::size_t index) {
        Outcome o;
        o.kind = Kind::unexpectedItem;
        o.index = index;
        return o;
    }
    bool isSoftFailure() const { return kind == Kind::unexpectedItem; }
};

class Matcher {
public:
    Matcher(MatchModel& model, bool keepTrialFailure)
        : model_(model),
          keepTrialFailure_(keepTrialFailure),
          k_(model.expectationCount()),
          n_(model.itemCount()) {}

    Outcome match(std::size_t p, std::size_t k) {
        if (k == k_) return p == n_ ? Outcome::success() : Outcome::item(p);
        if (p == n_) return matchNoItems(k);
        if (k > 0) {
            if (auto remembered = recall(p, k)) return Outcome::item(*remembered);
        }
        const std::int64_t minimum = model_.minimum(k);
        const std::int64_t maximum = model_.maximum(k);
        std::int64_t count = 0;
        // Positions p … zeroEnd were reached with nothing taken yet: from each of them this loop
        // behaves exactly as a fresh match from that position, so they share its outcome.
        std::size_t zeroEnd = p;
        auto fail = [&](Outcome o) {
            if (k > 0 && o.isSoftFailure()) remember(p, zeroEnd, k, o.index);
            return o;
        };
        for (std::size_t j = p; j < n_; ++j) {
            if (count == 0 && j > p) {
                zeroEnd = j;
                if (k > 0) {
                    if (auto remembered = recall(j, k)) return fail(Outcome::item(*remembered));
                }
            }
            std::optional<Outcome> pending;
            if (count >= minimum) {
                const std::size_t mark = log_.size();
                Outcome trial = match(j, k + 1);
                if (trial.kind == Outcome::Kind::success) return trial;
                if (!trial.isSoftFailure()) return trial;
                rollback(mark);
                if (keepTrialFailure_) pending = trial;
            }
            if (model_.matches(k, j)) {
                if (auto thrown = take(k, j)) return *thrown;
                ++count;
                if (count > maximum) return fail(Outcome::item(j));
                continue;
            }
            if (model_.skips(k, j)) continue;
            return fail(pending ? *pending : Outcome::item(j));
        }
        if (count < minimum) return Outcome::atLeast(k, count);
        return matchNoItems(k + 1);
    }

    [[noreturn]] void raise(const Outcome& o) {
        switch (o.kind) {
            case Outcome::Kind::expectedAtLeast:
                throw ExpectationError::expectedAtLeast(model_.minimum(o.expectation),
                                                        model_.something(o.expectation), o.count);
            case Outcome::Kind::unexpectedItem:
                throw ExpectationError::unexpectedItem(model_.describeItem(o.index),
                                                       static_cast<std::int64_t>(o.index));
            case Outcome::Kind::thrown:
                std::rethrow_exception(o.error);
            case Outcome::Kind::success:
                break;
        }
        throw ExpectationError::unexpectedFailure("internal matcher state");
    }

private:
    Outcome matchNoItems(std::size_t k) {
        for (std::size_t kk = k; kk < k_; ++kk) {
            if (model_.minimum(kk) > 0) return Outcome::atLeast(kk, 0);
        }
        return Outcome::success();
    }

    std::optional<Outcome> take(std::size_t k, std::size_t j) {
        log_.push_back(k);
        try {
            model_.take(k, j);
        } catch (const ExpectationError&) {
            Outcome o;
            o.kind = Outcome::Kind::thrown;
            o.error = std::current_exception();
            return o;
        } catch (const std::exception& e) {
            Outcome o;
            o.kind = Outcome::Kind::thrown;
            o.error = std::make_exception_ptr(ExpectationError::unexpectedFailure(e.what()));
            return o;
        }
        return std::nullopt;
    }

    void rollback(std::size_t mark) {
        while (log_.size() > mark) {
            const std::size_t k = log_.back();
            log_.pop_back();
            model_.undo(k);
        }
    }

    // Remembered failures of trials: (position, expectation) -> failing item.
    std::optional<std::size_t> recall(std::size_t p, std::size_t k) const {
        if (!dense_.empty()) {
            const std::uint32_t v = dense_[p * k_ + k];
            if (v) return static_cast<std::size_t>(v - 1);
            return std::nullopt;
        }
        if (!sparse_.empty()) {
            auto it = sparse_.find(static_cast<std::uint64_t>(p) * (k_ + 1) + k);
            if (it != sparse_.end()) return it->second;
        }
        return std::nullopt;
    }

    void remember(std::size_t from, std::size_t to, std::size_t k, std::size_t index) {
        const std::size_t cells = (n_ + 1) * k_;
        const bool denseFits = cells <= (std::size_t{1} << 22) && index < 0xFFFFFFFFu;
        if (denseFits && dense_.empty()) dense_.assign(cells, 0);
        for (std::size_t p = from; p <= to; ++p) {
            if (denseFits) {
                dense_[p * k_ + k] = static_cast<std::uint32_t>(index + 1);
            } else {
                sparse_[static_cast<std::uint64_t>(p) * (k_ + 1) + k] = index;
            }
        }
    }

    MatchModel& model_;
    bool keepTrialFailure_;
    std::size_t k_;
    std::size_t n_;
    std::vector<std::size_t> log_;
    std::vector<std::uint32_t> dense_;
    std::unordered_map<std::uint64_t, std::size_t> sparse_;
};

}  // namespace

void runMatch(MatchModel& model, bool keepTrialFailure) {
    Matcher matcher(model, keepTrialFailure);
    const Outcome outcome = matcher.match(0, 0);
    if (outcome.kind != Outcome::Kind::success) matcher.raise(outcome);
}

}  // namespace detail

}  // namespace cutlane::xml

#pragma once

// The allowed number of child elements of one kind (a `Children` field's `expect`).

#include <cstdint>
#include <limits>
#include <string>

namespace cutlane {

class ChildQuantity {
public:
    enum class Kind : std::uint8_t { between, atLeast, atMost, exactly, unlimited };

    // No upper bound.
    static constexpr std::int64_t noMaximum = std::numeric_limits<std::int64_t>::max();

    static constexpr ChildQuantity between(std::int64_t a, std::int64_t b) { return {Kind::between, a, b}; }
    static constexpr ChildQuantity atLeast(std::int64_t n) { return {Kind::atLeast, n, noMaximum}; }
    static constexpr ChildQuantity atMost(std::int64_t n) { return {Kind::atMost, 0, n}; }
    static constexpr ChildQuantity exactly(std::int64_t n) { return {Kind::exactly, n, n}; }
    static constexpr ChildQuantity unlimited() { return {Kind::unlimited, 0, noMaximum}; }

    constexpr Kind kind() const { return kind_; }
    constexpr std::int64_t minimum() const { return min_; }
    constexpr std::int64_t maximum() const { return max_; }  // noMaximum when unbounded
    constexpr bool allows(std::int64_t count) const { return count >= min_ && count <= max_; }

    // "between 1 and 3", "at least 1", "at most 2", "exactly 1", "unlimited".
    std::string description() const;

    friend constexpr bool operator==(const ChildQuantity&, const ChildQuantity&) = default;

private:
    constexpr ChildQuantity(Kind k, std::int64_t lo, std::int64_t hi) : kind_(k), min_(lo), max_(hi) {}

    Kind kind_;
    std::int64_t min_;
    std::int64_t max_;
};

}  // namespace cutlane

#pragma once

// FCPXML format versions 1.6 … 1.14 and availability ranges.
//
// `FCPXMLVersion` is ordered by declaration only: v1_10 comes after v1_9 (never compare the texts).
// The built-in comparison operators of the scoped enumeration give exactly that order.
//
// `AvailabilityRange` says in which versions a thing (attribute, child, value) exists. It is an
// *optional* closed interval: the absent range means "exists in no version"; it contains nothing and
// intersects to absent. Every operation is constexpr, so field tables can be built at compile time:
//
//     constexpr auto r = AvailabilityRange::from(FCPXMLVersion::v1_9)
//                            .intersection(AvailabilityRange::upTo(FCPXMLVersion::v1_11));
//     static_assert(r.contains(FCPXMLVersion::v1_10));

#include <array>
#include <compare>
#include <concepts>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "cutlane/model/RawValue.h"

namespace cutlane {

enum class FCPXMLVersion : std::uint8_t { v1_6, v1_7, v1_8, v1_9, v1_10, v1_11, v1_12, v1_13, v1_14 };

template <>
struct RawValueTraits<FCPXMLVersion> {
    static constexpr std::string_view typeName = "FCPXMLVersion";
    static constexpr std::array<RawValueCase<FCPXMLVersion>, 9> cases{{
        {FCPXMLVersion::v1_6, "1.6", "v1_6"},
        {FCPXMLVersion::v1_7, "1.7", "v1_7"},
        {FCPXMLVersion::v1_8, "1.8", "v1_8"},
        {FCPXMLVersion::v1_9, "1.9", "v1_9"},
        {FCPXMLVersion::v1_10, "1.10", "v1_10"},
        {FCPXMLVersion::v1_11, "1.11", "v1_11"},
        {FCPXMLVersion::v1_12, "1.12", "v1_12"},
        {FCPXMLVersion::v1_13, "1.13", "v1_13"},
        {FCPXMLVersion::v1_14, "1.14", "v1_14"},
    }};
};

namespace version {

inline constexpr FCPXMLVersion minVersion = FCPXMLVersion::v1_6;
inline constexpr FCPXMLVersion maxVersion = FCPXMLVersion::v1_14;
inline constexpr int count = 9;

// Position in declaration order: 0 for 1.6 … 8 for 1.14.
constexpr int position(FCPXMLVersion v) { return static_cast<int>(v); }

// The nine versions in order.
constexpr std::array<FCPXMLVersion, 9> allCases() { return cutlane::allCases<FCPXMLVersion>(); }

// "1.6" … "1.14"; also what a version prints as in every message.
constexpr std::string_view rawValue(FCPXMLVersion v) { return cutlane::rawValue(v); }

// Exact text only: "1.11" reads, " 1.11", "1.10.0", "1.5" and "1.15" do not.
constexpr std::optional<FCPXMLVersion> fromRawValue(std::string_view text) {
    return cutlane::fromRawValue<FCPXMLVersion>(text);
}

// Bundles (.fcpxmld) exist from 1.10 on.
constexpr bool supportsBundleFormat(FCPXMLVersion v) { return v >= FCPXMLVersion::v1_10; }

// The version `n` places later (earlier for negative n). Leaving 1.6 … 1.14 throws std::out_of_range
// (a compile error in constant evaluation).
constexpr FCPXMLVersion advanced(FCPXMLVersion v, int n) {
    const int p = position(v) + n;
    if (p < 0 || p >= count) throw std::out_of_range("FCPXMLVersion stepped outside 1.6 … 1.14");
    return static_cast<FCPXMLVersion>(p);
}

// Signed number of places from `from` to `to`: advanced(from, distance(from, to)) == to.
constexpr int distance(FCPXMLVersion from, FCPXMLVersion to) { return position(to) - position(from); }

}  // namespace version

// Optional closed interval of versions. Default-constructed: absent (no version).
class AvailabilityRange {
public:
    constexpr AvailabilityRange() = default;

    static constexpr AvailabilityRange none() { return {}; }
    static constexpr AvailabilityRange allVersions() {
        return AvailabilityRange(version::minVersion, version::maxVersion);
    }
    static constexpr AvailabilityRange from(FCPXMLVersion v) {
        return AvailabilityRange(v, version::maxVersion);
    }
    static constexpr AvailabilityRange upTo(FCPXMLVersion v) {
        return AvailabilityRange(version::minVersion, v);
    }
    static constexpr AvailabilityRange only(FCPXMLVersion v) { return AvailabilityRange(v, v); }
    // `a` must not come after `b` (std::invalid_argument; a compile error in constant evaluation).
    static constexpr AvailabilityRange between(FCPXMLVersion a, FCPXMLVersion b) {
        if (b < a) throw std::invalid_argument("AvailabilityRange::between with reversed bounds");
        return AvailabilityRange(a, b);
    }

    constexpr bool isPresent() const { return present_; }
    constexpr bool isAbsent() const { return !present_; }
    // Bounds of a present range (meaningless for the absent one).
    constexpr FCPXMLVersion lower() const { return lower_; }
    constexpr FCPXMLVersion upper() const { return upper_; }

    // False for the absent range; otherwise lower <= v <= upper.
    constexpr bool contains(FCPXMLVersion v) const { return present_ && lower_ <= v && v <= upper_; }

    // Absent when either is absent or they do not overlap; else later lower … earlier upper.
    constexpr AvailabilityRange intersection(const AvailabilityRange& other) const {
        if (!present_ || !other.present_) return {};
        const FCPXMLVersion lo = lower_ < other.lower_ ? other.lower_ : lower_;
        const FCPXMLVersion hi = upper_ < other.upper_ ? upper_ : other.upper_;
        if (hi < lo) return {};
        return AvailabilityRange(lo, hi);
    }

    // Two absent ranges are equal; present ones compare their bounds.
    friend constexpr bool operator==(const AvailabilityRange& a, const AvailabilityRange& b) {
        if (a.present_ != b.present_) return false;
        return !a.present_ || (a.lower_ == b.lower_ && a.upper_ == b.upper_);
    }

    // Walks a present range version by version: for (FCPXMLVersion v : range) …; the absent range is empty.
    class iterator {
    public:
        constexpr iterator(int p) : p_(p) {}
        constexpr FCPXMLVersion operator*() const { return static_cast<FCPXMLVersion>(p_); }
        constexpr iterator& operator++() {
            ++p_;
            return *this;
        }
        constexpr bool operator==(const iterator&) const = default;

    private:
        int p_;
    };
    constexpr iterator begin() const { return iterator(present_ ? version::position(lower_) : 0); }
    constexpr iterator end() const { return iterator(present_ ? version::position(upper_) + 1 : 0); }

private:
    constexpr AvailabilityRange(FCPXMLVersion lo, FCPXMLVersion hi)
        : present_(true), lower_(lo), upper_(hi) {}

    bool present_ = false;
    FCPXMLVersion lower_ = version::minVersion;
    FCPXMLVersion upper_ = version::minVersion;
};

// A value that declares its own versions (for example a frame-sampling mode that exists from 1.12).
// Found through argument-dependent lookup, so enumerations can take part:
//     constexpr AvailabilityRange available(FrameSampling s);
// The element mapping intersects a field's own range with `available(value)`.
template <class T>
concept Versionable = requires(const T& value) {
    { available(value) } -> std::same_as<AvailabilityRange>;
};

}  // namespace cutlane

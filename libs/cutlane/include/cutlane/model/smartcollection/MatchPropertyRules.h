#pragma once

// The rules of a smart collection on keywords, roles, shot types, stabilization, clip properties and
// time. Nothing evaluates them; a property rule exists only in the versions of its key and its rule
// and is left out, without an error, of documents of other versions.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cutlane/model/ContentRule.h"
#include "cutlane/model/DateTime.h"
#include "cutlane/model/FCPXMLVersion.h"
#include "cutlane/model/RawValue.h"
#include "cutlane/model/ShotType.h"
#include "cutlane/model/StabilizationType.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

// Element "keyword-name".
struct KeywordName {
    std::optional<std::string> value{};

    CUTLANE_ELEMENT(KeywordName, "keyword-name")
};

// Element "match-keywords".
struct MatchKeywords {
    enum class Rule : std::uint8_t { includesAny, includesAll, doesNotIncludeAny, doesNotIncludeAll };

    std::optional<bool> enabled{};
    std::optional<Rule> rule{};
    std::optional<std::vector<KeywordName>> names = std::vector<KeywordName>{};

    CUTLANE_ELEMENT(MatchKeywords, "match-keywords")
};

// Element "role" of a roles rule.
struct MatchRole {
    std::optional<std::string> name{};

    CUTLANE_ELEMENT(MatchRole, "role")
};

// Element "match-roles".
struct MatchRoles {
    enum class Rule : std::uint8_t { includesAny, includesAll, doesNotIncludeAny, doesNotIncludeAll };

    std::optional<bool> enabled{};
    std::optional<Rule> rule{};
    std::optional<std::vector<MatchRole>> roles = std::vector<MatchRole>{};

    CUTLANE_ELEMENT(MatchRoles, "match-roles")
};

// Element "match-shot".
struct MatchShot {
    enum class Rule : std::uint8_t { includesAny, includesAll, doesNotIncludeAny, doesNotIncludeAll };

    std::optional<bool> enabled{};
    std::optional<Rule> rule{};
    std::optional<std::vector<ShotType>> types = std::vector<ShotType>{};

    CUTLANE_ELEMENT(MatchShot, "match-shot")
};

// Element "match-stabilization": unlike its three twins, a stored "includesAny" is not written.
struct MatchStabilization {
    enum class Rule : std::uint8_t { includesAny, includesAll, doesNotIncludeAny, doesNotIncludeAll };

    std::optional<bool> enabled{};
    std::optional<Rule> rule{};
    std::optional<std::vector<StabilizationType>> types = std::vector<StabilizationType>{};

    CUTLANE_ELEMENT(MatchStabilization, "match-stabilization")
};

// Element "match-property".
struct MatchProperty {
    enum class Key : std::uint8_t {
        reel,
        scene,
        take,
        audioOutputChannels,
        frameSize,
        videoFrameRate,
        audioSampleRate,
        cameraName,
        cameraAngle,
        projection,
        stereoscopic,
        cinematic,
    };
    enum class Rule : std::uint8_t {
        includes,
        doesNotInclude,
        is,
        isNot,
        isSet,
        isNotSet,
        startsWith,
        endsWith
    };

    std::optional<bool> enabled{};
    std::optional<Key> key{};
    std::optional<Rule> rule{};
    std::optional<std::string> value{};

    CUTLANE_ELEMENT(MatchProperty, "match-property")

    // The versions both the key and the effective rule exist in.
    AvailabilityRange available() const;

    // The value suits the rule: none for "isSet" and "isNotSet", some for the others; a projection or
    // stereoscopic value is one of its kind's texts. At most one violation, for ".value".
    void checkContent(const std::string& path, const ReportViolation& report) const;

    // Documents before 1.9 require a value.
    void beforePrepare(const XMLContext& context);
};

constexpr AvailabilityRange available(MatchProperty::Key key) {
    using K = MatchProperty::Key;
    if (key == K::projection || key == K::stereoscopic) return AvailabilityRange::from(FCPXMLVersion::v1_9);
    if (key == K::cinematic) return AvailabilityRange::from(FCPXMLVersion::v1_10);
    return AvailabilityRange::allVersions();
}

constexpr AvailabilityRange available(MatchProperty::Rule rule) {
    using R = MatchProperty::Rule;
    if (rule == R::isSet || rule == R::isNotSet) return AvailabilityRange::from(FCPXMLVersion::v1_9);
    if (rule == R::startsWith || rule == R::endsWith) return AvailabilityRange::from(FCPXMLVersion::v1_12);
    return AvailabilityRange::allVersions();
}

// Element "match-time".
struct MatchTime {
    enum class TimeType : std::uint8_t { contentCreated, dateImported };
    enum class Rule : std::uint8_t { is, isBefore, isAfter };

    std::optional<bool> enabled{};
    std::optional<TimeType> type{};
    std::optional<Rule> rule{};
    std::optional<DateTime> value{};

    CUTLANE_ELEMENT(MatchTime, "match-time")
};

// Element "match-timeRange".
struct MatchTimeRange {
    enum class TimeType : std::uint8_t { contentCreated, dateImported };
    enum class Rule : std::uint8_t { isInLast, isNotInLast };
    enum class Units : std::uint8_t { hour, day, week, month, year };

    std::optional<bool> enabled{};
    std::optional<TimeType> type{};
    std::optional<Rule> rule{};
    std::optional<std::string> value{};
    std::optional<Units> units{};

    CUTLANE_ELEMENT(MatchTimeRange, "match-timeRange")
};

}  // namespace cutlane

// ---- Texts of the enumerations ------------------------------------------------------------------------

namespace cutlane::detail {

// The comparisons of the list rules: types of their own with the same cases and texts.
template <class E>
struct ListRuleTraits {
    static constexpr std::array<RawValueCase<E>, 4> cases{{
        {E::includesAny, "includesAny", "includesAny"},
        {E::includesAll, "includesAll", "includesAll"},
        {E::doesNotIncludeAny, "doesNotIncludeAny", "doesNotIncludeAny"},
        {E::doesNotIncludeAll, "doesNotIncludeAll", "doesNotIncludeAll"},
    }};
};

}  // namespace cutlane::detail

template <>
struct cutlane::RawValueTraits<cutlane::MatchKeywords::Rule>
    : cutlane::detail::ListRuleTraits<cutlane::MatchKeywords::Rule> {
    static constexpr std::string_view typeName = "MatchKeywords.Rule";
};
template <>
struct cutlane::RawValueTraits<cutlane::MatchRoles::Rule>
    : cutlane::detail::ListRuleTraits<cutlane::MatchRoles::Rule> {
    static constexpr std::string_view typeName = "MatchRoles.Rule";
};

template <>
struct cutlane::RawValueTraits<cutlane::MatchShot::Rule>
    : cutlane::detail::ListRuleTraits<cutlane::MatchShot::Rule> {
    static constexpr std::string_view typeName = "MatchShot.Rule";
};
template <>
struct cutlane::RawValueTraits<cutlane::MatchStabilization::Rule>
    : cutlane::detail::ListRuleTraits<cutlane::MatchStabilization::Rule> {
    static constexpr std::string_view typeName = "MatchStabilization.Rule";
};

template <>
struct cutlane::RawValueTraits<cutlane::MatchProperty::Key> {
    using E = cutlane::MatchProperty::Key;
    static constexpr std::string_view typeName = "MatchProperty.Key";
    static constexpr std::array<RawValueCase<E>, 12> cases{{
        {E::reel, "reel", "reel"},
        {E::scene, "scene", "scene"},
        {E::take, "take", "take"},
        {E::audioOutputChannels, "audioOutputChannels", "audioOutputChannels"},
        {E::frameSize, "frameSize", "frameSize"},
        {E::videoFrameRate, "videoFrameRate", "videoFrameRate"},
        {E::audioSampleRate, "audioSampleRate", "audioSampleRate"},
        {E::cameraName, "cameraName", "cameraName"},
        {E::cameraAngle, "cameraAngle", "cameraAngle"},
        {E::projection, "projection", "projection"},
        {E::stereoscopic, "stereoscopic", "stereoscopic"},
        {E::cinematic, "cinematic", "cinematic"},
    }};
};

template <>
struct cutlane::RawValueTraits<cutlane::MatchProperty::Rule> {
    using E = cutlane::MatchProperty::Rule;
    static constexpr std::string_view typeName = "MatchProperty.Rule";
    static constexpr std::array<RawValueCase<E>, 8> cases{{
        {E::includes, "includes", "includes"},
        {E::doesNotInclude, "doesNotInclude", "doesNotInclude"},
        {E::is, "is", "is"},
        {E::isNot, "isNot", "isNot"},
        {E::isSet, "isSet", "isSet"},
        {E::isNotSet, "isNotSet", "isNotSet"},
        {E::startsWith, "startsWith", "startsWith"},
        {E::endsWith, "endsWith", "endsWith"},
    }};
};

template <>
struct cutlane::RawValueTraits<cutlane::MatchTime::TimeType> {
    using E = cutlane::MatchTime::TimeType;
    static constexpr std::string_view typeName = "MatchTime.TimeType";
    static constexpr std::array<RawValueCase<E>, 2> cases{{
        {E::contentCreated, "contentCreated", "contentCreated"},
        {E::dateImported, "dateImported", "dateImported"},
    }};
};

template <>
struct cutlane::RawValueTraits<cutlane::MatchTime::Rule> {
    using E = cutlane::MatchTime::Rule;
    static constexpr std::string_view typeName = "MatchTime.Rule";
    static constexpr std::array<RawValueCase<E>, 3> cases{{
        {E::is, "is", "is"},
        {E::isBefore, "isBefore", "isBefore"},
        {E::isAfter, "isAfter", "isAfter"},
    }};
};

template <>
struct cutlane::RawValueTraits<cutlane::MatchTimeRange::TimeType> {
    using E = cutlane::MatchTimeRange::TimeType;
    static constexpr std::string_view typeName = "MatchTimeRange.TimeType";
    static constexpr std::array<RawValueCase<E>, 2> cases{{
        {E::contentCreated, "contentCreated", "contentCreated"},
        {E::dateImported, "dateImported", "dateImported"},
    }};
};

template <>
struct cutlane::RawValueTraits<cutlane::MatchTimeRange::Rule> {
    using E = cutlane::MatchTimeRange::Rule;
    static constexpr std::string_view typeName = "MatchTimeRange.Rule";
    static constexpr std::array<RawValueCase<E>, 2> cases{{
        {E::isInLast, "isInLast", "isInLast"},
        {E::isNotInLast, "isNotInLast", "isNotInLast"},
    }};
};

template <>
struct cutlane::RawValueTraits<cutlane::MatchTimeRange::Units> {
    using E = cutlane::MatchTimeRange::Units;
    static constexpr std::string_view typeName = "MatchTimeRange.Units";
    static constexpr std::array<RawValueCase<E>, 5> cases{{
        {E::hour, "hour", "hour"},
        {E::day, "day", "day"},
        {E::week, "week", "week"},
        {E::month, "month", "month"},
        {E::year, "year", "year"},
    }};
};

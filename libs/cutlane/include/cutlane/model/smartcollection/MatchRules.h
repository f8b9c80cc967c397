#pragma once

// The rules of a smart collection on text, ratings, media kinds, clip kinds, usage, media
// representations, markers and analysis results. A rule holds what a document says; nothing evaluates
// it. The usage, representation, markers and analysis-type rules exist only from the version their
// `available()` gives and are left out, without an error, of documents of earlier versions.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cutlane/model/FCPXMLVersion.h"
#include "cutlane/model/RawValue.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

// Element "match-text".
struct MatchText {
    enum class Rule : std::uint8_t { includes, doesNotInclude, is, isNot, startsWith, endsWith, isRelatedTo };
    enum class Scope : std::uint8_t { all, notes, names, markers, transcript, visual, allText };

    std::optional<bool> enabled{};
    std::optional<Rule> rule = Rule::includes;
    std::optional<std::string> value{};
    std::optional<Scope> scope = Scope::all;

    CUTLANE_ELEMENT(MatchText, "match-text")

    // A scope the target version lacks would silently turn into "all": such a rule fails to be written.
    void beforePrepare(const XMLContext& context);
};

constexpr AvailabilityRange available(MatchText::Rule rule) {
    using R = MatchText::Rule;
    if (rule == R::startsWith || rule == R::endsWith) return AvailabilityRange::from(FCPXMLVersion::v1_12);
    if (rule == R::isRelatedTo) return AvailabilityRange::from(FCPXMLVersion::v1_14);
    return AvailabilityRange::allVersions();
}

constexpr AvailabilityRange available(MatchText::Scope scope) {
    using S = MatchText::Scope;
    if (scope == S::transcript || scope == S::visual || scope == S::allText) {
        return AvailabilityRange::from(FCPXMLVersion::v1_14);
    }
    return AvailabilityRange::allVersions();
}

template <>
struct RawValueTraits<MatchText::Rule> {
    using E = MatchText::Rule;
    static constexpr std::string_view typeName = "MatchText.Rule";
    static constexpr std::array<RawValueCase<E>, 7> cases{{
        {E::includes, "includes", "includes"},
        {E::doesNotInclude, "doesNotInclude", "doesNotInclude"},
        {E::is, "is", "is"},
        {E::isNot, "isNot", "isNot"},
        {E::startsWith, "startsWith", "startsWith"},
        {E::endsWith, "endsWith", "endsWith"},
        {E::isRelatedTo, "isRelatedTo", "isRelatedTo"},
    }};
};

template <>
struct RawValueTraits<MatchText::Scope> {
    using E = MatchText::Scope;
    static constexpr std::string_view typeName = "MatchText.Scope";
    static constexpr std::array<RawValueCase<E>, 7> cases{{
        {E::all, "all", "all"},
        {E::notes, "notes", "notes"},
        {E::names, "names", "names"},
        {E::markers, "markers", "markers"},
        {E::transcript, "transcript", "transcript"},
        {E::visual, "visual", "visual"},
        {E::allText, "all-text", "allText"},
    }};
};

// Element "match-ratings".
struct MatchRatings {
    enum class Value : std::uint8_t { favorites, rejected };

    std::optional<bool> enabled{};
    std::optional<Value> value{};

    CUTLANE_ELEMENT(MatchRatings, "match-ratings")
};

template <>
struct RawValueTraits<MatchRatings::Value> {
    using E = MatchRatings::Value;
    static constexpr std::string_view typeName = "MatchRatings.Value";
    static constexpr std::array<RawValueCase<E>, 2> cases{{
        {E::favorites, "favorites", "favorites"},
        {E::rejected, "rejected", "rejected"},
    }};
};

// Element "match-media".
struct MatchMedia {
    enum class Rule : std::uint8_t { is, isNot };
    enum class MediaType : std::uint8_t { videoWithAudio, videoOnly, audioOnly, stills };

    std::optional<bool> enabled{};
    std::optional<Rule> rule = Rule::is;
    std::optional<MediaType> type{};

    CUTLANE_ELEMENT(MatchMedia, "match-media")
};

template <>
struct RawValueTraits<MatchMedia::Rule> {
    using E = MatchMedia::Rule;
    static constexpr std::string_view typeName = "MatchMedia.Rule";
    static constexpr std::array<RawValueCase<E>, 2> cases{
        {{E::is, "is", "is"}, {E::isNot, "isNot", "isNot"}}};
};

template <>
struct RawValueTraits<MatchMedia::MediaType> {
    using E = MatchMedia::MediaType;
    static constexpr std::string_view typeName = "MatchMedia.MediaType";
    static constexpr std::array<RawValueCase<E>, 4> cases{{
        {E::videoWithAudio, "videoWithAudio", "videoWithAudio"},
        {E::videoOnly, "videoOnly", "videoOnly"},
        {E::audioOnly, "audioOnly", "audioOnly"},
        {E::stills, "stills", "stills"},
    }};
};

// Element "match-clip".
struct MatchClip {
    enum class Rule : std::uint8_t { is, isNot };
    enum class Type : std::uint8_t { audition, synchronized, compound, multicam, layeredGraphic, project };

    std::optional<bool> enabled{};
    std::optional<Rule> rule = Rule::is;
    std::optional<Type> type{};

    CUTLANE_ELEMENT(MatchClip, "match-clip")
};

template <>
struct RawValueTraits<MatchClip::Rule> {
    using E = MatchClip::Rule;
    static constexpr std::string_view typeName = "MatchClip.Rule";
    static constexpr std::array<RawValueCase<E>, 2> cases{
        {{E::is, "is", "is"}, {E::isNot, "isNot", "isNot"}}};
};

template <>
struct RawValueTraits<MatchClip::Type> {
    using E = MatchClip::Type;
    static constexpr std::string_view typeName = "MatchClip.Type";
    static constexpr std::array<RawValueCase<E>, 6> cases{{
        {E::audition, "audition", "audition"},
        {E::synchronized, "synchronized", "synchronized"},
        {E::compound, "compound", "compound"},
        {E::multicam, "multicam", "multicam"},
        {E::layeredGraphic, "layeredGraphic", "layeredGraphic"},
        {E::project, "project", "project"},
    }};
};

// Element "match-usage", from 1.9.
struct MatchUsage {
    enum class Rule : std::uint8_t { used, unused };

    std::optional<bool> enabled{};
    std::optional<Rule> rule{};

    CUTLANE_ELEMENT(MatchUsage, "match-usage")
    AvailabilityRange available() const { return AvailabilityRange::from(FCPXMLVersion::v1_9); }
};

template <>
struct RawValueTraits<MatchUsage::Rule> {
    using E = MatchUsage::Rule;
    static constexpr std::string_view typeName = "MatchUsage.Rule";
    static constexpr std::array<RawValueCase<E>, 2> cases{
        {{E::used, "used", "used"}, {E::unused, "unused", "unused"}}};
};

// Element "match-representation", from 1.10.
struct MatchRepresentation {
    enum class RepresenationType : std::uint8_t { original, optimized, proxy };
    enum class Rule : std::uint8_t { isAvailable, isMissing };

    std::optional<bool> enabled{};
    std::optional<RepresenationType> type{};
    std::optional<Rule> rule{};

    CUTLANE_ELEMENT(MatchRepresentation, "match-representation")
    AvailabilityRange available() const { return AvailabilityRange::from(FCPXMLVersion::v1_10); }
};

template <>
struct RawValueTraits<MatchRepresentation::RepresenationType> {
    using E = MatchRepresentation::RepresenationType;
    static constexpr std::string_view typeName = "MatchRepresentation.RepresenationType";
    static constexpr std::array<RawValueCase<E>, 3> cases{{
        {E::original, "original", "original"},
        {E::optimized, "optimized", "optimized"},
        {E::proxy, "proxy", "proxy"},
    }};
};

template <>
struct RawValueTraits<MatchRepresentation::Rule> {
    using E = MatchRepresentation::Rule;
    static constexpr std::string_view typeName = "MatchRepresentation.Rule";
    static constexpr std::array<RawValueCase<E>, 2> cases{{
        {E::isAvailable, "isAvailable", "isAvailable"},
        {E::isMissing, "isMissing", "isMissing"},
    }};
};

// Element "match-markers", from 1.10.
struct MatchMarkers {
    enum class MarkerType : std::uint8_t { all, standard, allTodo, complete, incomplete };

    std::optional<bool> enabled{};
    std::optional<MarkerType> type{};

    CUTLANE_ELEMENT(MatchMarkers, "match-markers")
    AvailabilityRange available() const { return AvailabilityRange::from(FCPXMLVersion::v1_10); }
};

template <>
struct RawValueTraits<MatchMarkers::MarkerType> {
    using E = MatchMarkers::MarkerType;
    static constexpr std::string_view typeName = "MatchMarkers.MarkerType";
    static constexpr std::array<RawValueCase<E>, 5> cases{{
        {E::all, "all", "all"},
        {E::standard, "standard", "standard"},
        {E::allTodo, "allTodo", "allTodo"},
        {E::complete, "complete", "complete"},
        {E::incomplete, "incomplete", "incomplete"},
    }};
};

// Element "match-analysis-type", from 1.14.
struct MatchAnalysisType {
    enum class Value : std::uint8_t { any, transcript, visual };
    enum class Rule : std::uint8_t { isAvailable, isMissing };

    std::optional<bool> enabled{};
    std::optional<Value> value{};
    std::optional<Rule> rule{};

    CUTLANE_ELEMENT(MatchAnalysisType, "match-analysis-type")
    AvailabilityRange available() const { return AvailabilityRange::from(FCPXMLVersion::v1_14); }
};

template <>
struct RawValueTraits<MatchAnalysisType::Value> {
    using E = MatchAnalysisType::Value;
    static constexpr std::string_view typeName = "MatchAnalysisType.Value";
    static constexpr std::array<RawValueCase<E>, 3> cases{{
        {E::any, "any", "any"},
        {E::transcript, "transcript", "transcript"},
        {E::visual, "visual", "visual"},
    }};
};

template <>
struct RawValueTraits<MatchAnalysisType::Rule> {
    using E = MatchAnalysisType::Rule;
    static constexpr std::string_view typeName = "MatchAnalysisType.Rule";
    static constexpr std::array<RawValueCase<E>, 2> cases{{
        {E::isAvailable, "isAvailable", "isAvailable"},
        {E::isMissing, "isMissing", "isMissing"},
    }};
};

}  // namespace cutlane

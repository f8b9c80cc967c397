#include "cutlane/model/smartcollection/MatchPropertyRules.h"

#include "cutlane/xml/SharedFields.h"

namespace cutlane {

using xml::Output;

const xml::Descriptor<KeywordName>& KeywordName::descriptor() {
    static const auto table =
        xml::describe<KeywordName>(xml::attribute(&KeywordName::value, "value").required());
    return table;
}

const xml::Descriptor<MatchKeywords>& MatchKeywords::descriptor() {
    using T = MatchKeywords;
    static const auto table =
        xml::describe<T>(xml::shared::enabled(&T::enabled),
                         xml::shared::firstCase(&T::rule, "rule", Rule::includesAny, Output::always),
                         xml::children(&T::names, "names", ChildQuantity::unlimited()));
    return table;
}

const xml::Descriptor<MatchRole>& MatchRole::descriptor() {
    static const auto table = xml::describe<MatchRole>(xml::attribute(&MatchRole::name, "name").required());
    return table;
}

const xml::Descriptor<MatchRoles>& MatchRoles::descriptor() {
    using T = MatchRoles;
    static const auto table =
        xml::describe<T>(xml::shared::enabled(&T::enabled),
                         xml::shared::firstCase(&T::rule, "rule", Rule::includesAny, Output::always),
                         xml::children(&T::roles, "roles", ChildQuantity::unlimited()));
    return table;
}

const xml::Descriptor<MatchShot>& MatchShot::descriptor() {
    using T = MatchShot;
    static const auto table =
        xml::describe<T>(xml::shared::enabled(&T::enabled),
                         xml::shared::firstCase(&T::rule, "rule", Rule::includesAny, Output::always),
                         xml::children(&T::types, "types", ChildQuantity::unlimited()));
    return table;
}

const xml::Descriptor<MatchStabilization>& MatchStabilization::descriptor() {
    using T = MatchStabilization;
    static const auto table = xml::describe<T>(xml::shared::enabled(&T::enabled),
                                               xml::shared::firstCase(&T::rule, "rule", Rule::includesAny),
                                               xml::children(&T::types, "types", ChildQuantity::unlimited()));
    return table;
}

const xml::Descriptor<MatchProperty>& MatchProperty::descriptor() {
    using T = MatchProperty;
    static const auto table =
        xml::describe<T>(xml::shared::enabled(&T::enabled), xml::attribute(&T::key, "key").required(),
                         xml::shared::firstCase(&T::rule, "rule", Rule::includes, Output::always),
                         xml::attribute(&T::value, "value"));
    return table;
}

AvailabilityRange MatchProperty::available() const {
    // A rule without its required key exists nowhere: writing it fails on the key, not silently.
    const AvailabilityRange keys = key ? cutlane::available(*key) : AvailabilityRange::allVersions();
    return keys.intersection(cutlane::available(xml::effective<&MatchProperty::rule>(*this)));
}

namespace {

constexpr std::array<std::string_view, 5> kProjections{"none", "equirectangular", "fisheye",
                                                       "back-to-back fisheye", "cubic"};
constexpr std::array<std::string_view, 3> kStereoscopic{"mono", "side by side", "over under"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& texts, std::string_view text) {
    for (std::string_view t : texts) {
        if (t == text) return true;
    }
    return false;
}

}  // namespace

void MatchProperty::checkContent(const std::string& path, const ReportViolation& report) const {
    const Rule effectiveRule = xml::effective<&MatchProperty::rule>(*this);
    const std::string ruleName(caseName(effectiveRule));
    std::optional<std::string> failure;
    if (effectiveRule == Rule::isSet || effectiveRule == Rule::isNotSet) {
        if (value) failure = "when " + ruleName + " the value must be nil";
    } else if (!value) {
        failure = "when " + ruleName + " the value must not be nil";
    } else if (key == Key::projection && !contains(kProjections, *value)) {
        failure = "\"" + *value + "\" is not a valid Projection value.";
    } else if (key == Key::stereoscopic && !contains(kStereoscopic, *value)) {
        failure = "\"" + *value + "\" is not a valid Stereoscopic value.";
    }
    if (failure) report(path + ".value", "correct", *failure);
}

void MatchProperty::beforePrepare(const XMLContext& context) {
    if (context.version < FCPXMLVersion::v1_9 && !value)
        throw FCPXMLError::invalidAttribute("value", std::nullopt);
}

const xml::Descriptor<MatchTime>& MatchTime::descriptor() {
    using T = MatchTime;
    static const auto table = xml::describe<T>(
        xml::shared::enabled(&T::enabled), xml::attribute(&T::type, "type").required(),
        xml::attribute(&T::rule, "rule").required(), xml::attribute(&T::value, "value").required());
    return table;
}

const xml::Descriptor<MatchTimeRange>& MatchTimeRange::descriptor() {
    using T = MatchTimeRange;
    static const auto table =
        xml::describe<T>(xml::shared::enabled(&T::enabled), xml::attribute(&T::type, "type").required(),
                         xml::attribute(&T::rule, "rule").required(),
                         xml::attribute(&T::value, "value").required(), xml::attribute(&T::units, "units"));
    return table;
}

}  // namespace cutlane

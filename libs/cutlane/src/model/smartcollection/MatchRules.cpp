#include "cutlane/model/smartcollection/MatchRules.h"

#include "cutlane/xml/SharedFields.h"

namespace cutlane {

using xml::Output;
using Range = AvailabilityRange;

const xml::Descriptor<MatchText>& MatchText::descriptor() {
    using T = MatchText;
    static const auto table =
        xml::describe<T>(xml::shared::enabled(&T::enabled),
                         xml::shared::firstCase(&T::rule, "rule", Rule::includes, Output::always),
                         xml::attribute(&T::value, "value").required(),
                         xml::shared::firstCase(&T::scope, "scope", Scope::all, Output::always)
                             .versions(Range::from(FCPXMLVersion::v1_10)));
    return table;
}

void MatchText::beforePrepare(const XMLContext& context) {
    if (!scope || context.version < FCPXMLVersion::v1_10) return;
    if (!cutlane::available(*scope).contains(context.version)) {
        throw FCPXMLError::invalidValue(
            "scope", "it is not supported in version " + std::string(version::rawValue(context.version)));
    }
}

const xml::Descriptor<MatchRatings>& MatchRatings::descriptor() {
    using T = MatchRatings;
    static const auto table =
        xml::describe<T>(xml::shared::enabled(&T::enabled), xml::attribute(&T::value, "value").required());
    return table;
}

const xml::Descriptor<MatchMedia>& MatchMedia::descriptor() {
    using T = MatchMedia;
    static const auto table = xml::describe<T>(
        xml::shared::enabled(&T::enabled), xml::shared::firstCase(&T::rule, "rule", Rule::is, Output::always),
        xml::attribute(&T::type, "type").required());
    return table;
}

const xml::Descriptor<MatchClip>& MatchClip::descriptor() {
    using T = MatchClip;
    static const auto table = xml::describe<T>(
        xml::shared::enabled(&T::enabled), xml::shared::firstCase(&T::rule, "rule", Rule::is, Output::always),
        xml::attribute(&T::type, "type").required());
    return table;
}

const xml::Descriptor<MatchUsage>& MatchUsage::descriptor() {
    using T = MatchUsage;
    static const auto table =
        xml::describe<T>(xml::shared::enabled(&T::enabled),
                         xml::shared::firstCase(&T::rule, "rule", Rule::used, Output::always));
    return table;
}

const xml::Descriptor<MatchRepresentation>& MatchRepresentation::descriptor() {
    using T = MatchRepresentation;
    static const auto table =
        xml::describe<T>(xml::shared::enabled(&T::enabled), xml::attribute(&T::type, "type").required(),
                         xml::shared::firstCase(&T::rule, "rule", Rule::isAvailable, Output::always));
    return table;
}

const xml::Descriptor<MatchMarkers>& MatchMarkers::descriptor() {
    using T = MatchMarkers;
    static const auto table =
        xml::describe<T>(xml::shared::enabled(&T::enabled),
                         xml::shared::firstCase(&T::type, "type", MarkerType::all, Output::always));
    return table;
}

const xml::Descriptor<MatchAnalysisType>& MatchAnalysisType::descriptor() {
    using T = MatchAnalysisType;
    static const auto table = xml::describe<T>(
        xml::shared::enabled(&T::enabled), xml::shared::firstCase(&T::value, "value", Value::any),
        xml::shared::firstCase(&T::rule, "rule", Rule::isAvailable, Output::always));
    return table;
}

}  // namespace cutlane

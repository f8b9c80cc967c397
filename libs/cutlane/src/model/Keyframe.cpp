#include "cutlane/model/Keyframe.h"

#include "cutlane/xml/SharedFields.h"

namespace cutlane {

using Range = AvailabilityRange;

const xml::Descriptor<Keyframe>& Keyframe::descriptor() {
    static const auto table = xml::describe<Keyframe>(
        xml::attribute(&Keyframe::time, "time").required(),
        xml::attribute(&Keyframe::value, "value").required(),
        xml::attribute(&Keyframe::auxValue, "auxValue").versions(Range::from(FCPXMLVersion::v1_11)),
        xml::shared::firstCase(&Keyframe::interp, "interp", InterpolationType::linear),
        xml::attribute(&Keyframe::curve, "curve").defaultValue(CurveType::smooth));
    return table;
}

const xml::Descriptor<KeyframeAnimation>& KeyframeAnimation::descriptor() {
    static const auto table = xml::describe<KeyframeAnimation>(
        xml::children(&KeyframeAnimation::keyframes, "keyframes", ChildQuantity::unlimited()));
    return table;
}

namespace {

bool isTrimmedSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The numbers of a keyframe value, in order: pieces between blanks, trimmed, that read as numbers.
std::vector<double> numbers(std::string_view text) {
    std::vector<double> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        std::size_t end = i;
        while (end < text.size() && text[end] != ' ') ++end;
        std::string_view piece = text.substr(i, end - i);
        while (!piece.empty() && isTrimmedSpace(piece.front())) piece.remove_prefix(1);
        while (!piece.empty() && isTrimmedSpace(piece.back())) piece.remove_suffix(1);
        if (!piece.empty()) {
            if (auto number = codec::readDouble(piece)) out.push_back(*number);
        }
        i = end;
    }
    return out;
}

}  // namespace

std::optional<double> Keyframe::valueAsDouble() const {
    if (!value) return std::nullopt;
    const auto values = numbers(*value);
    if (values.empty()) return std::nullopt;
    return values.front();
}

std::optional<Point2D> Keyframe::valueAsPoint2D() const {
    if (!value) return std::nullopt;
    const auto values = numbers(*value);
    if (values.size() != 2) return std::nullopt;
    return Point2D{values[0], values[1]};
}

void KeyframeAnimation::add(Keyframe keyframe) {
    if (!keyframes) keyframes.emplace();
    keyframes->push_back(std::move(keyframe));
}

}  // namespace cutlane

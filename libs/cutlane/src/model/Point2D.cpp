#include "cutlane/model/Point2D.h"

#include <cmath>

#include "cutlane/FCPXMLError.h"
#include "cutlane/extensions/NumberFormat.h"

namespace cutlane {

Point2D::Error Point2D::Error::invalidString(std::string_view value) {
    return Error("invalid string value: '" + std::string(value) + "'");
}

std::optional<Point2D> Point2D::fromAttributeValue(std::string_view text) {
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    const auto x = parsePlainDecimal(text.substr(0, blank));
    const auto y = parsePlainDecimal(text.substr(blank + 1));
    if (!x || !y) return std::nullopt;
    return Point2D{*x, *y};
}

std::string Point2D::description() const {
    auto component = [](double v) { return formatDecimal(v, 10).value_or(shortestDoubleText(v)); };
    return component(x) + " " + component(y);
}

std::string Point2D::attributeValue() const {
    if (!std::isfinite(x) || !std::isfinite(y)) {
        throw FCPXMLError::invalidValue(description(), "it is not a finite number");
    }
    return description();
}

}  // namespace cutlane

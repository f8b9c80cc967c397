#include "core/editor/EasingCurve.h"

#include <cmath>

#include "core/support/JsonValues.h"

namespace vistrel {

double apply(EasingCurve curve, double t) {
    switch (curve) {
        case EasingCurve::linear:
            return t;
        case EasingCurve::easeIn:
            return t * t;
        case EasingCurve::easeOut:
            return 1 - (1 - t) * (1 - t);
        case EasingCurve::easeInOut:
            if (t < 0.5) return 2 * t * t;
            return 1 - 0.5 * (2 - 2 * t) * (2 - 2 * t);
        case EasingCurve::spring: {
            if (t == 0) return 0;
            if (t == 1) return 1;
            constexpr double c4 = 2.0943951023931953;  // 2π/3
            return std::pow(2.0, -10 * t) * std::sin((10 * t - 0.75) * c4) + 1;
        }
    }
    return t;
}

namespace json {

Value toJson(EasingCurve curve) { return std::string(rawValue(curve)); }

EasingCurve asEasingCurve(const Value& value, const std::string& path) {
    return asRawValue(value, path, easingCurveFromRawValue, "EasingCurve");
}

}  // namespace json
}  // namespace vistrel

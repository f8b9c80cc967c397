#pragma once

// A pair of coordinates (positions, scales, anchors, corners). Attribute text: x, one blank, y.
//
// Read: `[-+]?[0-9]+(\.[0-9]+)? [-+]?[0-9]+(\.[0-9]+)?`, the whole text ("0.5 -2"; not "0.5  -2",
// "0.5,-2", "1e3 0"). Written with plain decimals of at most ten fraction digits, half away from zero
// ("1 2" for (1.00000000004, 2)). A non-finite component has no attribute text: writing it throws
// FCPXMLError::invalidValue, because the text would not read back.

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace cutlane {

struct Point2D {
    double x = 0;
    double y = 0;

    static const Point2D zeros;
    static const Point2D ones;

    // The library's error for a text that is not a point; nothing raises it today.
    class Error : public std::runtime_error {
    public:
        // "invalid string value: '<value>'"
        static Error invalidString(std::string_view value);

    private:
        explicit Error(const std::string& text) : std::runtime_error(text) {}
    };

    static std::optional<Point2D> fromAttributeValue(std::string_view text);
    static std::optional<Point2D> parse(std::string_view text) { return fromAttributeValue(text); }
    // Throws FCPXMLError::invalidValue when a component is not finite.
    std::string attributeValue() const;
    // Debug text; never fails.
    std::string description() const;

    friend constexpr Point2D operator+(Point2D a, Point2D b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Point2D operator-(Point2D a, Point2D b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Point2D operator*(Point2D a, Point2D b) { return {a.x * b.x, a.y * b.y}; }
    friend constexpr Point2D operator/(Point2D a, Point2D b) { return {a.x / b.x, a.y / b.y}; }
    friend constexpr Point2D operator*(Point2D a, double s) { return {a.x * s, a.y * s}; }
    friend constexpr Point2D operator*(double s, Point2D a) { return {a.x * s, a.y * s}; }
    friend constexpr Point2D operator/(Point2D a, double s) { return {a.x / s, a.y / s}; }

    friend bool operator==(const Point2D&, const Point2D&) = default;
};

inline constexpr Point2D Point2D::zeros{0, 0};
inline constexpr Point2D Point2D::ones{1, 1};

}  // namespace cutlane

template <>
struct std::hash<cutlane::Point2D> {
    std::size_t operator()(const cutlane::Point2D& p) const noexcept {
        const std::size_t hx = std::hash<double>{}(p.x == 0 ? 0.0 : p.x);  // 0 and -0 hash alike
        const std::size_t hy = std::hash<double>{}(p.y == 0 ? 0.0 : p.y);
        return hx ^ (hy + 0x9e3779b97f4a7c15ULL + (hx << 6) + (hx >> 2));
    }
};

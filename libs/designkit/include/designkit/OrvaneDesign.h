#pragma once

// Layout constants of the design kit, lengths in points (one point is one logical pixel).
namespace vistrel::designkit::OrvaneDesign {

namespace CornerRadius {
inline constexpr double panel = 14;
inline constexpr double button = 8;
inline constexpr double thumbnail = 8;
inline constexpr double card = 10;
}  // namespace CornerRadius

namespace DotSize {
inline constexpr double dense = 6;
inline constexpr double standard = 8;
}  // namespace DotSize

namespace Spacing {
inline constexpr double tight = 4;
inline constexpr double standard = 8;
inline constexpr double comfortable = 12;
inline constexpr double generous = 16;
}  // namespace Spacing

namespace IconSize {
inline constexpr double small = 12;
inline constexpr double standard = 14;
inline constexpr double medium = 16;
inline constexpr double large = 20;
}  // namespace IconSize

namespace Layout {
inline constexpr double leftSidebar = 360;
inline constexpr double rightSidebar = 330;
}  // namespace Layout

enum class Elevation { card, panel, floating };

struct ElevationShadow {
    double opacity;
    double radius;
    double offsetY;
};
constexpr ElevationShadow shadow(Elevation e) {
    switch (e) {
        case Elevation::card:
            return {0.2, 4, 1};
        case Elevation::panel:
            return {0.3, 10, 3};
        case Elevation::floating:
            return {0.4, 20, 8};
    }
    return {0, 0, 0};
}

}  // namespace vistrel::designkit::OrvaneDesign

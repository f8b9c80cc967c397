#pragma once

// The crop adjustment "adjust-crop" and its rectangles: a trim rectangle, a crop rectangle, or a pan
// from one rectangle to another, by mode.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "cutlane/model/ContentRule.h"
#include "cutlane/model/Param.h"
#include "cutlane/model/RawValue.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

// Element "crop-rect": edges 0 unless set, written when not 0.
struct CropRect {
    std::optional<double> left{};
    std::optional<double> top{};
    std::optional<double> right{};
    std::optional<double> bottom{};
    std::optional<std::vector<Param>> params = std::vector<Param>{};

    CUTLANE_ELEMENT(CropRect, "crop-rect")
};

// Element "trim-rect": the same fields as a crop rectangle.
struct TrimRect {
    std::optional<double> left{};
    std::optional<double> top{};
    std::optional<double> right{};
    std::optional<double> bottom{};
    std::optional<std::vector<Param>> params = std::vector<Param>{};

    CUTLANE_ELEMENT(TrimRect, "trim-rect")
};

// Element "pan-rect": edges 0 unless set, written whenever set (also 0).
struct PanRect {
    std::optional<double> left{};
    std::optional<double> top{};
    std::optional<double> right{};
    std::optional<double> bottom{};

    CUTLANE_ELEMENT(PanRect, "pan-rect")

    // All four edges set.
    static PanRect of(double left, double top, double right, double bottom) {
        return PanRect{.left = left, .top = top, .right = right, .bottom = bottom};
    }
};

struct AdjustCrop {
    enum class Mode : std::uint8_t { trim, crop, pan };

    // A pan between two rectangles.
    struct Pan {
        PanRect from;
        PanRect to;
        friend bool operator==(const Pan&, const Pan&) = default;
    };

    std::optional<Mode> mode{};
    std::optional<bool> enabled{};
    std::optional<CropRect> crop{};
    std::optional<TrimRect> trim{};
    // Exactly two pan rectangles when present; reached through pan() and setPan().
    std::optional<std::vector<PanRect>> panElements{};

    CUTLANE_ELEMENT(AdjustCrop, "adjust-crop")

    static AdjustCrop cropping(CropRect crop, bool enabled = true);
    static AdjustCrop trimming(TrimRect trim, bool enabled = true);
    static AdjustCrop panning(Pan pan, bool enabled = true);

    // The pair when exactly two pan rectangles are held, else nothing.
    std::optional<Pan> pan() const;
    // Stores the two rectangles in order; nothing leaves no pan rectangles.
    void setPan(std::optional<Pan> pan);

    // The rectangle of the mode must be there: ".trim", ".crop" or ".pan" is "something", not nil. A
    // check runs it before the walk over the fields.
    void checkContent(const std::string& path, const ReportViolation& report) const;
    static constexpr bool checksContentFirst = true;
};

template <>
struct RawValueTraits<AdjustCrop::Mode> {
    using E = AdjustCrop::Mode;
    static constexpr std::string_view typeName = "AdjustCrop.Mode";
    static constexpr std::array<RawValueCase<E>, 3> cases{{
        {E::trim, "trim", "trim"},
        {E::crop, "crop", "crop"},
        {E::pan, "pan", "pan"},
    }};
};

}  // namespace cutlane

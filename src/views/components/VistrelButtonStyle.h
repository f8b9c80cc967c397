#pragma once

#include "designkit/OrvaneButton.h"

namespace vistrel::views {

// The application's text button style in four variants and three sizes. Apply it to an
// OrvaneStyledButton: `new OrvaneStyledButton("Export", VistrelButtonStyle::make(primary, large))`.
class VistrelButtonStyle : public designkit::ButtonStyle {
public:
    enum class Variant { primary, secondary, ghost, destructive };
    enum class Size { small, medium, large };

    VistrelButtonStyle(Variant variant, Size size) : variant(variant), size(size) {}
    designkit::ButtonLook look(bool pressed) const override;

    static std::shared_ptr<const VistrelButtonStyle> make(Variant variant, Size size) {
        return std::make_shared<VistrelButtonStyle>(variant, size);
    }

    Variant variant;
    Size size;
};

// The application's round icon button: the symbol at 0.45 × `size` in a `size` square, a faint
// circle behind it while pressed.
class IconButtonStyle : public designkit::ButtonStyle {
public:
    explicit IconButtonStyle(double size) : size(size) {}
    designkit::ButtonLook look(bool pressed) const override;
    double iconPointSize() const { return size * 0.45; }

    static std::shared_ptr<const IconButtonStyle> make(double size) {
        return std::make_shared<IconButtonStyle>(size);
    }

    double size;
};

}  // namespace vistrel::views

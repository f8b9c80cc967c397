#pragma once

#include <array>

#include "core/support/Geometry.h"

namespace vistrel::rendering {

// The preview camera: where it looks (0…1 on each axis of the picture), how far it zooms in and
// how it is turned (radians).
struct CameraTransform {
    Point center{0.5, 0.5};
    float scale = 1;
    float rotation = 0;

    // Translation × rotation about z × scale, as 16 floats in column order (OpenGL's layout):
    // columns (s·cos θ, s·sin θ, 0, 0), (−s·sin θ, s·cos θ, 0, 0), (0, 0, 1, 0),
    // (2·cx − 1, 2·cy − 1, 0, 1). The centred camera at scale 1 without rotation is the identity.
    std::array<float, 16> matrix() const;
};

}  // namespace vistrel::rendering

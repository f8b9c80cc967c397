#include "core/rendering/CameraTransform.h"

#include <cmath>

namespace vistrel::rendering {

std::array<float, 16> CameraTransform::matrix() const {
    const float c = std::cos(rotation) * scale;
    const float s = std::sin(rotation) * scale;
    return {c,
            s,
            0,
            0,  //
            -s,
            c,
            0,
            0,  //
            0,
            0,
            1,
            0,  //
            static_cast<float>(2 * center.x - 1),
            static_cast<float>(2 * center.y - 1),
            0,
            1};
}

}  // namespace vistrel::rendering

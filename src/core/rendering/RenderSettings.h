#pragma once

#include "core/editor/CodableColor.h"
#include "core/support/Geometry.h"

namespace vistrel::rendering {

// The preview's look. Only the background, shadow and padding fields are drawn; the cursor and
// motion-blur fields are carried for the passes that do not exist yet.
struct RenderSettings {
    CodableColor backgroundColor{0.1, 0.1, 0.15, 1.0};
    bool backgroundGradient = false;
    double backgroundBlur = 0;
    double cornerRadius = 12;
    double padding = 40;  // pixels of the target between its edge and the frame
    bool shadowEnabled = true;
    Size shadowOffset{0, 4};
    double shadowBlur = 20;
    double shadowOpacity = 0.3;
    double cursorScale = 1.0;
    bool clickAnimationEnabled = true;
    bool motionBlurEnabled = false;
    double motionBlurStrength = 0.5;
};

}  // namespace vistrel::rendering

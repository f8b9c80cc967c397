#pragma once

#include <QImage>
#include <QPointF>
#include <optional>

#include "core/editor/CursorMetadata.h"

namespace vistrel {

// The pointer pictures drawn into cursor videos: our own vector artwork for each cursor type
// (black shapes with a white rim, like the desktop's pointers), rendered at any scale.
namespace CursorSprite {

// The picture of a cursor type at a scale (1 = 32 × 32 pixels), premultiplied ARGB32. Cached:
// the same type and scale give the same image without drawing it again.
std::optional<QImage> image(CursorType type, double scale);

// The hot spot in unscaled pixels from the image's top-left corner.
QPointF hotspot(CursorType type);

}  // namespace CursorSprite
}  // namespace vistrel

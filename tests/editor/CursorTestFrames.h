#pragma once

// Building cursor samples for the cursor-track tests.

#include "core/editor/CursorMetadata.h"

namespace vistrel::test {

inline CursorMetadata::CursorFrame cursorFrame(double timestamp, double x, double y, bool isClicking = false,
                                               CursorType type = CursorType::arrow) {
    CursorMetadata::CursorFrame frame;
    frame.timestamp = timestamp;
    frame.position = {x, y};
    frame.type = type;
    frame.isClicking = isClicking;
    return frame;
}

}  // namespace vistrel::test

#include "core/editor/CursorSmoothingLevel.h"

namespace vistrel {}  // namespace vistrel

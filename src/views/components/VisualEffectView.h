#pragma once

#include "designkit/OrvaneBackdrop.h"

namespace vistrel::views {

// The application's backdrop view: the same material drawing as the kit's
// OrvaneVisualEffectView (the recorder bar uses this one).
class VisualEffectView : public designkit::OrvaneVisualEffectView {
    Q_OBJECT
public:
    using designkit::OrvaneVisualEffectView::OrvaneVisualEffectView;
};

}  // namespace vistrel::views

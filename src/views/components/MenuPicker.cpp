#include "views/components/MenuPicker.h"

#include "designkit/OrvaneFocusRing.h"
#include "designkit/OrvaneTypography.h"

namespace vistrel::views {

MenuPicker::MenuPicker(const QString& accessibleName, int width, QWidget* parent) : QComboBox(parent) {
    setAccessibleName(accessibleName);
    setFixedWidth(width);
    setFont(designkit::orvaneFont(12, designkit::OrvaneFontWeight::regular));
    designkit::orvaneFocusRing(this, [this] {
        return designkit::FocusRingShape{QRectF(rect()), cornerRadius_};
    });
}

}  // namespace vistrel::views

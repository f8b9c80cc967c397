#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include "designkit/OrvaneAppearancePreset.h"

namespace vistrel::views {

// A window showing every kit piece and styled control with the palette of `preset`, for review.
QWidget* buildUiGallery(const designkit::OrvaneAppearancePreset& preset);
// Lays the gallery out at its size, shows a hover tooltip and a pressed button, and renders it.
QImage renderUiGallery(const designkit::OrvaneAppearancePreset& preset);
// Every symbol of the kit in a grid with its name.
QImage renderSymbolSheet();

}  // namespace vistrel::views

#include <gtest/gtest.h>

#include "designkit/OrvaneAppearancePreset.h"
#include "views/components/gallery/UiGallery.h"

using vistrel::designkit::OrvaneAppearancePreset;

namespace {

// The review gallery builds and renders in every preset; the backdrop follows the preset's
// darkness (Soft is lighter than Deep Black, whose base colour is the same black).
TEST(UiGallery, RendersEveryPresetWithItsOwnBackdrop) {
    std::vector<QImage> images;
    for (const auto& preset : OrvaneAppearancePreset::builtIn()) {
        QImage image = vistrel::views::renderUiGallery(preset);
        ASSERT_FALSE(image.isNull()) << preset.id;
        EXPECT_GE(image.width(), 1000);
        images.push_back(image);
    }
    // A point of bare backdrop: the bottom right corner of the content column.
    auto backdrop = [](const QImage& img) { return QColor(img.pixel(img.width() - 4, img.height() - 4)); };
    EXPECT_GT(backdrop(images[1]).lightness(), backdrop(images[0]).lightness());
}

}  // namespace

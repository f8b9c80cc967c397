#pragma once

#include <cstdint>
#include <memory>

#include "core/media/Image.h"

namespace vistrel::media {

// Converts packed 32-bit B, G, R, x pixels (a screen grab) to Y'CbCr 4:2:0 images of one size
// (BT.709, limited range: what the video encoders code). The images come from an ImagePool, so a
// recording allocates them once. Not thread-safe: one converter per thread.
class PictureConverter {
public:
    // Pictures of `width` × `height`, rounded down to even sides (4:2:0 needs them: an odd last
    // column or row is left out). Throws MediaError when that leaves less than 2 × 2.
    PictureConverter(int width, int height);
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;

    int width() const;
    int height() const;

    // The image of `pixels` (`stride` bytes per row, `width` × `height`), cropped to the top left
    // of the converter's size. Null when the source is smaller than that or cannot be converted.
    ImageRef convert(const std::uint8_t* pixels, int stride, int width, int height);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vistrel::media

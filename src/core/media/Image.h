#pragma once

#include <cstdint>
#include <memory>

#include "core/media/Recycler.h"

namespace vistrel::media {

namespace detail {
struct ImageFrame;  // inside the media core: the frame that owns an image's pixels
}

// One 32-bit picture in memory order B, G, R, A (a premultiplied ARGB32 QImage has the same
// layout on little-endian machines, so drawing code can wrap it without a copy).
class Image {
public:
    Image(int width, int height);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    int width() const;
    int height() const;
    int stride() const;  // bytes per row
    uint8_t* data();
    const uint8_t* data() const;
    uint8_t* row(int y) { return data() + static_cast<std::ptrdiff_t>(y) * stride(); }
    const uint8_t* row(int y) const { return data() + static_cast<std::ptrdiff_t>(y) * stride(); }
    void fill(uint32_t argb);  // 0 = fully transparent

private:
    friend struct detail::ImageFrame;
    void* frame_;  // the media core's BGRA frame
};

// Hands out images of one size and takes them back when the last reference goes, so a pipeline
// allocates its frames once. The pool's state outlives the pool while images are out.
class ImagePool {
public:
    ImagePool(int width, int height);
    std::shared_ptr<Image> acquire();
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int width_;
    int height_;
    Recycler<Image> recycled_;
};

using ImageRef = std::shared_ptr<Image>;

}  // namespace vistrel::media

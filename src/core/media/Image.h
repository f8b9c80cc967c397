#pragma once

#include <cstdint>
#include <memory>

#include "core/media/Recycler.h"

namespace vistrel::media {

namespace detail {
struct ImageFrame;  // inside the media core: the frame that owns an image's pixels
}

// How a picture's pixels are laid out.
enum class PixelFormat {
    bgra,     // one plane, 32 bits per pixel in memory order B, G, R, A
    yuv420p,  // three 8-bit planes Y', Cb, Cr (chroma at half width and height), BT.709 limited
              // range: what the H.264 encoder codes, so a decoded movie can go to it unconverted
};

// One picture: by default 32-bit in memory order B, G, R, A (a premultiplied ARGB32 QImage has the
// same layout on little-endian machines, so drawing code can wrap it without a copy); or planar
// Y'CbCr 4:2:0, where data(), stride() and row() are those of the luma plane.
class Image {
public:
    Image(int width, int height, PixelFormat format = PixelFormat::bgra);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    int width() const;
    int height() const;
    int stride() const;  // bytes per row
    PixelFormat format() const { return format_; }
    // Plane i (0 = Y' or the BGRA pixels, 1 = Cb, 2 = Cr) and its bytes per row.
    uint8_t* plane(int i);
    const uint8_t* plane(int i) const;
    int planeStride(int i) const;
    uint8_t* data();
    const uint8_t* data() const;
    uint8_t* row(int y) { return data() + static_cast<std::ptrdiff_t>(y) * stride(); }
    const uint8_t* row(int y) const { return data() + static_cast<std::ptrdiff_t>(y) * stride(); }
    void fill(uint32_t argb);  // BGRA only; 0 = fully transparent

private:
    friend struct detail::ImageFrame;
    void* frame_;  // the media core's frame that owns the pixels
    PixelFormat format_;
};

// Hands out images of one size and takes them back when the last reference goes, so a pipeline
// allocates its frames once. The pool's state outlives the pool while images are out.
class ImagePool {
public:
    ImagePool(int width, int height, PixelFormat format = PixelFormat::bgra);
    std::shared_ptr<Image> acquire();
    int width() const { return width_; }
    int height() const { return height_; }
    PixelFormat format() const { return format_; }

private:
    int width_;
    int height_;
    PixelFormat format_;
    Recycler<Image> recycled_;
};

using ImageRef = std::shared_ptr<Image>;

}  // namespace vistrel::media

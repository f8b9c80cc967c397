#pragma once

// Colour conversion between decoded frames and BGRA pictures through libswscale, with the matrix
// and range taken from the frame's tags (BT.709 when tagged so, BT.601 otherwise).

#include "core/media/FFmpeg.h"
#include "core/media/Image.h"

#include <memory>

namespace vistrel::media {

// Any decoded frame → a picture of the image's size (scaled when the sizes differ) and format:
// BGRA, or yuv420p, which keeps the frame's own colour matrix and range (a yuv420p frame of the
// same size is copied as it is).
class ToImageConverter {
public:
    void convert(const AVFrame* source, Image& target);

private:
    SwsPtr context_;
    int key_[7] = {};
};

// BGRA picture → an encoder frame (format, size and colour tags taken from `target`). Odd source
// sizes are padded by repeating the last column and row when the target is larger. A yuv420p
// picture of the target's size and format is copied as it is.
class FromBgraConverter {
public:
    void convert(const Image& source, AVFrame* target);

    // Packed B, G, R, x pixels of the target's size (`stride` bytes per row; a larger source is
    // cropped by the caller's `width` and `height`) → the target, on libswscale's fast path (the
    // screen recording's many pictures a second). False when it cannot be converted.
    bool convertScreen(const uint8_t* pixels, int stride, int width, int height, AVFrame* target);

private:
    void prepare(int width, int height, AVPixelFormat from, int unscaledFlags, const AVFrame* target);

    SwsPtr context_;
    std::unique_ptr<Image> padded_;
    int key_[8] = {};
};

}  // namespace vistrel::media

#pragma once

// Drawing on yuv420p pictures (PixelFormat::yuv420p, BT.709 limited range) without converting them
// to BGRA and back: an overlay laid over them, and a region of one scaled onto another.

#include <cstdint>

#include "core/media/Image.h"

namespace vistrel::media {

// Lays a premultiplied BGRA picture (`width` × `height` pixels, `stride` bytes per row) over
// `target` with its top-left corner at (x, y) (rows run downwards; what falls outside is left
// out), as drawing it over the picture's colours in 8-bit R'G'B' would; each chroma sample takes
// the mean of its 2 × 2 pixels. Where the overlay is fully transparent the samples stay as they are.
void blendOver(Image& target, const uint8_t* bgra, int stride, int width, int height, int x, int y);

// Scales the region (x, y, w, h) of `source` (pixels, fractional, rows downwards) onto the whole
// of `output` with bilinear filtering, as a smooth image transform draws it. Both yuv420p.
void scaleRegion(const Image& source, double x, double y, double w, double h, Image& output);

// Copies `source` into `output` (the same size and pixel format, yuv420p or BGRA).
void copyPicture(const Image& source, Image& output);

}  // namespace vistrel::media

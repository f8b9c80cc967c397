#pragma once

// Scales 32-bit BGRA pictures (bilinear) for callers outside the media core: their interface
// knows no libav type.

#include <cstdint>
#include <memory>

namespace vistrel::media {

class BgraScaler {
public:
    BgraScaler();
    ~BgraScaler();
    BgraScaler(const BgraScaler&) = delete;
    BgraScaler& operator=(const BgraScaler&) = delete;

    // `source` (width × height, `sourceStride` bytes per row) into `target` (targetWidth ×
    // targetHeight, `targetStride` bytes per row). False when the sizes cannot be scaled.
    bool scale(const std::uint8_t* source, int width, int height, int sourceStride, std::uint8_t* target,
               int targetWidth, int targetHeight, int targetStride);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vistrel::media

#include "core/media/BgraScaler.h"

#include "core/media/FFmpeg.h"

namespace vistrel::media {

struct BgraScaler::Impl {
    SwsPtr context;
};

BgraScaler::BgraScaler() : impl_(std::make_unique<Impl>()) {}
BgraScaler::~BgraScaler() = default;

bool BgraScaler::scale(const std::uint8_t* source, int width, int height, int sourceStride,
                       std::uint8_t* target, int targetWidth, int targetHeight, int targetStride) {
    if (!source || !target || width <= 0 || height <= 0 || targetWidth <= 0 || targetHeight <= 0)
        return false;
    impl_->context.reset(sws_getCachedContext(impl_->context.release(), width, height, AV_PIX_FMT_BGRA,
                                              targetWidth, targetHeight, AV_PIX_FMT_BGRA, SWS_BILINEAR,
                                              nullptr, nullptr, nullptr));
    if (!impl_->context) return false;
    const std::uint8_t* sources[4] = {source, nullptr, nullptr, nullptr};
    const int sourceStrides[4] = {sourceStride, 0, 0, 0};
    std::uint8_t* targets[4] = {target, nullptr, nullptr, nullptr};
    const int targetStrides[4] = {targetStride, 0, 0, 0};
    sws_scale(impl_->context.get(), sources, sourceStrides, 0, height, targets, targetStrides);
    return true;
}

}  // namespace vistrel::media

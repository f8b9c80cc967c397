#include "core/export/media/SwsConvert.h"

#include <algorithm>
#include <cstring>
#include <thread>

extern "C" {
#include <libavutil/opt.h>
}

namespace vistrel::media {

int conversionThreads() {
    static const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    return threads;
}

namespace {

SwsPtr makeContext(int sw, int sh, AVPixelFormat sf, int dw, int dh, AVPixelFormat df, int flags) {
    SwsPtr c(sws_alloc_context());
    if (!c) throw MediaError("Out of memory allocating a colour converter");
    av_opt_set_int(c.get(), "srcw", sw, 0);
    av_opt_set_int(c.get(), "srch", sh, 0);
    av_opt_set_int(c.get(), "src_format", sf, 0);
    av_opt_set_int(c.get(), "dstw", dw, 0);
    av_opt_set_int(c.get(), "dsth", dh, 0);
    av_opt_set_int(c.get(), "dst_format", df, 0);
    av_opt_set_int(c.get(), "sws_flags", flags, 0);
    av_opt_set_int(c.get(), "threads", conversionThreads(), 0);
    check(sws_init_context(c.get(), nullptr, nullptr), "Could not set up the colour conversion");
    return c;
}

int matrixOf(int colorspace) {
    switch (colorspace) {
        case AVCOL_SPC_BT709: return SWS_CS_ITU709;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
        default: return SWS_CS_ITU601;
    }
}

bool isRgb(AVPixelFormat f) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(f);
    return d && (d->flags & AV_PIX_FMT_FLAG_RGB);
}

}  // namespace

void ToBgraConverter::convert(const AVFrame* source, Image& target) {
    int key[7] = {source->format, source->width, source->height, source->colorspace, source->color_range,
                  target.width(), target.height()};
    if (!context_ || !std::equal(key, key + 7, key_)) {
        bool scaled = source->width != target.width() || source->height != target.height();
        context_ = makeContext(source->width, source->height, static_cast<AVPixelFormat>(source->format),
                               target.width(), target.height(), AV_PIX_FMT_BGRA,
                               scaled ? SWS_BICUBIC : SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT);
        if (!isRgb(static_cast<AVPixelFormat>(source->format))) {
            const int* coefficients = sws_getCoefficients(matrixOf(source->colorspace));
            sws_setColorspaceDetails(context_.get(), coefficients, source->color_range == AVCOL_RANGE_JPEG,
                                     coefficients, 1, 0, 1 << 16, 1 << 16);
        }
        std::copy(key, key + 7, key_);
    }
    uint8_t* dst[4] = {target.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {target.stride(), 0, 0, 0};
    sws_scale(context_.get(), source->data, source->linesize, 0, source->height, dst, dstStride);
}

void FromBgraConverter::convert(const Image& source, AVFrame* target) {
    int key[6] = {source.width(), source.height(), target->format, target->width, target->height,
                  target->colorspace};
    if (!context_ || !std::equal(key, key + 6, key_)) {
        bool scaled = source.width() < target->width - 1 || source.height() < target->height - 1 ||
                      source.width() > target->width || source.height() > target->height;
        int w = scaled ? target->width : source.width();
        int h = scaled ? target->height : source.height();
        context_ = makeContext(source.width(), source.height(), AV_PIX_FMT_BGRA, w, h,
                               static_cast<AVPixelFormat>(target->format),
                               scaled ? SWS_BICUBIC : SWS_POINT | SWS_ACCURATE_RND);
        if (!isRgb(static_cast<AVPixelFormat>(target->format))) {
            const int* coefficients = sws_getCoefficients(matrixOf(target->colorspace));
            sws_setColorspaceDetails(context_.get(), coefficients, 1, coefficients,
                                     target->color_range == AVCOL_RANGE_JPEG, 0, 1 << 16, 1 << 16);
        }
        std::copy(key, key + 6, key_);
    }
    const uint8_t* src[4] = {source.data(), nullptr, nullptr, nullptr};
    int srcStride[4] = {source.stride(), 0, 0, 0};
    sws_scale(context_.get(), src, srcStride, 0, source.height(), target->data, target->linesize);

    // Padding to an even size: repeat the last column and row of every plane.
    if (target->width > source.width() || target->height > source.height()) {
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(target->format));
        int planes = av_pix_fmt_count_planes(static_cast<AVPixelFormat>(target->format));
        int bytes = (d->comp[0].depth + 7) / 8;
        for (int p = 0; p < planes; ++p) {
            bool chroma = (p == 1 || p == 2) && !(d->flags & AV_PIX_FMT_FLAG_RGB);
            int sx = chroma ? d->log2_chroma_w : 0;
            int sy = chroma ? d->log2_chroma_h : 0;
            int usedW = -((-source.width()) >> sx);
            int usedH = -((-source.height()) >> sy);
            int fullW = -((-target->width) >> sx);
            int fullH = -((-target->height) >> sy);
            for (int y = 0; y < usedH; ++y) {
                uint8_t* row = target->data[p] + static_cast<std::ptrdiff_t>(y) * target->linesize[p];
                for (int x = usedW; x < fullW; ++x) std::memcpy(row + x * bytes, row + (usedW - 1) * bytes, bytes);
            }
            for (int y = usedH; y < fullH; ++y)
                std::memcpy(target->data[p] + static_cast<std::ptrdiff_t>(y) * target->linesize[p],
                            target->data[p] + static_cast<std::ptrdiff_t>(usedH - 1) * target->linesize[p],
                            static_cast<size_t>(fullW) * bytes);
        }
    }
}

}  // namespace vistrel::media

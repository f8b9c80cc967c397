#include "core/media/SwsConvert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

extern "C" {
#include <libavutil/opt.h>
}

namespace vistrel::media {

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
    check(sws_init_context(c.get(), nullptr, nullptr), "Could not set up the colour conversion");
    return c;
}

int matrixOf(int colorspace) {
    switch (colorspace) {
        case AVCOL_SPC_BT709:
            return SWS_CS_ITU709;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL:
            return SWS_CS_BT2020;
        default:
            return SWS_CS_ITU601;
    }
}

// The fast YUV → RGB path of libswscale leaves the last pixels of a row unwritten when the width
// is not a multiple of 16; the accurate path has no such gap.
int unscaledFlags(int width) { return SWS_POINT | (width % 16 ? SWS_ACCURATE_RND : 0); }

bool isRgb(AVPixelFormat f) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(f);
    return d && (d->flags & AV_PIX_FMT_FLAG_RGB);
}

}  // namespace

void ToImageConverter::convert(const AVFrame* source, Image& target) {
    const AVPixelFormat targetFormat =
        target.format() == PixelFormat::yuv420p ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_BGRA;
    if (source->format == targetFormat && source->width == target.width() &&
        source->height == target.height()) {
        check(av_frame_copy(frameOf(target), source), "Could not copy a picture");
        return;
    }
    int key[7] = {source->format,      source->width,  source->height, source->colorspace,
                  source->color_range, target.width(), target.height()};
    if (!context_ || !std::equal(key, key + 7, key_)) {
        bool scaled = source->width != target.width() || source->height != target.height();
        context_ = makeContext(source->width, source->height, static_cast<AVPixelFormat>(source->format),
                               target.width(), target.height(), targetFormat,
                               scaled ? SWS_BICUBIC : unscaledFlags(target.width()));
        if (targetFormat == AV_PIX_FMT_BGRA && !isRgb(static_cast<AVPixelFormat>(source->format))) {
            const int* coefficients = sws_getCoefficients(matrixOf(source->colorspace));
            sws_setColorspaceDetails(context_.get(), coefficients, source->color_range == AVCOL_RANGE_JPEG,
                                     coefficients, 1, 0, 1 << 16, 1 << 16);
        }
        std::copy(key, key + 7, key_);
    }
    sws_scale(context_.get(), source->data, source->linesize, 0, source->height, frameOf(target)->data,
              frameOf(target)->linesize);
}

namespace {

bool rowIsTransparent(const uint8_t* row, int width) {
    const auto* words = reinterpret_cast<const uint64_t*>(row);
    uint64_t any = 0;
    for (int i = 0; i < width / 2; ++i) any |= words[i];
    if (width % 2) any |= reinterpret_cast<const uint32_t*>(row)[width - 1];
    return any == 0;
}

// BGRA (straight alpha) → 10-bit BT.709 limited-range Y'CbCr with full-range alpha, for pictures
// that are mostly fully transparent (the cursor layer): empty rows are filled with the constant
// transparent values, only rows with content are computed pixel by pixel.
void bgraToYuva444p10Bt709(const Image& source, AVFrame* target) {
    constexpr double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
    const int w = source.width();
    for (int y = 0; y < source.height(); ++y) {
        const uint8_t* in = source.row(y);
        auto* py = reinterpret_cast<uint16_t*>(target->data[0] +
                                               static_cast<std::ptrdiff_t>(y) * target->linesize[0]);
        auto* pu = reinterpret_cast<uint16_t*>(target->data[1] +
                                               static_cast<std::ptrdiff_t>(y) * target->linesize[1]);
        auto* pv = reinterpret_cast<uint16_t*>(target->data[2] +
                                               static_cast<std::ptrdiff_t>(y) * target->linesize[2]);
        auto* pa = reinterpret_cast<uint16_t*>(target->data[3] +
                                               static_cast<std::ptrdiff_t>(y) * target->linesize[3]);
        if (rowIsTransparent(in, w)) {
            std::fill_n(py, w, uint16_t{64});
            std::fill_n(pu, w, uint16_t{512});
            std::fill_n(pv, w, uint16_t{512});
            std::fill_n(pa, w, uint16_t{0});
            continue;
        }
        for (int x = 0; x < w; ++x, in += 4) {
            if ((in[0] | in[1] | in[2] | in[3]) == 0) {
                py[x] = 64, pu[x] = 512, pv[x] = 512, pa[x] = 0;
                continue;
            }
            const double b = in[0] / 255.0, g = in[1] / 255.0, r = in[2] / 255.0;
            const double luma = kr * r + kg * g + kb * b;
            py[x] = static_cast<uint16_t>(std::lround(64 + 876 * luma));
            pu[x] = static_cast<uint16_t>(
                std::clamp(std::lround(512 + 896 * (b - luma) / (2 * (1 - kb))), 64L, 960L));
            pv[x] = static_cast<uint16_t>(
                std::clamp(std::lround(512 + 896 * (r - luma) / (2 * (1 - kr))), 64L, 960L));
            pa[x] = static_cast<uint16_t>((in[3] * 1023 + 127) / 255);
        }
    }
}

}  // namespace

void FromBgraConverter::convert(const Image& source, AVFrame* target) {
    if (source.format() == PixelFormat::yuv420p) {
        if (target->format != AV_PIX_FMT_YUV420P || target->width != source.width() ||
            target->height != source.height())
            throw MediaError("A yuv420p picture can only go to an encoder of its own size and format");
        check(av_frame_copy(target, frameOf(source)), "Could not copy a picture");
        return;
    }
    if (target->format == AV_PIX_FMT_YUVA444P10LE && target->colorspace == AVCOL_SPC_BT709 &&
        target->color_range != AVCOL_RANGE_JPEG && target->width == source.width() &&
        target->height == source.height()) {
        bgraToYuva444p10Bt709(source, target);
        return;
    }
    const Image* input = &source;
    if (target->width > source.width() || target->height > source.height()) {
        // Padding to the encoder's size (H.264 needs even sizes): repeat the last column and row.
        if (!padded_ || padded_->width() != target->width || padded_->height() != target->height)
            padded_ = std::make_unique<Image>(target->width, target->height);
        const size_t rowBytes = static_cast<size_t>(source.width()) * 4;
        for (int y = 0; y < target->height; ++y) {
            const uint8_t* from = source.row(std::min(y, source.height() - 1));
            uint8_t* to = padded_->row(y);
            std::memcpy(to, from, rowBytes);
            for (int x = source.width(); x < target->width; ++x)
                std::memcpy(to + x * 4, from + rowBytes - 4, 4);
        }
        input = padded_.get();
    }
    prepare(input->width(), input->height(), AV_PIX_FMT_BGRA, SWS_POINT | SWS_ACCURATE_RND, target);
    const uint8_t* src[4] = {input->data(), nullptr, nullptr, nullptr};
    int srcStride[4] = {input->stride(), 0, 0, 0};
    sws_scale(context_.get(), src, srcStride, 0, input->height(), target->data, target->linesize);
}

bool FromBgraConverter::convertScreen(const uint8_t* pixels, int stride, int width, int height,
                                      AVFrame* target) {
    if (width != target->width || height != target->height) return false;
    try {
        prepare(width, height, AV_PIX_FMT_BGR0, SWS_POINT, target);
    } catch (const MediaError&) {
        return false;
    }
    const uint8_t* src[4] = {pixels, nullptr, nullptr, nullptr};
    const int srcStride[4] = {stride, 0, 0, 0};
    return sws_scale(context_.get(), src, srcStride, 0, height, target->data, target->linesize) > 0;
}

void FromBgraConverter::prepare(int width, int height, AVPixelFormat from, int unscaledFlags,
                                const AVFrame* target) {
    int key[8] = {width,          height,        from,           unscaledFlags,
                  target->format, target->width, target->height, target->colorspace};
    if (context_ && std::equal(key, key + 8, key_)) return;
    bool scaled = width != target->width || height != target->height;
    context_ = makeContext(width, height, from, target->width, target->height,
                           static_cast<AVPixelFormat>(target->format), scaled ? SWS_BICUBIC : unscaledFlags);
    if (!isRgb(static_cast<AVPixelFormat>(target->format))) {
        const int* coefficients = sws_getCoefficients(matrixOf(target->colorspace));
        sws_setColorspaceDetails(context_.get(), coefficients, 1, coefficients,
                                 target->color_range == AVCOL_RANGE_JPEG, 0, 1 << 16, 1 << 16);
    }
    std::copy(key, key + 8, key_);
}

}  // namespace vistrel::media

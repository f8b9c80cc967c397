#include "core/media/Image.h"

#include <algorithm>
#include <cstring>

#include "core/media/FFmpeg.h"

namespace vistrel::media {

Image::Image(int width, int height, PixelFormat format) : format_(format) {
    AVFrame* frame = av_frame_alloc();
    if (!frame) throw MediaError("Out of memory allocating a picture");
    frame->format = format == PixelFormat::yuv420p ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_BGRA;
    frame->width = width;
    frame->height = height;
    if (format == PixelFormat::yuv420p) {
        frame->color_primaries = AVCOL_PRI_BT709;
        frame->color_trc = AVCOL_TRC_BT709;
        frame->colorspace = AVCOL_SPC_BT709;
        frame->color_range = AVCOL_RANGE_MPEG;
    }
    int r = av_frame_get_buffer(frame, 64);
    if (r < 0) {
        av_frame_free(&frame);
        check(r, "Could not allocate a picture");
    }
    frame_ = frame;
}

Image::~Image() {
    AVFrame* frame = frameOf(*this);
    av_frame_free(&frame);
}

int Image::width() const { return frameOf(*this)->width; }
int Image::height() const { return frameOf(*this)->height; }
int Image::stride() const { return frameOf(*this)->linesize[0]; }
uint8_t* Image::data() { return frameOf(*this)->data[0]; }
const uint8_t* Image::data() const { return frameOf(*this)->data[0]; }
uint8_t* Image::plane(int i) { return frameOf(*this)->data[i]; }
const uint8_t* Image::plane(int i) const { return frameOf(*this)->data[i]; }
int Image::planeStride(int i) const { return frameOf(*this)->linesize[i]; }

void Image::fill(uint32_t argb) {
    if (format_ != PixelFormat::bgra) throw MediaError("Only a BGRA picture can be filled with a colour");
    for (int y = 0; y < height(); ++y) {
        auto* p = reinterpret_cast<uint32_t*>(row(y));
        if (argb == 0)
            std::memset(p, 0, static_cast<size_t>(width()) * 4);
        else
            std::fill(p, p + width(), argb);
    }
}

namespace {
// Images kept for reuse: as many as a pipeline has in flight at once (decoder queue, compose
// workers, encoder queue and workers).
constexpr std::size_t kPooledImages = 64;
}  // namespace

ImagePool::ImagePool(int width, int height, PixelFormat format)
    : width_(width), height_(height), format_(format), recycled_(kPooledImages) {}

std::shared_ptr<Image> ImagePool::acquire() {
    // A picture whose pixels something else still references (an encoder or a filter that took a
    // reference to its frame) is not handed out again until it lets go.
    std::unique_ptr<Image> image =
        recycled_.take([](Image& candidate) { return av_frame_is_writable(frameOf(candidate)) != 0; });
    if (!image) image = std::make_unique<Image>(width_, height_, format_);
    return recycled_.share(std::move(image));
}

}  // namespace vistrel::media

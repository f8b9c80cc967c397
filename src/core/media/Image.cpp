#include "core/media/Image.h"

#include <algorithm>
#include <cstring>

#include "core/media/FFmpeg.h"

namespace vistrel::media {

Image::Image(int width, int height) {
    AVFrame* frame = av_frame_alloc();
    if (!frame) throw MediaError("Out of memory allocating a picture");
    frame->format = AV_PIX_FMT_BGRA;
    frame->width = width;
    frame->height = height;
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

void Image::fill(uint32_t argb) {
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

ImagePool::ImagePool(int width, int height) : width_(width), height_(height), recycled_(kPooledImages) {}

std::shared_ptr<Image> ImagePool::acquire() {
    // A picture whose pixels something else still references (an encoder or a filter that took a
    // reference to its frame) is not handed out again until it lets go.
    std::unique_ptr<Image> image = recycled_.take([](const Image& candidate) {
        return av_frame_is_writable(frameOf(const_cast<Image&>(candidate))) != 0;
    });
    if (!image) image = std::make_unique<Image>(width_, height_);
    return recycled_.share(std::move(image));
}

}  // namespace vistrel::media

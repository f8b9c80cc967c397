#include "core/media/Image.h"

#include <algorithm>
#include <cstring>

#include "core/media/FFmpeg.h"

namespace vistrel::media {

Image::Image(int width, int height, PixelFormat format) : frame_(av_frame_alloc()), format_(format) {
    if (!frame_) throw MediaError("Out of memory allocating a picture");
    frame_->format = format == PixelFormat::yuv420p ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_BGRA;
    frame_->width = width;
    frame_->height = height;
    if (format == PixelFormat::yuv420p) {
        frame_->color_primaries = AVCOL_PRI_BT709;
        frame_->color_trc = AVCOL_TRC_BT709;
        frame_->colorspace = AVCOL_SPC_BT709;
        frame_->color_range = AVCOL_RANGE_MPEG;
    }
    int r = av_frame_get_buffer(frame_, 64);
    if (r < 0) {
        av_frame_free(&frame_);
        check(r, "Could not allocate a picture");
    }
}

Image::~Image() { av_frame_free(&frame_); }

int Image::width() const { return frame_->width; }
int Image::height() const { return frame_->height; }
int Image::stride() const { return frame_->linesize[0]; }
uint8_t* Image::data() { return frame_->data[0]; }
const uint8_t* Image::data() const { return frame_->data[0]; }
uint8_t* Image::plane(int i) { return frame_->data[i]; }
const uint8_t* Image::plane(int i) const { return frame_->data[i]; }
int Image::planeStride(int i) const { return frame_->linesize[i]; }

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

ImagePool::ImagePool(int width, int height, PixelFormat format)
    : width_(width), height_(height), format_(format), state_(std::make_shared<State>()) {}

std::shared_ptr<Image> ImagePool::acquire() {
    std::unique_ptr<Image> image;
    {
        std::lock_guard lock(state_->mutex);
        // A picture whose pixels something else still references (an encoder or a filter that
        // took a reference to its frame) is not handed out again until it lets go.
        for (auto it = state_->free.begin(); it != state_->free.end(); ++it) {
            if (av_frame_is_writable((*it)->frame())) {
                image = std::move(*it);
                state_->free.erase(it);
                break;
            }
        }
        if (state_->free.size() > 16) state_->free.erase(state_->free.begin());
    }
    if (!image) image = std::make_unique<Image>(width_, height_, format_);
    std::weak_ptr<State> weak = state_;
    return std::shared_ptr<Image>(image.release(), [weak](Image* img) {
        if (auto state = weak.lock()) {
            std::lock_guard lock(state->mutex);
            state->free.emplace_back(img);
        } else {
            delete img;
        }
    });
}

}  // namespace vistrel::media

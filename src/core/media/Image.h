#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct AVFrame;

namespace vistrel::media {

// The layouts a picture can have.
enum class PixelFormat {
    bgra,    // one plane, 32 bits a pixel in memory order B, G, R, A
    yuv420,  // three planes Y, U, V, chroma at half width and height (an encoder's input)
};

// One picture. BGRA by default: memory order B, G, R, A (a premultiplied ARGB32 QImage has the
// same layout on little-endian machines, so drawing code can wrap it without a copy).
// data()/stride()/row() are the first plane; plane(i)/planeStride(i) reach the others.
class Image {
public:
    Image(int width, int height, PixelFormat format = PixelFormat::bgra);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    int width() const;
    int height() const;
    PixelFormat format() const { return format_; }
    int stride() const;  // bytes per row
    uint8_t* data();
    const uint8_t* data() const;
    uint8_t* plane(int index);
    int planeStride(int index) const;
    uint8_t* row(int y) { return data() + static_cast<std::ptrdiff_t>(y) * stride(); }
    const uint8_t* row(int y) const { return data() + static_cast<std::ptrdiff_t>(y) * stride(); }
    void fill(uint32_t argb);  // BGRA images; 0 = fully transparent

    // The frame that owns the pixels (AV_PIX_FMT_BGRA or AV_PIX_FMT_YUV420P).
    AVFrame* frame() { return frame_; }
    const AVFrame* frame() const { return frame_; }

private:
    AVFrame* frame_;
    PixelFormat format_;
};

// Hands out images of one size and format and takes them back when the last reference goes, so
// a pipeline allocates its frames once. An image whose pixels an encoder or filter still
// references is not handed out again until it lets go. The pool's state outlives the pool while
// images are out.
class ImagePool {
public:
    ImagePool(int width, int height, PixelFormat format = PixelFormat::bgra);
    std::shared_ptr<Image> acquire();
    int width() const { return width_; }
    int height() const { return height_; }
    PixelFormat format() const { return format_; }

private:
    struct State {
        std::mutex mutex;
        std::vector<std::unique_ptr<Image>> free;
    };
    int width_;
    int height_;
    PixelFormat format_;
    std::shared_ptr<State> state_;
};

using ImageRef = std::shared_ptr<Image>;

}  // namespace vistrel::media

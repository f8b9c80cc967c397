#include "core/media/PictureConverter.h"

#include "core/media/FFmpeg.h"
#include "core/media/SwsConvert.h"

namespace vistrel::media {

struct PictureConverter::Impl {
    Impl(int width, int height) : pool(width, height, PixelFormat::yuv420p) {}
    ImagePool pool;
    FromBgraConverter converter;
};

PictureConverter::PictureConverter(int width, int height) {
    if ((width & ~1) < 2 || (height & ~1) < 2) throw MediaError("The movie size is too small");
    impl_ = std::make_unique<Impl>(width & ~1, height & ~1);
}

PictureConverter::~PictureConverter() = default;
int PictureConverter::width() const { return impl_->pool.width(); }
int PictureConverter::height() const { return impl_->pool.height(); }

ImageRef PictureConverter::convert(const std::uint8_t* pixels, int stride, int width, int height) {
    if (!pixels || width < this->width() || height < this->height()) return nullptr;
    ImageRef image;
    try {
        image = impl_->pool.acquire();
    } catch (const MediaError&) {
        return nullptr;  // out of memory
    }
    if (!impl_->converter.convertScreen(pixels, stride, this->width(), this->height(), frameOf(*image)))
        return nullptr;
    return image;
}

}  // namespace vistrel::media

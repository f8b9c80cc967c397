#include "core/media/Picture.h"

#include "core/media/PictureFrame.h"
#include "core/media/Recycler.h"
#include "core/media/SwsConvert.h"

namespace vistrel::media {

namespace {
// Pictures kept for reuse: those waiting for the writer and the encoder's own look-ahead (x265
// holds a few), beyond which they are freed.
constexpr std::size_t kRecycledPictures = 16;
}  // namespace

Picture::Picture(std::unique_ptr<Frame> frame) : frame_(std::move(frame)) {}
Picture::~Picture() = default;
int Picture::width() const { return frame_->frame->width; }
int Picture::height() const { return frame_->frame->height; }

struct PictureConverter::Impl {
    int width = 0;
    int height = 0;
    FromBgraConverter converter;
    // Pictures handed back by the writer, for the next frames. A picture the encoder still
    // references is not reused until it lets go.
    Recycler<Picture> recycled{kRecycledPictures};

    std::unique_ptr<Picture> takeRecycled() {
        return recycled.take(
            [](const Picture& p) { return av_frame_is_writable(p.frame().frame.get()) != 0; });
    }

    // A new picture of the converter's size; none when out of memory.
    std::unique_ptr<Picture> newPicture() const {
        auto frame = std::make_unique<Picture::Frame>();
        frame->frame.reset(av_frame_alloc());
        AVFrame* yuv = frame->frame.get();
        if (!yuv) return nullptr;
        yuv->format = AV_PIX_FMT_YUV420P;
        yuv->width = width;
        yuv->height = height;
        yuv->color_primaries = AVCOL_PRI_BT709;
        yuv->color_trc = AVCOL_TRC_BT709;
        yuv->colorspace = AVCOL_SPC_BT709;
        yuv->color_range = AVCOL_RANGE_MPEG;
        if (av_frame_get_buffer(yuv, 0) < 0) return nullptr;
        return std::make_unique<Picture>(std::move(frame));
    }
};

PictureConverter::PictureConverter(int width, int height) : impl_(std::make_unique<Impl>()) {
    impl_->width = width & ~1;
    impl_->height = height & ~1;
    if (impl_->width < 2 || impl_->height < 2) throw MediaError("The movie size is too small");
}

PictureConverter::~PictureConverter() = default;
int PictureConverter::width() const { return impl_->width; }
int PictureConverter::height() const { return impl_->height; }

PictureRef PictureConverter::convert(const std::uint8_t* pixels, int stride, int width, int height) {
    if (!pixels || width < impl_->width || height < impl_->height) return nullptr;
    std::unique_ptr<Picture> picture = impl_->takeRecycled();
    if (!picture) picture = impl_->newPicture();
    if (!picture) return nullptr;
    if (!impl_->converter.convertScreen(pixels, stride, impl_->width, impl_->height,
                                        picture->frame().frame.get()))
        return nullptr;
    return impl_->recycled.share(std::move(picture));
}

}  // namespace vistrel::media

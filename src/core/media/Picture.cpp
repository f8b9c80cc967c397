#include "core/media/Picture.h"

#include "core/media/PictureFrame.h"

namespace vistrel::media {

Picture::Picture(std::unique_ptr<Frame> frame) : frame_(std::move(frame)) {}
Picture::~Picture() = default;
int Picture::width() const { return frame_->frame->width; }
int Picture::height() const { return frame_->frame->height; }

}  // namespace vistrel::media

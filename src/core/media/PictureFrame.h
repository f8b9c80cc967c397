#pragma once

// Inside the media core: what a Picture holds.

#include "core/media/FFmpeg.h"
#include "core/media/Picture.h"

namespace vistrel::media {

struct Picture::Frame {
    FramePtr frame;
};

}  // namespace vistrel::media

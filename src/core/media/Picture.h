#pragma once

#include <memory>

namespace vistrel::media {

// A picture in an encoder's own format that callers only pass on (a GIF palette and the frames
// mapped to it). Its pixels stay inside the media core.
class Picture {
public:
    struct Frame;  // the media core's frame that holds the pixels
    explicit Picture(std::unique_ptr<Frame> frame);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    int width() const;
    int height() const;
    Frame& frame() { return *frame_; }
    const Frame& frame() const { return *frame_; }

private:
    std::unique_ptr<Frame> frame_;
};

}  // namespace vistrel::media

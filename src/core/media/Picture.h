#pragma once

#include <cstdint>
#include <memory>

namespace vistrel::media {

// A picture in a video encoder's own format (YUV 4:2:0, BT.709, limited range), made by a
// PictureConverter and written by a LiveMovieWriter. Its pixels stay inside the media core.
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

using PictureRef = std::shared_ptr<const Picture>;

// Converts packed 32-bit B, G, R, x pixels (a screen grab) to encoder pictures of one size. The
// pictures are reused once every holder has let go of them (and the encoder no longer references
// their pixels), so a recording allocates them once. Not thread-safe: one converter per thread.
class PictureConverter {
public:
    // Pictures of `width` × `height`, rounded down to even sides (4:2:0 needs them: an odd last
    // column or row is left out). Throws MediaError when that leaves less than 2 × 2.
    PictureConverter(int width, int height);
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;

    int width() const;
    int height() const;

    // The picture of `pixels` (`stride` bytes per row, `width` × `height`), cropped to the top
    // left of the converter's size. Null when the source is smaller than that or out of memory.
    PictureRef convert(const std::uint8_t* pixels, int stride, int width, int height);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vistrel::media

#pragma once

// The two passes of an animated GIF: one palette for the whole animation (every colour of every
// frame counted), then each frame mapped to it, and the GIF file the mapped frames go into. Times
// are in centiseconds, the GIF's own unit.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/media/Image.h"
#include "core/media/Picture.h"

namespace vistrel::media {

// Pass 1: the palette of pictures of one size, given in order.
class GifPaletteMaker {
public:
    GifPaletteMaker(int width, int height);
    ~GifPaletteMaker();
    GifPaletteMaker(const GifPaletteMaker&) = delete;
    GifPaletteMaker& operator=(const GifPaletteMaker&) = delete;

    // Counts the colours of `picture`, shown at `pts`.
    void add(Image& picture, int64_t pts);
    // The palette (a picture of 256 colours). Throws MediaError.
    std::unique_ptr<Picture> finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Pass 2 for a run of consecutive pictures (the first shown at `firstPts`, one every `delay`):
// each mapped to `palette`. Runs are independent, so they can be mapped on several threads at
// once. `images` is emptied.
std::vector<std::unique_ptr<Picture>> mapToGifPalette(std::vector<ImageRef>& images, int64_t firstPts,
                                                      int64_t delay, const Picture& palette);

// The GIF file: every frame lasts `delay`; `loop`: plays forever, else once. Written under a
// temporary name and renamed into place by finish() (see Muxer).
class GifWriter {
public:
    GifWriter(const std::filesystem::path& to, int width, int height, int64_t delay, bool loop);
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // One mapped picture, in order, shown at `pts`.
    void write(const Picture& picture, int64_t pts);
    // Drains the encoder: the last frame is written.
    void end();
    // Puts the file in place.
    void finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vistrel::media

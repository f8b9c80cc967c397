#pragma once

#include <map>
#include <memory>
#include <utility>

#include "core/media/FFmpeg.h"
#include "core/media/Image.h"
#include "core/media/SwsConvert.h"

namespace vistrel::media {

// Codes ProRes pictures that are mostly fully transparent (the cursor layer) by coding only the
// slices that hold something. ProRes codes every slice on its own (its DC prediction and its
// quantiser stay within the slice), so a slice of an empty area always comes out as the same bytes:
// those are taken from one coded empty picture, the others from coding just the rectangle of
// slices with content, and the frame is put together from both. Pictures with content in most
// slices are coded whole. The result is byte for byte what coding the whole picture gives.
class ProResSplicer {
public:
    // `settings`: an opened prores_aw context whose settings (profile, size, tags) are copied.
    ProResSplicer(const AVCodecContext* settings, const AVCodec* codec);

    // The packet of one picture (straight alpha, BGRA) at `pts`.
    PacketPtr encode(const Image& picture, int64_t pts);

    int64_t splicedPictures() const { return spliced_; }

private:
    struct Coder {
        CodecContextPtr context;
        FramePtr frame;
        FromBgraConverter converter;
    };
    struct Layout {
        std::size_t pictureHeader = 0;                            // offset of the picture header
        std::vector<std::pair<std::size_t, std::size_t>> slices;  // offset and size, in coding order
    };
    Coder& coderFor(int width, int height);
    PacketPtr encodeWhole(const Image& picture, int64_t pts);
    static bool parse(const AVPacket* packet, int width, int height, Layout& layout);

    const AVCodecContext* settings_;
    const AVCodec* codec_;
    int mbWidth_, mbHeight_;
    std::vector<int> sliceStart_, sliceWidth_;  // of one row, in macroblocks
    std::map<std::pair<int, int>, Coder> coders_;
    PacketPtr empty_;
    Layout emptyLayout_;
    std::unique_ptr<Image> scratch_;
    int64_t spliced_ = 0;
};

}  // namespace vistrel::media

#include "core/media/ProResSplicer.h"

#include <algorithm>
#include <cstring>

namespace vistrel::media {

namespace {

uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
void putBe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24), p[1] = static_cast<uint8_t>(v >> 16),
    p[2] = static_cast<uint8_t>(v >> 8), p[3] = static_cast<uint8_t>(v);
}
void putBe16(uint8_t* p, uint16_t v) { p[0] = static_cast<uint8_t>(v >> 8), p[1] = static_cast<uint8_t>(v); }

// Slices of one macroblock row: 8 macroblocks wide, the rest of the row in halving widths.
void rowSlices(int mbWidth, std::vector<int>& start, std::vector<int>& width) {
    int x = 0;
    for (int w = 8; w >= 1; w /= 2)
        while (mbWidth - x >= w && (w == 8 || (mbWidth - x) < 2 * w)) {
            start.push_back(x);
            width.push_back(w);
            x += w;
        }
}

bool regionEmpty(const Image& picture, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(picture.row(y));
        for (int x = x0; x < x1; ++x)
            if (row[x]) return false;
    }
    return true;
}

}  // namespace

ProResSplicer::ProResSplicer(const AVCodecContext* settings, const AVCodec* codec)
    : settings_(settings),
      codec_(codec),
      mbWidth_((settings->width + 15) / 16),
      mbHeight_((settings->height + 15) / 16) {
    rowSlices(mbWidth_, sliceStart_, sliceWidth_);
}

ProResSplicer::Coder& ProResSplicer::coderFor(int width, int height) {
    auto key = std::pair{width, height};
    if (auto it = coders_.find(key); it != coders_.end()) return it->second;
    if (coders_.size() > 16) coders_.clear();
    Coder coder;
    coder.context = openSingleThreadedEncoder(*settings_, codec_, width, height, "ProRes encoder");
    AVCodecContext* c = coder.context.get();
    coder.frame = makeFrame();
    coder.frame->format = c->pix_fmt;
    coder.frame->width = width;
    coder.frame->height = height;
    coder.frame->color_primaries = c->color_primaries;
    coder.frame->color_trc = c->color_trc;
    coder.frame->colorspace = c->colorspace;
    coder.frame->color_range = c->color_range;
    check(av_frame_get_buffer(coder.frame.get(), 0), "Could not allocate an encoder picture");
    return coders_.emplace(key, std::move(coder)).first->second;
}

PacketPtr ProResSplicer::encodeWhole(const Image& picture, int64_t pts) {
    Coder& coder = coderFor(picture.width(), picture.height());
    check(av_frame_make_writable(coder.frame.get()), "Could not prepare a picture for encoding");
    coder.converter.convert(picture, coder.frame.get());
    coder.frame->pts = pts;
    check(avcodec_send_frame(coder.context.get(), coder.frame.get()), "Could not encode a picture");
    PacketPtr packet = makePacket();
    check(avcodec_receive_packet(coder.context.get(), packet.get()), "Could not encode a picture");
    return packet;
}

bool ProResSplicer::parse(const AVPacket* packet, int width, int height, Layout& layout) {
    const uint8_t* d = packet->data;
    const std::size_t n = static_cast<std::size_t>(packet->size);
    if (n < 8 || be32(d) != n || std::memcmp(d + 4, "icpf", 4) != 0) return false;
    std::size_t p = 8 + be16(d + 8);
    if (p + 8 > n) return false;
    const std::size_t headerSize = d[p] >> 3;
    const std::size_t count = be16(d + p + 5);
    std::vector<int> start, widths;
    rowSlices((width + 15) / 16, start, widths);
    if (count != start.size() * static_cast<std::size_t>((height + 15) / 16)) return false;
    std::size_t offset = p + headerSize + 2 * count;
    layout.pictureHeader = p;
    layout.slices.clear();
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t size = be16(d + p + headerSize + 2 * i);
        layout.slices.emplace_back(offset, size);
        offset += size;
    }
    return offset == n;
}

PacketPtr ProResSplicer::encode(const Image& picture, int64_t pts) {
    const int w = picture.width(), h = picture.height();
    const int slicesPerRow = static_cast<int>(sliceStart_.size());
    // Which slices hold something, and the rectangle of slices around them.
    int row0 = mbHeight_, row1 = -1, col0 = slicesPerRow, col1 = -1, busy = 0;
    for (int r = 0; r < mbHeight_; ++r)
        for (int k = 0; k < slicesPerRow; ++k) {
            int x0 = sliceStart_[k] * 16, x1 = std::min(w, (sliceStart_[k] + sliceWidth_[k]) * 16);
            if (regionEmpty(picture, x0, r * 16, x1, std::min(h, r * 16 + 16))) continue;
            ++busy;
            row0 = std::min(row0, r), row1 = std::max(row1, r), col0 = std::min(col0, k),
            col1 = std::max(col1, k);
        }
    if (!empty_) {
        Image blank(w, h);
        blank.fill(0);
        empty_ = encodeWhole(blank, 0);
        if (!parse(empty_.get(), w, h, emptyLayout_)) empty_.reset();
    }
    const int boxSlices = busy ? (row1 - row0 + 1) * (col1 - col0 + 1) : 0;
    // Macroblocks cut by the picture's edge are coded from memory beyond the picture, which differs
    // between a part and the whole: content there is coded with the whole picture.
    const bool partialEdge =
        busy && ((w % 16 && col1 == slicesPerRow - 1) || (h % 16 && row1 == mbHeight_ - 1));
    if (!empty_ || partialEdge || boxSlices * 2 > slicesPerRow * mbHeight_) return encodeWhole(picture, pts);

    // Code the rectangle of busy slices as a picture of its own.
    Layout boxLayout;
    PacketPtr box;
    int boxX0 = 0, boxW = 0, boxH = 0;
    if (busy) {
        boxX0 = sliceStart_[col0] * 16;
        const int boxX1 = std::min(w, (sliceStart_[col1] + sliceWidth_[col1]) * 16);
        const int boxY0 = row0 * 16, boxY1 = std::min(h, row1 * 16 + 16);
        boxW = boxX1 - boxX0;
        boxH = boxY1 - boxY0;
        if (!scratch_ || scratch_->width() != boxW || scratch_->height() != boxH)
            scratch_ = std::make_unique<Image>(boxW, boxH);
        for (int y = 0; y < boxH; ++y)
            std::memcpy(scratch_->row(y), picture.row(boxY0 + y) + static_cast<std::ptrdiff_t>(boxX0) * 4,
                        static_cast<std::size_t>(boxW) * 4);
        box = encodeWhole(*scratch_, pts);
        if (!parse(box.get(), boxW, boxH, boxLayout)) return encodeWhole(picture, pts);
    }

    // Frame header and picture header of the empty picture, then the slice table and the slices.
    const uint8_t* e = empty_->data;
    const std::size_t p = emptyLayout_.pictureHeader;
    const std::size_t headerSize = e[p] >> 3;
    const std::size_t count = emptyLayout_.slices.size();
    std::vector<std::pair<const uint8_t*, std::size_t>> pieces(count);
    const int boxSlicesPerRow = busy ? col1 - col0 + 1 : 0;
    std::size_t total = p + headerSize + 2 * count;
    for (int r = 0; r < mbHeight_; ++r)
        for (int k = 0; k < slicesPerRow; ++k) {
            const std::size_t i = static_cast<std::size_t>(r * slicesPerRow + k);
            if (busy && r >= row0 && r <= row1 && k >= col0 && k <= col1) {
                auto [offset, size] =
                    boxLayout.slices[static_cast<std::size_t>((r - row0) * boxSlicesPerRow + (k - col0))];
                pieces[i] = {box->data + offset, size};
            } else {
                auto [offset, size] = emptyLayout_.slices[i];
                pieces[i] = {e + offset, size};
            }
            total += pieces[i].second;
        }
    PacketPtr out = makePacket();
    check(av_new_packet(out.get(), static_cast<int>(total)), "Could not allocate a packet");
    uint8_t* o = out->data;
    std::memcpy(o, e, p + headerSize);
    putBe32(o, static_cast<uint32_t>(total));
    putBe32(o + p + 1, static_cast<uint32_t>(total - p));
    std::size_t at = p + headerSize + 2 * count;
    for (std::size_t i = 0; i < count; ++i) {
        putBe16(o + p + headerSize + 2 * i, static_cast<uint16_t>(pieces[i].second));
        std::memcpy(o + at, pieces[i].first, pieces[i].second);
        at += pieces[i].second;
    }
    out->pts = out->dts = pts;
    out->flags |= AV_PKT_FLAG_KEY;
    ++spliced_;
    return out;
}

}  // namespace vistrel::media

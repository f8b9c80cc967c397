#pragma once

// A movie for watching the preview follow a drag of its scrub bar's handle: 10 s of 1920 × 1080 at
// 30 fps with a key frame every 2 s, as a recording is written, each picture showing its own
// number in a band across its middle (nine blocks, white for a 1 and black for a 0, most
// significant first, and below them the same blocks inverted, so that a read of a picture half
// drawn is known as none) on a ground of one colour, by which the preview's picture is found. A
// busy movie moves a pattern of colours over the ground inside a margin of it, which costs each
// picture's decoding what a changing screen's costs.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include <QRect>

#include "SeenAndHeard.h"
#include "media/TestMedia.h"

namespace vistrel::test::dragmovie {

inline constexpr int kFramesPerSecond = 30;
inline constexpr int kKeyFrameInterval = 2 * kFramesPerSecond;
inline constexpr int kFrames = 10 * kFramesPerSecond;
inline constexpr double kSeconds = static_cast<double>(kFrames) / kFramesPerSecond;
inline constexpr int kWidth = 1920, kHeight = 1080;
inline const std::uint32_t kGround = rgbOf(40, 130, 220);

// The band of blocks in the movie's pixels: kBits blocks of kBlock × kRow from kBandLeft, the
// number's row from kFirstRow, the inverted row kRow further down.
inline constexpr int kBits = 9, kBlock = 160, kRow = 120, kBandLeft = 240, kFirstRow = 420;
inline constexpr int kMargin = 100;  // the ground's edge around a busy movie's pattern

// The picture on screen at `seconds` (the latest at or before it) and the key picture it is
// decoded from.
inline int pictureAt(double seconds) {
    return std::clamp(static_cast<int>(seconds * kFramesPerSecond + 1e-6), 0, kFrames - 1);
}
inline int keyPictureAt(double seconds) { return pictureAt(seconds) / kKeyFrameInterval * kKeyFrameInterval; }

inline bool inBand(int x, int y) {
    return x >= kBandLeft && x < kBandLeft + kBits * kBlock && y >= kFirstRow && y < kFirstRow + 2 * kRow;
}

inline void make(const std::filesystem::path& file, bool busy = false, const std::string& codec = "libx264") {
    media::MovieSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.fps = kFramesPerSecond;
    spec.keyFrameInterval = kKeyFrameInterval;
    spec.seconds = kSeconds;
    spec.videoCodec = codec;
    spec.picture = [busy](int index, std::uint8_t* rgb, int stride, int width, int height) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::uint8_t* p = rgb + y * stride + x * 3;
                std::uint32_t c = kGround;
                if (inBand(x, y)) {
                    const int bit = kBits - 1 - (x - kBandLeft) / kBlock;
                    const bool one = (index >> bit & 1) != (y >= kFirstRow + kRow);
                    c = one ? rgbOf(255, 255, 255) : rgbOf(0, 0, 0);
                } else if (busy && x >= kMargin && x < width - kMargin && y >= kMargin &&
                           y < height - kMargin) {
                    c = rgbOf((x * 3 + index * 7) & 0xff, (y * 5 + x + index * 11) & 0xff,
                              ((x ^ y) + index) & 0xff);
                }
                p[0] = static_cast<std::uint8_t>(c >> 16), p[1] = static_cast<std::uint8_t>(c >> 8),
                p[2] = static_cast<std::uint8_t>(c);
            }
    };
    media::makeMovie(file, spec);
}

// Where to read the number of the picture the preview shows in `picture` (root coordinates): from
// the centre of the number's row to the centre of the inverted one, across the blocks.
inline QRect band(const QRect& picture) {
    const auto at = [&](int x, int y) {
        return QPoint(picture.x() + x * picture.width() / kWidth,
                      picture.y() + y * picture.height() / kHeight);
    };
    const QPoint from = at(kBandLeft, kFirstRow + kRow / 2);
    const QPoint to = at(kBandLeft + kBits * kBlock, kFirstRow + kRow + kRow / 2);
    return QRect(from, QPoint(to.x() - 1, to.y()));
}

// The number a read of `band` shows (its pixels as ScreenWatch gives them); -1 for none.
inline std::int64_t numberShown(const std::uint8_t* pixels, int width, int height) {
    std::int64_t number = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        const int x = (2 * bit + 1) * width / (2 * kBits);
        const auto level = [&](int y) {
            const std::uint8_t* p = pixels + (static_cast<std::ptrdiff_t>(y) * width + x) * 4;
            return (p[0] + p[1] + p[2]) / 3;
        };
        const int top = level(0), bottom = level(height - 1);
        const bool one = top > 180 && bottom < 75, zero = top < 75 && bottom > 180;
        if (!one && !zero) return -1;
        number = number << 1 | (one ? 1 : 0);
    }
    return number < kFrames ? number : -1;
}

}  // namespace vistrel::test::dragmovie

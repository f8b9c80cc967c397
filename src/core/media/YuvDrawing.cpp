#include "core/media/YuvDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/media/MediaError.h"

namespace vistrel::media {

namespace {

void requireYuv(const Image& image) {
    if (image.format() != PixelFormat::yuv420p) throw MediaError("The picture is not yuv420p");
}

uint8_t clamp8(float v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// BT.709, limited range: 8-bit R'G'B' (0…255) to Y' and to the chroma differences.
constexpr float kYr = 0.182586f, kYg = 0.614231f, kYb = 0.062007f;
constexpr float kCbr = -0.100644f, kCbg = -0.338572f, kCbb = 0.439216f;
constexpr float kCrr = 0.439216f, kCrg = -0.398942f, kCrb = -0.040274f;

// One plane's bilinear scaling: the continuous region (fx, fy, fw, fh) of the source plane onto the
// whole destination plane, sampling at pixel centres, edges clamped.
void scalePlane(const uint8_t* src, int srcStride, int sw, int sh, double fx, double fy, double fw, double fh,
                uint8_t* dst, int dstStride, int dw, int dh) {
    std::vector<int> x0(static_cast<std::size_t>(dw)), x1(static_cast<std::size_t>(dw));
    std::vector<uint32_t> xw(static_cast<std::size_t>(dw));
    for (int j = 0; j < dw; ++j) {
        double u = fx + (j + 0.5) * fw / dw - 0.5;
        u = std::clamp(u, 0.0, static_cast<double>(sw - 1));
        const int a = static_cast<int>(std::floor(u));
        x0[j] = a;
        x1[j] = std::min(a + 1, sw - 1);
        xw[j] = static_cast<uint32_t>(std::lround((u - a) * 256));
    }
    // Horizontally filtered source rows (×256), the last two kept: neighbouring output rows mostly
    // read the same two source rows.
    std::vector<uint32_t> rows[2] = {std::vector<uint32_t>(static_cast<std::size_t>(dw)),
                                     std::vector<uint32_t>(static_cast<std::size_t>(dw))};
    int rowOf[2] = {-1, -1};
    auto filtered = [&](int y) -> const uint32_t* {
        for (int k = 0; k < 2; ++k)
            if (rowOf[k] == y) return rows[k].data();
        const int k = rowOf[0] == -1 ? 0 : (rowOf[1] == -1 ? 1 : (rowOf[0] < rowOf[1] ? 0 : 1));
        const uint8_t* s = src + static_cast<std::ptrdiff_t>(y) * srcStride;
        uint32_t* out = rows[k].data();
        for (int j = 0; j < dw; ++j) out[j] = s[x0[j]] * (256 - xw[j]) + s[x1[j]] * xw[j];
        rowOf[k] = y;
        return out;
    };
    for (int i = 0; i < dh; ++i) {
        double v = fy + (i + 0.5) * fh / dh - 0.5;
        v = std::clamp(v, 0.0, static_cast<double>(sh - 1));
        const int a = static_cast<int>(std::floor(v));
        const int b = std::min(a + 1, sh - 1);
        const uint32_t g = static_cast<uint32_t>(std::lround((v - a) * 256));
        const uint32_t* top = filtered(a);
        const uint32_t* bottom = filtered(b);
        uint8_t* d = dst + static_cast<std::ptrdiff_t>(i) * dstStride;
        for (int j = 0; j < dw; ++j)
            d[j] = static_cast<uint8_t>((top[j] * (256 - g) + bottom[j] * g + 32768) >> 16);
    }
}

}  // namespace

void blendOver(Image& target, const uint8_t* bgra, int stride, int width, int height, int x, int y) {
    requireYuv(target);
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + width, target.width()), y1 = std::min(y + height, target.height());
    if (x0 >= x1 || y0 >= y1) return;
    auto pixel = [&](int px, int py) {
        return bgra + static_cast<std::ptrdiff_t>(py - y) * stride + (px - x) * 4;
    };

    uint8_t* luma = target.plane(0);
    const int lumaStride = target.planeStride(0);
    for (int py = y0; py < y1; ++py) {
        uint8_t* d = luma + static_cast<std::ptrdiff_t>(py) * lumaStride;
        const uint8_t* s = pixel(x0, py);
        for (int px = x0; px < x1; ++px, s += 4) {
            const int a = s[3];
            if (a == 0) continue;
            d[px] = clamp8(d[px] * (255 - a) / 255.0f + 16.0f * a / 255.0f + kYr * s[2] + kYg * s[1] +
                           kYb * s[0]);
        }
    }

    uint8_t* cb = target.plane(1);
    uint8_t* cr = target.plane(2);
    const int cbStride = target.planeStride(1), crStride = target.planeStride(2);
    for (int cy = y0 / 2; cy <= (y1 - 1) / 2; ++cy) {
        for (int cx = x0 / 2; cx <= (x1 - 1) / 2; ++cx) {
            float alpha = 0, u = 0, v = 0;
            for (int py = 2 * cy; py < 2 * cy + 2; ++py) {
                if (py < y0 || py >= y1) continue;
                for (int px = 2 * cx; px < 2 * cx + 2; ++px) {
                    if (px < x0 || px >= x1) continue;
                    const uint8_t* s = pixel(px, py);
                    if (s[3] == 0) continue;
                    const float a = s[3] / 255.0f;
                    alpha += a;
                    u += 128.0f * a + kCbr * s[2] + kCbg * s[1] + kCbb * s[0];
                    v += 128.0f * a + kCrr * s[2] + kCrg * s[1] + kCrb * s[0];
                }
            }
            if (alpha == 0) continue;
            uint8_t& du = cb[static_cast<std::ptrdiff_t>(cy) * cbStride + cx];
            uint8_t& dv = cr[static_cast<std::ptrdiff_t>(cy) * crStride + cx];
            du = clamp8(du * (1 - alpha / 4) + u / 4);
            dv = clamp8(dv * (1 - alpha / 4) + v / 4);
        }
    }
}

void scaleRegion(const Image& source, double x, double y, double w, double h, Image& output) {
    requireYuv(source);
    requireYuv(output);
    for (int p = 0; p < 3; ++p) {
        const int shift = p == 0 ? 0 : 1;
        const int sw = (source.width() + shift) >> shift, sh = (source.height() + shift) >> shift;
        const int dw = (output.width() + shift) >> shift, dh = (output.height() + shift) >> shift;
        const double scale = p == 0 ? 1.0 : 0.5;
        scalePlane(source.plane(p), source.planeStride(p), sw, sh, x * scale, y * scale, w * scale, h * scale,
                   output.plane(p), output.planeStride(p), dw, dh);
    }
}

void copyPicture(const Image& source, Image& output) {
    if (source.format() != output.format() || source.width() != output.width() ||
        source.height() != output.height())
        throw MediaError("Pictures of different sizes or formats cannot be copied");
    if (source.format() == PixelFormat::bgra) {
        const std::size_t bytes = static_cast<std::size_t>(source.width()) * 4;
        for (int r = 0; r < source.height(); ++r) std::memcpy(output.row(r), source.row(r), bytes);
        return;
    }
    for (int p = 0; p < 3; ++p) {
        const int shift = p == 0 ? 0 : 1;
        const std::size_t bytes = static_cast<std::size_t>((source.width() + shift) >> shift);
        const int rows = (source.height() + shift) >> shift;
        for (int r = 0; r < rows; ++r)
            std::memcpy(output.plane(p) + static_cast<std::ptrdiff_t>(r) * output.planeStride(p),
                        source.plane(p) + static_cast<std::ptrdiff_t>(r) * source.planeStride(p), bytes);
    }
}

}  // namespace vistrel::media

#pragma once

// CPU versions of the preview shader library's functions, written from their definitions, to
// check what the GPU draws. Textures are premultiplied RGBA images, top row first; sampling is
// bilinear with clamp to edge, like the renderer's sampler.

#include <algorithm>
#include <array>
#include <cmath>

#include <QImage>

namespace vistrel::test::shader {

struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;
};

inline Rgba mix(Rgba x, Rgba y, double t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

inline double hermiteStep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

inline Rgba texel(const QImage& image, int x, int y) {
    x = std::clamp(x, 0, image.width() - 1);
    y = std::clamp(y, 0, image.height() - 1);
    const uchar* p = image.constScanLine(y) + 4 * x;  // RGBA8888
    return {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0};
}

inline Rgba sample(const QImage& image, double u, double v) {
    const double x = u * image.width() - 0.5;
    const double y = v * image.height() - 0.5;
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    const Rgba top = mix(texel(image, x0, y0), texel(image, x0 + 1, y0), fx);
    const Rgba bottom = mix(texel(image, x0, y0 + 1), texel(image, x0 + 1, y0 + 1), fx);
    return mix(top, bottom, fy);
}

inline Rgba background(Rgba color, bool gradient, double u, double v) {
    if (!gradient) return color;
    const double g = 1 - hermiteStep(0, 0.7, std::hypot(u - 0.5, v - 0.5));
    const double k = 1 + 0.2 * g * 0.3;
    return {color.r * k, color.g * k, color.b * k, color.a};
}

inline Rgba roundedCorners(const QImage& image, double radius, double w, double h, double u, double v) {
    Rgba c = sample(image, u, v);
    const double px = u * w, py = v * h;
    const double dx = std::min(px, w - px), dy = std::min(py, h - py);
    if (dx < radius && dy < radius) {
        const double d = std::hypot(dx - radius, dy - radius);
        double k = 1;
        if (d > radius)
            k = 0;
        else if (d > radius - 1)
            k = 1 - (d - (radius - 1));
        c = {c.r * k, c.g * k, c.b * k, c.a * k};
    }
    return c;
}

struct Shadow {
    double offsetX = 0, offsetY = 4, blur = 20, opacity = 0.3, padding = 40;
};

inline Rgba dropShadow(const QImage& image, const Shadow& s, double u, double v) {
    const double W = image.width(), H = image.height();
    const double minU = s.padding / W, minV = s.padding / H;
    const double sizeU = 1 - 2 * minU, sizeV = 1 - 2 * minV;
    const double cu = (u - minU) / sizeU, cv = (v - minV) / sizeV;
    const double su = cu - s.offsetX / W, sv = cv - s.offsetY / H;
    const double blur = s.blur / std::max(W, H);
    double alpha = 0;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j) alpha += sample(image, su + i * blur, sv + j * blur).a;
    const Rgba shadow{0, 0, 0, alpha / 9 * s.opacity};
    Rgba content;
    if (cu >= 0 && cu <= 1 && cv >= 0 && cv <= 1) content = sample(image, cu, cv);
    return mix(shadow, content, content.a);
}

inline Rgba motionBlur(const QImage& current, const QImage& previous, double strength, double u, double v) {
    return mix(sample(current, u, v), sample(previous, u, v), strength * 0.5);
}

struct Cursor {
    double x = 0, y = 0, hotspotX = 0, hotspotY = 0, scale = 1;
    bool clicking = false;
    double clickScale = 1;
};

inline Rgba cursorComposite(const QImage& cursor, const Cursor& c, double vw, double vh, double u, double v) {
    double cw = cursor.width() * c.scale, ch = cursor.height() * c.scale;
    if (c.clicking) {
        cw *= c.clickScale;
        ch *= c.clickScale;
    }
    const double minU = (c.x - c.hotspotX * c.scale) / vw, minV = (c.y - c.hotspotY * c.scale) / vh;
    const double sizeU = cw / vw, sizeV = ch / vh;
    if (u < minU || v < minV || u > minU + sizeU || v > minV + sizeV) return {};
    const double tu = (u - minU) / sizeU, tv = (v - minV) / sizeV;
    Rgba color = sample(cursor, tu, tv);
    if (c.clicking) {
        const double glow = hermiteStep(0.5, 0, std::hypot(tu - 0.5, tv - 0.5)) * 0.3;
        color.r += glow;
        color.g += glow;
        color.b += glow;
    }
    return color;
}

}  // namespace vistrel::test::shader

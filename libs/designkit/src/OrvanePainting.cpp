#include "designkit/OrvanePainting.h"

#include <algorithm>
#include <cmath>

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QCache>
#include <QFile>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace vistrel::designkit {

QPainterPath continuousRoundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    if (rect.isEmpty()) return path;
    const double limit = std::min(rect.width(), rect.height()) / 2;
    radius = std::max(0.0, radius);
    // The smoothed corner reaches 1.5287 r along each edge; when that does not fit, a plain
    // circular corner (capped at a capsule) is the closest shape.
    if (radius * 1.52866483 > limit) {
        path.addRoundedRect(rect, std::min(radius, limit), std::min(radius, limit));
        return path;
    }
    if (radius == 0) {
        path.addRect(rect);
        return path;
    }
    const double r = radius;
    // One corner in local coordinates: `o` is the corner, `u` runs along the edge towards it and
    // `v` along the next edge away from it.
    auto corner = [&](QPointF o, QPointF u, QPointF v) {
        auto p = [&](double a, double b) { return o - u * a + v * b; };
        path.lineTo(p(1.52866483 * r, 0));
        path.cubicTo(p(1.08849323 * r, 0), p(0.86840689 * r, 0), p(0.63149399 * r, 0.07491100 * r));
        path.cubicTo(p(0.37282392 * r, 0.16905380 * r), p(0.16905380 * r, 0.37282392 * r),
                     p(0.07491100 * r, 0.63149399 * r));
        path.cubicTo(p(0, 0.86840689 * r), p(0, 1.08849323 * r), p(0, 1.52866483 * r));
    };
    path.moveTo(rect.left() + 1.52866483 * r, rect.top());
    corner(rect.topRight(), {1, 0}, {0, 1});
    corner(rect.bottomRight(), {0, 1}, {-1, 0});
    corner(rect.bottomLeft(), {-1, 0}, {0, -1});
    corner(rect.topLeft(), {0, -1}, {1, 0});
    path.closeSubpath();
    return path;
}

void fillPath(QPainter& painter, const QPainterPath& path, const Color& color) {
    if (color.opacity <= 0) return;
    painter.fillPath(path, color.toQColor());
}

void strokeInside(QPainter& painter, const QRectF& rect, double radius, const Color& color, double width) {
    if (color.opacity <= 0) return;
    const double h = width / 2;
    QRectF inner = rect.adjusted(h, h, -h, -h);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color.toQColor(), width));
    painter.drawPath(continuousRoundedRect(inner, std::max(0.0, radius - h)));
    painter.restore();
}

void strokeOutline(QPainter& painter, const QRectF& rect, double radius, const Color& color, double width) {
    if (color.opacity <= 0) return;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color.toQColor(), width));
    painter.drawPath(continuousRoundedRect(rect, radius));
    painter.restore();
}

namespace {

// Three passes of a box blur (each a running sum along rows, then along columns) approximate a
// Gaussian blur of standard deviation `sigma` pixels. Outside the image counts as clear.
void blurAlpha(QImage& image, double sigma) {
    const int passes = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / passes + 1);
    const int half = std::max(0, static_cast<int>(std::lround((ideal - 1) / 2)));
    const int box = 2 * half + 1;
    if (half == 0) return;
    const int width = image.width();
    const int height = image.height();
    std::vector<int> line(static_cast<std::size_t>(std::max(width, height)));
    auto blurLine = [&](uchar* first, int count, int stride) {
        for (int i = 0; i < count; ++i) line[static_cast<std::size_t>(i)] = first[i * stride];
        int sum = 0;
        for (int i = 0; i < std::min(half + 1, count); ++i) sum += line[static_cast<std::size_t>(i)];
        for (int i = 0; i < count; ++i) {
            first[i * stride] = static_cast<uchar>(sum / box);
            const int entering = i + half + 1;
            const int leaving = i - half;
            if (entering < count) sum += line[static_cast<std::size_t>(entering)];
            if (leaving >= 0) sum -= line[static_cast<std::size_t>(leaving)];
        }
    };
    const int stride = static_cast<int>(image.bytesPerLine());
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < height; ++y) blurLine(image.scanLine(y), width, 1);
        for (int x = 0; x < width; ++x) blurLine(image.bits() + x, height, stride);
    }
}

struct ShadowKey {
    QPainterPath shape;
    QRgb color;
    double radius;
    double scale;
    bool operator==(const ShadowKey& other) const {
        return color == other.color && radius == other.radius && scale == other.scale && shape == other.shape;
    }
};

struct RenderedShadow {
    QImage image;
    QPointF origin;  // where the image's top left corner goes, before the shadow's offset
};

// A shape's blurred shadow, in `color`, at `scale` device pixels per unit.
RenderedShadow renderShadow(const QPainterPath& shape, const QColor& color, double radius, double scale) {
    // The blur radius is taken as twice the Gaussian's standard deviation; three deviations
    // hold all of it that shows.
    const double sigma = radius / 2;
    const double margin = std::ceil(3 * sigma) + 1;
    const QRectF area = shape.boundingRect().adjusted(-margin, -margin, margin, margin);
    const QSize pixels(static_cast<int>(std::ceil(area.width() * scale)),
                       static_cast<int>(std::ceil(area.height() * scale)));
    QImage mask(pixels, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.translate(-area.topLeft());
        p.fillPath(shape, Qt::black);
    }
    blurAlpha(mask, sigma * scale);
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    {
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, mask);
    }
    image.setDevicePixelRatio(scale);
    return {image, area.topLeft()};
}

}  // namespace

void drawShadow(QPainter& painter, const QPainterPath& shape, const Color& color, double radius, double dx,
                double dy) {
    if (color.opacity <= 0 || shape.isEmpty()) return;
    painter.save();
    painter.translate(dx, dy);
    if (radius <= 0) {
        painter.fillPath(shape, color.toQColor());
        painter.restore();
        return;
    }
    // Rendered at the device's pixels (and any scaling the painter applies), and kept: a face
    // repaints its shadow with every change of what it shows, the shape rarely changes.
    const QTransform& device = painter.deviceTransform();
    const double scale = std::max(1.0, std::sqrt(std::abs(device.determinant())));
    const ShadowKey key{shape, color.toQColor().rgba(), radius, scale};
    thread_local std::vector<std::pair<ShadowKey, RenderedShadow>> kept;
    auto found =
        std::find_if(kept.begin(), kept.end(), [&](const auto& entry) { return entry.first == key; });
    if (found == kept.end()) {
        if (kept.size() >= 8) kept.erase(kept.begin());
        kept.emplace_back(key, renderShadow(shape, color.toQColor(), radius, scale));
        found = kept.end() - 1;
    }
    painter.drawImage(found->second.origin, found->second.image);
    painter.restore();
}

namespace {
QString symbolPath(std::string_view name) {
    return QStringLiteral(":/orvane/symbols/") +
           QString::fromUtf8(name.data(), static_cast<int>(name.size())) + QStringLiteral(".svg");
}
}  // namespace

bool hasSymbol(std::string_view name) { return !name.empty() && QFile::exists(symbolPath(name)); }

namespace {

// One tinted rendering of a symbol at one size; `box` is its size in points.
struct SymbolImage {
    QImage image;
    QSizeF box;
};

std::optional<SymbolImage> renderSymbol(std::string_view name, const QSizeF& size, const QColor& ink,
                                        qreal dpr) {
    QSvgRenderer renderer(symbolPath(name));
    if (!renderer.isValid()) return std::nullopt;
    const QSizeF box = QSizeF(renderer.defaultSize()).scaled(size, Qt::KeepAspectRatio);
    QSize pixels(std::max(1, static_cast<int>(std::ceil(box.width() * dpr))),
                 std::max(1, static_cast<int>(std::ceil(box.height() * dpr))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p);
    }
    // Symbols are drawn in black; white parts are cut-outs (the check in a filled circle).
    // Ink = alpha × darkness, all of it in the one colour.
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = line[x];
            const int a = qAlpha(px);
            if (a == 0) continue;
            // Premultiplied: the brightness of the unpremultiplied colour is sum / (3 a).
            const int brightness = (qRed(px) + qGreen(px) + qBlue(px)) * 255 / (3 * a);
            const int alpha = a * (255 - std::min(255, brightness)) / 255;
            line[x] = qPremultiply(qRgba(ink.red(), ink.green(), ink.blue(), alpha));
        }
    }
    image.setDevicePixelRatio(dpr);
    return SymbolImage{image, box};
}

// Buttons repaint their symbols on every hover and press: keep recent renderings. Painting may
// happen on worker threads (exports draw into images), hence the lock.
std::optional<SymbolImage> cachedSymbol(std::string_view name, const QSizeF& size, const QColor& ink,
                                        qreal dpr) {
    static std::mutex mutex;
    static QCache<QString, SymbolImage> cache(256);
    const QString key =
        QString::fromUtf8(name.data(), static_cast<int>(name.size())) + QStringLiteral("|%1x%2|%3|%4")
                                                                            .arg(qRound(size.width() * 100))
                                                                            .arg(qRound(size.height() * 100))
                                                                            .arg(ink.rgb(), 0, 16)
                                                                            .arg(qRound(dpr * 100));
    {
        std::lock_guard lock(mutex);
        if (SymbolImage* hit = cache.object(key)) return *hit;
    }
    auto rendered = renderSymbol(name, size, ink, dpr);
    if (rendered) {
        std::lock_guard lock(mutex);
        cache.insert(key, new SymbolImage(*rendered));
    }
    return rendered;
}

}  // namespace

void paintSymbol(QPainter& painter, std::string_view name, const QRectF& rect, const Color& color) {
    if (rect.isEmpty() || !hasSymbol(name)) return;
    const qreal dpr = std::max<qreal>(1.0, painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    const auto symbol = cachedSymbol(name, rect.size(), color.opaque().toQColor(), dpr);
    if (!symbol) return;
    const QSizeF box = symbol->box;
    QRectF target(QPointF(rect.center().x() - box.width() / 2, rect.center().y() - box.height() / 2), box);
    painter.save();
    painter.setOpacity(painter.opacity() * std::clamp(color.opacity, 0.0, 1.0));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, symbol->image);
    painter.restore();
}

namespace {

// Draws a symbol at whatever size and scale a pixmap is asked for.
class SymbolIconEngine : public QIconEngine {
public:
    SymbolIconEngine(std::string name, const Color& color) : name_(std::move(name)), color_(color) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        paintSymbol(*painter, name_, rect, colorFor(mode));
    }

    // `size` in device pixels (QIcon asks for the logical size times the scale).
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new SymbolIconEngine(name_, color_); }
    QString key() const override { return QStringLiteral("orvaneSymbol"); }
    QString iconName() override { return QString::fromStdString(name_); }

private:
    Color colorFor(QIcon::Mode mode) const {
        return mode == QIcon::Disabled ? color_.withOpacity(0.35) : color_;
    }

    std::string name_;
    Color color_;
};

}  // namespace

QIcon symbolIcon(std::string_view name, const Color& color) {
    if (!hasSymbol(name)) return {};
    return QIcon(new SymbolIconEngine(std::string(name), color));
}

}  // namespace vistrel::designkit

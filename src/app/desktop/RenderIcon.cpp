// Build tool: draws the application's scalable icon at the pixel sizes of the desktop's icon
// theme, so the PNG icons always match the SVG they come from.
//   vistrel_render_icon <icon.svg> <folder> <size>...   writes <folder>/<size>.png
#include <cstdio>
#include <cstdlib>

#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <icon.svg> <folder> <size>...\n", argv[0]);
        return 2;
    }
    const QString svg = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "Could not draw the icon %s: the file is missing or is no SVG image.\n", argv[1]);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size <= 0) {
            std::fprintf(stderr, "The icon size \"%s\" is not a whole number of pixels.\n", argv[i]);
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        const QString png = folder + QLatin1Char('/') + QString::number(size) + QStringLiteral(".png");
        if (!image.save(png, "PNG")) {
            std::fprintf(stderr, "Could not write the icon %s: the folder is missing or not writable.\n",
                         qPrintable(png));
            return 1;
        }
    }
    return 0;
}

#include "views/feedback/WindowScreenshot.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

namespace vistrel::views {
namespace {

bool isPicturable(const QWidget* window) {
    return window && window->isVisible() && !window->isMinimized() && window->width() > 0 &&
           window->height() > 0;
}

std::optional<QByteArray> encodePNG(const QImage& image) {
    if (image.isNull()) return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || bytes.isEmpty()) return std::nullopt;
    return bytes;
}

}  // namespace

QWidget* screenshotWindow(QWidget* mainWindow) {
    QWidget* window = mainWindow ? mainWindow->window() : nullptr;
    if (isPicturable(window)) return window;
    QWidget* active = QApplication::activeWindow();
    return isPicturable(active) ? active : nullptr;
}

std::optional<QByteArray> windowPNG(QWidget* window) {
    if (!isPicturable(window)) return std::nullopt;
    const QPixmap picture = window->grab();  // device pixels: the window's size × its pixel ratio
    return encodePNG(picture.toImage());
}

void captureMainWindowPNG(QWidget* mainWindow, QObject* context,
                          std::function<void(std::optional<QByteArray>)> done) {
    QPointer<QWidget> requested(mainWindow);
    QPointer<QObject> receiver(context);
    QTimer::singleShot(0, context, [requested, receiver, done = std::move(done)]() mutable {
        QWidget* window = screenshotWindow(requested.data());
        const QImage image = window ? window->grab().toImage() : QImage();
        QThreadPool::globalInstance()->start([image, receiver, done = std::move(done)]() mutable {
            auto png = encodePNG(image);
            // Back on the main thread, where `receiver` may be checked.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [receiver, png = std::move(png), done = std::move(done)] {
                    if (receiver) done(png);
                },
                Qt::QueuedConnection);
        });
    });
}

}  // namespace vistrel::views

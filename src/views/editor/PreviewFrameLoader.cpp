#include "views/editor/PreviewFrameLoader.h"

#include <exception>

#include "core/media/StillPicture.h"

namespace vistrel::views {

PreviewFrameLoader::PreviewFrameLoader(QObject* parent) : QObject(parent) {
    worker_ = std::thread([this] { run(); });
}

PreviewFrameLoader::~PreviewFrameLoader() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        pending_.reset();
    }
    wake_.notify_all();
    worker_.join();
}

void PreviewFrameLoader::request(const std::filesystem::path& movie, double seconds, QSize maxSize) {
    {
        std::lock_guard lock(mutex_);
        pending_ = Request{movie, seconds, maxSize, ++generation_};
    }
    wake_.notify_one();
}

void PreviewFrameLoader::run() {
    while (true) {
        Request request;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || pending_.has_value(); });
            if (stopping_) return;
            request = std::move(*pending_);
            pending_.reset();
        }
        QImage frame;
        QString error;
        try {
            std::shared_ptr<media::Image> picture = media::readPictureAt(
                request.movie, request.seconds, request.maxSize.width(), request.maxSize.height());
            // BGRA in memory is ARGB32 on little-endian machines; copied out of the decoder's buffer.
            frame = QImage(picture->data(), picture->width(), picture->height(), picture->stride(),
                           QImage::Format_ARGB32_Premultiplied)
                        .copy();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        const unsigned long long generation = request.generation;
        const double seconds = request.seconds;
        QMetaObject::invokeMethod(
            this,
            [this, frame = std::move(frame), error, generation, seconds] {
                if (generation != generation_) return;  // a newer request is on its way
                if (frame.isNull())
                    emit failed(error);
                else
                    emit frameReady(frame, seconds);
            },
            Qt::QueuedConnection);
    }
}

}  // namespace vistrel::views

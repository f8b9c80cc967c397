#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include <QImage>
#include <QObject>
#include <QSize>

namespace vistrel::views {

// Decodes the picture of a movie at a time on a worker thread of its own, for the preview.
// Requests never wait: a new request replaces one that has not started, and a result that a
// newer request has overtaken is dropped, so the newest request wins. Results arrive on the
// main thread.
class PreviewFrameLoader : public QObject {
    Q_OBJECT
public:
    explicit PreviewFrameLoader(QObject* parent = nullptr);
    ~PreviewFrameLoader() override;  // waits for a decode under way

    // Asks for the picture at `seconds`, scaled to fit `maxSize` (empty: the movie's own size).
    void request(const std::filesystem::path& movie, double seconds, QSize maxSize = {});

signals:
    void frameReady(const QImage& frame, double seconds);
    // The picture could not be decoded (the text says why).
    void failed(const QString& message);

private:
    struct Request {
        std::filesystem::path movie;
        double seconds = 0;
        QSize maxSize;
        unsigned long long generation = 0;
    };
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Request> pending_;
    bool stopping_ = false;
    unsigned long long generation_ = 0;  // of the newest request (main thread)
    std::thread worker_;
};

}  // namespace vistrel::views

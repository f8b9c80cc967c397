#include "views/export/RecordingFacts.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <QTransform>

#include "core/media/FrameReader.h"
#include "core/media/MediaError.h"
#include "core/media/MovieFacts.h"

namespace vistrel {

std::optional<ScreenMovieFacts> loadScreenMovieFacts(const std::filesystem::path& movie) {
    const media::MovieFacts facts = media::probeMovie(movie);
    if (!facts.hasVideo()) return std::nullopt;
    return ScreenMovieFacts{facts.duration,
                            {double(facts.width), double(facts.height)},
                            static_cast<int>(facts.audioTrackCount())};
}

std::optional<double> loadPlayableDuration(const std::filesystem::path& movie) {
    try {
        if (const std::optional<ScreenMovieFacts> facts = loadScreenMovieFacts(movie)) return facts->duration;
    } catch (const std::exception&) {  // not a movie: it cannot be played
    }
    return std::nullopt;
}

QImage firstPicture(const std::filesystem::path& movie, QSize maxSize) {
    media::FrameReaderOptions options;
    options.queueCapacity = 1;
    options.decoderThreads = 1;
    media::FrameReader probe(movie, options);
    const media::MovieFacts& facts = probe.facts();
    if (!facts.hasVideo() || facts.width <= 0 || facts.height <= 0) return {};
    const int rotation = facts.video->rotation;
    const bool sideways = rotation == 90 || rotation == 270;
    // Fit the upright picture, then scale the stored (not yet turned) picture to match.
    const double uprightW = sideways ? facts.height : facts.width;
    const double uprightH = sideways ? facts.width : facts.height;
    const double scale = std::min({1.0, maxSize.width() / uprightW, maxSize.height() / uprightH});
    const int storedW = std::max(1, static_cast<int>(std::lround(facts.width * scale)));
    const int storedH = std::max(1, static_cast<int>(std::lround(facts.height * scale)));

    options.outputWidth = storedW;
    options.outputHeight = storedH;
    media::FrameReader reader(movie, options);
    reader.start();
    const std::optional<media::DecodedFrame> frame = reader.next();
    reader.stop();
    if (!frame) return {};
    const media::Image& image = *frame->image;
    QImage picture(image.data(), image.width(), image.height(), image.stride(), QImage::Format_RGB32);
    QImage upright = picture.copy();  // owns its pixels once the reader's picture goes back
    if (rotation != 0) upright = upright.transformed(QTransform().rotate(rotation));
    return upright;
}

WebcamMovieFacts loadWebcamMovieFacts(const std::filesystem::path& movie) {
    const media::MovieFacts facts = media::probeMovie(movie);
    WebcamMovieFacts result;
    result.hasMicrophoneAudio = facts.audioTrackCount() >= 1;
    result.thumbnail = firstPicture(movie, QSize(400, 400));
    return result;
}

}  // namespace vistrel

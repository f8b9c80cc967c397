#include "core/export/quickexport/QuickExportCompositor.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "core/media/AudioPacketPump.h"
#include "core/media/BoundedQueue.h"
#include "core/media/FrameGrid.h"
#include "core/media/FrameReader.h"
#include "core/media/Image.h"
#include "core/media/MediaError.h"
#include "core/media/MovieFacts.h"
#include "core/media/MovieWriter.h"
#include "core/media/YuvDrawing.h"
#include "core/recording/RecordingRate.h"
#include "core/support/Cores.h"
#include "core/support/Json.h"
#include "core/support/Log.h"

namespace vistrel {

namespace {

using Clock = std::chrono::steady_clock;

void warn(const std::string& line) {
    log::debug(log::kSubsystem, "export", "⚠️ QuickExportCompositor: " + line);
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

QImage wrap(media::Image& image) {
    return QImage(image.data(), image.width(), image.height(), image.stride(),
                  QImage::Format_ARGB32_Premultiplied);
}
QImage wrap(const media::Image& image) {
    return QImage(image.data(), image.width(), image.height(), image.stride(),
                  QImage::Format_ARGB32_Premultiplied);
}

bool usable(const CodableColor& c) {
    return std::isfinite(c.red) && std::isfinite(c.green) && std::isfinite(c.blue) && std::isfinite(c.alpha);
}
QColor toQColor(const CodableColor& c) {
    return QColor::fromRgbF(
        static_cast<float>(std::clamp(c.red, 0.0, 1.0)), static_cast<float>(std::clamp(c.green, 0.0, 1.0)),
        static_cast<float>(std::clamp(c.blue, 0.0, 1.0)), static_cast<float>(std::clamp(c.alpha, 0.0, 1.0)));
}

// Copies whole rows between two pictures of the same size.
void copyRows(const uchar* from, qsizetype fromStride, uchar* to, qsizetype toStride, int width, int height) {
    const std::size_t bytes = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y) std::memcpy(to + y * toStride, from + y * fromStride, bytes);
}

struct ComposeJob {
    media::GridFrame frame;
    media::ImageRef webcam;
    std::shared_ptr<const QImage> caption;
    QPoint captionOrigin;
    media::ImageRef output;
    std::promise<void> done;
};

}  // namespace

std::string_view QuickExportCompositor::rawValue(FileType type) { return vistrel::rawValue(type); }

QuickExportCompositor::CompositorError QuickExportCompositor::CompositorError::readerSetupFailed(
    std::optional<std::string> underlying) {
    return {Kind::readerSetupFailed, "Could not read the recording: " + underlying.value_or("unknown error")};
}
QuickExportCompositor::CompositorError QuickExportCompositor::CompositorError::writerSetupFailed(
    std::optional<std::string> underlying) {
    return {Kind::writerSetupFailed,
            "Could not write the export file: " + underlying.value_or("unknown error")};
}
QuickExportCompositor::CompositorError QuickExportCompositor::CompositorError::noVideoTrack() {
    return {Kind::noVideoTrack, "The recording has no video track to export."};
}

QuickExportCompositor::QuickExportCompositor(Configuration configuration)
    : configuration(std::move(configuration)) {}
QuickExportCompositor::~QuickExportCompositor() = default;

int QuickExportCompositor::evenSide(double side) { return static_cast<int>(std::round(side / 2.0)) * 2; }

QuickExportCompositor::ZoomState QuickExportCompositor::zoomState(double t) const {
    for (const ZoomRegion& region : configuration.zoomRegions) {
        if (!(region.startTime <= t && t <= region.endTime)) continue;
        if (region.zoomLevel <= 1) return {};
        double h = 1;
        std::optional<double> p;
        if (region.zoomInDuration > 0 && t - region.startTime < region.zoomInDuration) {
            p = (t - region.startTime) / region.zoomInDuration;
        } else if (region.zoomOutDuration > 0 && region.endTime - t < region.zoomOutDuration) {
            p = (region.endTime - t) / region.zoomOutDuration;
        }
        if (p) {
            h = apply(region.easing, *p);
            if (!(h > 0)) h = 0;  // also a NaN
            if (h > 1) h = 1;
        }
        return {(region.zoomLevel - 1) * h + 1, region.targetCenter};
    }
    return {};
}

Rect QuickExportCompositor::cropRect(const ZoomState& state, double ew, double eh) {
    const double cw = std::max(ew / state.scale, 2.0);
    const double ch = std::max(eh / state.scale, 2.0);
    auto place = [](double centre, double extent, double size) {
        double v = centre * extent - size / 2;
        if (v < 0) v = 0;
        const double bound = std::max(extent - size, 0.0);
        if (v > bound) v = bound;
        return v;
    };
    return {{place(state.center.x, ew, cw), place(state.center.y, eh, ch)}, {cw, ch}};
}

bool QuickExportCompositor::hasBackground() const {
    return !backgroundImage.isNull() && configuration.backgroundStyle != BackgroundStyle::none;
}

Rect QuickExportCompositor::targetRect(int width, int height) const {
    if (!hasBackground()) return {{0, 0}, {double(width), double(height)}};
    const double tw = configuration.paddingScale * width;
    const double th = configuration.paddingScale * height;
    return {{(width - tw) / 2, (height - th) / 2}, {tw, th}};
}

Rect QuickExportCompositor::webcamRect(int width, int height, int webcamWidth, int webcamHeight) const {
    const double W = width, H = height;
    const double w = configuration.webcamScale * W;
    const double h = webcamHeight / std::max(double(webcamWidth), 1.0) * w;
    const double m = std::max(W * 0.02, 24.0);
    double x = 0, y = 0;
    switch (configuration.webcamPosition) {
        case WebcamPosition::bottomRight:
            x = W - w - m;
            y = m;
            break;
        case WebcamPosition::bottomLeft:
            x = m;
            y = m;
            break;
        case WebcamPosition::topRight:
            x = W - w - m;
            y = H - h - m;
            break;
        case WebcamPosition::topLeft:
            x = m;
            y = H - h - m;
            break;
        case WebcamPosition::bottomCenter:
            x = (W - w) / 2;
            y = m;
            break;
        case WebcamPosition::topCenter:
            x = (W - w) / 2;
            y = H - h - m;
            break;
    }
    return {{x, y}, {w, h}};
}

const TranscriptCue* QuickExportCompositor::captionCue(double t) const {
    for (const TranscriptCue& cue : configuration.captionCues)
        if (cue.startTime <= t && t < cue.startTime + cue.duration) return &cue;
    return nullptr;
}

std::optional<std::string> QuickExportCompositor::captionText(double t) const {
    const TranscriptCue* cue = captionCue(t);
    if (!cue) return std::nullopt;
    return cue->text;
}

double QuickExportCompositor::captionFontSize(int height) {
    return std::min(std::max(height * 0.042, 20.0), 64.0);
}

QImage QuickExportCompositor::drawCaption(const std::string& text, int width, int height, QPoint* origin) {
    const double f = captionFontSize(height);
    QFont font;
    font.setPointSizeF(f);  // drawn on a 72 dpi picture: one point is one pixel
    font.setWeight(QFont::DemiBold);
    const QString string = QString::fromStdString(text);
    const double maxWidth = width * 0.8;
    const int flags = Qt::AlignHCenter | Qt::TextWordWrap;

    // Measured on a picture of the same resolution as the one drawn into.
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    probe.setDotsPerMeterX(2835);
    probe.setDotsPerMeterY(2835);
    QRectF measured;
    {
        QPainter painter(&probe);
        painter.setFont(font);
        measured = painter.boundingRect(QRectF(0, 0, maxWidth, 1e6), flags, string);
    }
    const double px = f * 0.7, py = f * 0.4;
    const double boxWidth = std::min(measured.width(), maxWidth) + 2 * px;
    const double boxHeight = measured.height() + 2 * py;
    const double left = (width - boxWidth) / 2;
    const double top = height - height * 0.06 - boxHeight;  // bottom edge at 6 % of the height
    const int ox = static_cast<int>(std::floor(left)), oy = static_cast<int>(std::floor(top));
    const double dx = left - ox, dy = top - oy;

    QImage picture(static_cast<int>(std::ceil(boxWidth + dx)) + 1,
                   static_cast<int>(std::ceil(boxHeight + dy)) + 1, QImage::Format_ARGB32_Premultiplied);
    picture.setDotsPerMeterX(2835);
    picture.setDotsPerMeterY(2835);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const QRectF box(dx, dy, boxWidth, boxHeight);
        const double radius = std::min(f * 0.5, boxHeight * 0.5);
        QPainterPath path;
        path.addRoundedRect(box, radius, radius);
        painter.fillPath(path, QColor::fromRgbF(0, 0, 0, 0.65f));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(box.adjusted(px, py, -px, -py), flags, string);
    }
    if (origin) *origin = QPoint(ox, oy);
    return picture;
}

QImage QuickExportCompositor::makeBackgroundImage(int width, int height) const {
    QImage picture;
    switch (configuration.backgroundStyle) {
        case BackgroundStyle::none:
            return {};
        case BackgroundStyle::solidColor:
            if (!usable(configuration.backgroundColor)) return {};
            picture = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
            picture.fill(toQColor(configuration.backgroundColor));
            return picture;
        case BackgroundStyle::gradient: {
            if (!usable(configuration.backgroundGradientStartColor) ||
                !usable(configuration.backgroundGradientEndColor))
                return {};
            picture = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
            QLinearGradient gradient(QPointF(0, height), QPointF(0, 0));  // bottom edge → top edge
            gradient.setColorAt(0, toQColor(configuration.backgroundGradientStartColor));
            gradient.setColorAt(1, toQColor(configuration.backgroundGradientEndColor));
            QPainter painter(&picture);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(picture.rect(), gradient);
            return picture;
        }
        case BackgroundStyle::image: {
            QImage source;
            if (configuration.backgroundImageURL)
                source.load(QString::fromStdString(configuration.backgroundImageURL->string()));
            if (source.isNull() || source.width() == 0 || source.height() == 0) {
                warn("background image could not be loaded — exporting without a background");
                return {};
            }
            source = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            const double scale = std::max(double(width) / source.width(), double(height) / source.height());
            const double w = source.width() * scale, h = source.height() * scale;
            picture = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF((width - w) / 2, (height - h) / 2, w, h), source);
            return picture;
        }
    }
    return {};
}

void QuickExportCompositor::roundWebcamCorners(media::Image& picture, const Rect& insetRect) const {
    if (!configuration.webcamRoundCorners) return;
    QImage image = wrap(picture);
    // The radius is measured on the inset; the picture may be a little larger or smaller.
    const double sx = picture.width() / std::max(insetRect.size.width, 1e-9);
    const double sy = picture.height() / std::max(insetRect.size.height, 1e-9);
    const double r = 0.15 * std::min(insetRect.size.width, insetRect.size.height);
    QPainterPath outside;
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(QRectF(-1, -1, picture.width() + 2, picture.height() + 2));
    outside.addRoundedRect(QRectF(0, 0, picture.width(), picture.height()), r * sx, r * sy);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.fillPath(outside, Qt::black);
}

void QuickExportCompositor::composeFrame(const media::Image& source, double t, const Overlays& overlays,
                                         media::Image& output) const {
    const int W = output.width(), H = output.height();
    const double ew = source.width(), eh = source.height();
    const Rect crop = cropRect(zoomState(t), ew, eh);
    const Rect target = targetRect(W, H);
    QImage out = wrap(output);
    const QImage in = wrap(source);

    const bool identity = !hasBackground() && crop.origin.x == 0 && crop.origin.y == 0 &&
                          crop.size.width == ew && crop.size.height == eh && source.width() == W &&
                          source.height() == H;
    std::optional<QPainter> painter;
    if (identity) {
        copyRows(in.constBits(), in.bytesPerLine(), out.bits(), out.bytesPerLine(), W, H);
    } else {
        if (hasBackground()) {
            copyRows(backgroundImage.constBits(), backgroundImage.bytesPerLine(), out.bits(),
                     out.bytesPerLine(), W, H);
        }
        painter.emplace(&out);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        if (!hasBackground()) painter->setCompositionMode(QPainter::CompositionMode_Source);
        // Both rectangles in fractional pixels: the crop moves smoothly with the zoom, never
        // snapping to whole source pixels. Image rows run downwards; the geometry runs upwards.
        const QRectF from(crop.origin.x, eh - crop.origin.y - crop.size.height, crop.size.width,
                          crop.size.height);
        const QRectF to(target.origin.x, H - target.origin.y - target.size.height, target.size.width,
                        target.size.height);
        painter->drawImage(to, in, from);
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    if (overlays.webcam || overlays.caption) {
        if (!painter) painter.emplace(&out);
        if (overlays.webcam) {
            const Rect& r = overlays.webcamRect;
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawImage(
                QRectF(r.origin.x, H - r.origin.y - r.size.height, r.size.width, r.size.height),
                wrap(*overlays.webcam));
        }
        if (overlays.caption) painter->drawImage(overlays.captionOrigin, *overlays.caption);
    }
}

void QuickExportCompositor::composeEncoderPicture(const media::ImageRef& source, double t,
                                                  const QImage* caption, QPoint captionOrigin,
                                                  media::ImageRef& output) const {
    const double ew = source->width(), eh = source->height();
    const Rect crop = cropRect(zoomState(t), ew, eh);
    const bool identity = crop.origin.x == 0 && crop.origin.y == 0 && crop.size.width == ew &&
                          crop.size.height == eh && source->width() == output->width() &&
                          source->height() == output->height();
    if (identity && !caption) {
        output = source;
    } else if (identity) {
        // The source picture may be shown again at later times (a still screen): the caption goes
        // on a copy.
        media::copyPicture(*source, *output);
    } else {
        // Image rows run downwards; the geometry runs upwards.
        media::scaleRegion(*source, crop.origin.x, eh - crop.origin.y - crop.size.height, crop.size.width,
                           crop.size.height, *output);
    }
    if (caption)
        media::blendOver(*output, caption->constBits(), static_cast<int>(caption->bytesPerLine()),
                         caption->width(), caption->height(), captionOrigin.x(), captionOrigin.y());
}

namespace {

// The sound a render writes besides the picture: the mixed file's tracks, else the base movie's
// own (copied as its reader meets them) plus, when kept apart, the webcam microphone.
struct AudioSources {
    std::unique_ptr<media::AudioPacketPump> mixed;
    std::unique_ptr<media::AudioPacketPump> extra;
    bool useBase = true;

    void pumpUntil(double t) {
        try {
            if (mixed) mixed->pump(t);
            if (extra) extra->pump(t);
        } catch (const media::WriteError&) {
            throw;  // the output failed, not the audio source
        } catch (const media::MediaError& e) {
            throw QuickExportCompositor::CompositorError::readerSetupFailed(e.what());
        }
    }
};

AudioSources openAudioSources(const QuickExportCompositor::Configuration& configuration) {
    AudioSources audio;
    if (configuration.mixedAudioURL && std::filesystem::exists(*configuration.mixedAudioURL)) {
        audio.useBase = false;
        const media::MovieFacts mixed = media::probeMovie(*configuration.mixedAudioURL);
        if (!mixed.audio.empty())
            audio.mixed = std::make_unique<media::AudioPacketPump>(*configuration.mixedAudioURL);
        return audio;
    }
    if (configuration.extraAudioURL && std::filesystem::exists(*configuration.extraAudioURL)) {
        try {
            auto pump = std::make_unique<media::AudioPacketPump>(*configuration.extraAudioURL);
            if (pump->trackCount() > 0) audio.extra = std::move(pump);
        } catch (const media::MediaError& e) {
            warn(std::string("the webcam movie's audio can't be read (") + e.what() +
                 ") — exporting without it");
        }
    }
    return audio;
}

// The writer: H.264 at the output size on the grid's time base, and a copied stream for
// every audio track the container takes (the others are left out with a log line): the mixed
// file's tracks, else the base movie's own (copied by its reader as it meets them) and the other
// file's (through its pump).
std::unique_ptr<media::MovieWriter> openWriter(const QuickExportCompositor::Configuration& configuration,
                                               const std::filesystem::path& to, int width, int height,
                                               const media::FrameGrid& grid, const media::MovieFacts& facts,
                                               media::FrameReader& reader, AudioSources& audio) {
    // An earlier export at `to` stays until the new movie is complete: the writer works on a
    // hidden file beside it and renames that over it at the end.
    using FileType = QuickExportCompositor::FileType;
    auto writer =
        std::make_unique<media::MovieWriter>(to, configuration.fileType == FileType::mpeg4 ? "mp4" : "mov");
    media::VideoOutput output;
    output.codec = media::VideoCodec::H264;
    output.width = width;
    output.height = height;
    output.timeBase = grid.timeBase();
    output.frameRate = grid.rate();
    output.bitRate = configuration.videoBitRate;
    output.preset = "veryfast";
    // x264 holds a dozen and more pictures of its own (lookahead, frame threads): a short queue
    // before it only covers the compose jitter.
    output.queueCapacity = 2;
    writer->addVideo(output);
    // Tracks are numbered in the order they would appear in the output.
    auto skipped = [&](std::size_t first) {
        return [&configuration, first](std::size_t i) {
            warn("audio track " + std::to_string(first + i) + " can't be passed through to ." +
                 std::string(QuickExportCompositor::rawValue(configuration.fileType)) +
                 " — exporting without it");
        };
    };
    if (audio.mixed) {
        audio.mixed->copyInto(*writer, skipped(0));
    } else if (audio.useBase) {
        reader.copyAudioInto(*writer, skipped(0));
        if (audio.extra) audio.extra->copyInto(*writer, skipped(facts.audio.size()));
    }
    writer->start();
    return writer;
}

// The compose workers (cores − 1): each takes a job, composes its frame and marks it done.
class ComposePool {
public:
    using Compose = std::function<void(ComposeJob&)>;

    ComposePool(int workers, Compose compose)
        : jobs_(static_cast<std::size_t>(workers)), compose_(std::move(compose)) {
        for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
    }
    ~ComposePool() { stop(); }

    // False when the workers have stopped.
    bool push(std::shared_ptr<ComposeJob> job) { return jobs_.push(std::move(job)); }
    // Lets the workers finish the queued jobs and waits for them.
    void stop() {
        jobs_.close();
        join();
    }
    // Drops the queued jobs (an error or cancellation) and waits for the workers.
    void abort() {
        jobs_.abort();
        join();
    }
    double busySeconds() const { return busy_; }

private:
    void work() {
        double busy = 0;
        while (auto job = jobs_.pop()) {
            const auto begin = Clock::now();
            try {
                compose_(**job);
                (*job)->done.set_value();
            } catch (...) {
                (*job)->done.set_exception(std::current_exception());
            }
            busy += seconds(Clock::now() - begin);
        }
        std::lock_guard lock(busyMutex_);
        busy_ += busy;
    }
    void join() {
        for (auto& t : threads_)
            if (t.joinable()) t.join();
        threads_.clear();
    }

    media::BoundedQueue<std::shared_ptr<ComposeJob>> jobs_;
    Compose compose_;
    std::vector<std::thread> threads_;
    std::mutex busyMutex_;
    double busy_ = 0;
};

// The compose workers: cores − 1 for drawing on BGRA pictures; scaling 4:2:0 pictures takes about
// 3 ms a frame at 1080p, so two keep well ahead of the encoder there (several hundred frames a
// second against its one hundred or so), and fewer frames are in flight (each worker adds a
// source and an output picture to the window).
int composeWorkerCount(bool encoderPictures) {
    const unsigned cores = usableCores();
    const unsigned workers = std::clamp(cores > 2 ? cores - 1 : cores, 1u, 32u);
    return static_cast<int>(encoderPictures ? std::min(workers, 2u) : workers);
}

}  // namespace

void QuickExportCompositor::render(const std::filesystem::path& baseVideo, const std::filesystem::path& to,
                                   const Progress& progress, std::stop_token cancel) {
    // Where a picture could not be appended, the failure is logged there, with the picture's
    // time; any other failure here, as it is.
    bool failureLogged = false;
    try {
        renderMovie(baseVideo, to, progress, cancel, failureLogged);
    } catch (const media::CancelledError&) {
        throw;
    } catch (const std::exception& e) {
        if (!failureLogged) warn(e.what());
        throw;
    }
}

void QuickExportCompositor::renderMovie(const std::filesystem::path& baseVideo,
                                        const std::filesystem::path& to, const Progress& progress,
                                        std::stop_token cancel, bool& failureLogged) {
    stats_ = {};
    const auto started = Clock::now();
    double reported = 0;
    auto report = [&](double fraction) {
        fraction = std::clamp(fraction, reported, 1.0);
        reported = fraction;
        if (progress) progress(fraction);
    };

    // The base movie, the even output size and the background, made once.
    const media::MovieFacts facts = media::probeMovie(baseVideo);
    if (!facts.video) throw CompositorError::noVideoTrack();
    const int W = std::max(2, evenSide(configuration.outputSize.width));
    const int H = std::max(2, evenSide(configuration.outputSize.height));
    backgroundImage = makeBackgroundImage(W, H);

    // Without background and webcam, a source in the encoder's picture format is zoomed and
    // captioned on its decoded samples, and no picture is converted to BGRA and back.
    const bool direct = !hasBackground() &&
                        !(configuration.webcamURL && std::filesystem::exists(*configuration.webcamURL)) &&
                        media::decodesToEncoderPictures(facts);
    stats_.encoderPictures = direct;

    AudioSources audio = openAudioSources(configuration);
    std::unique_ptr<media::MovieWriter> writer;
    media::FrameReaderOptions readerOptions;
    // The encoder is the slow end: two decoder threads keep ahead of it (also for an HEVC screen
    // movie) and two queued pictures cover the jitter; more would only hold memory.
    readerOptions.queueCapacity = 2;
    readerOptions.decoderThreads = 2;
    if (direct) readerOptions.pixelFormat = media::PixelFormat::yuv420p;
    std::unique_ptr<media::FrameReader> reader;
    try {
        reader = std::make_unique<media::FrameReader>(baseVideo, readerOptions);
    } catch (const media::MediaError& e) {
        throw CompositorError::readerSetupFailed(e.what());
    }

    // The webcam picture, scaled on its reader thread to the inset's size.
    std::unique_ptr<media::FrameReader> webcamReader;
    Rect insetRect;
    if (configuration.webcamURL && std::filesystem::exists(*configuration.webcamURL)) {
        const media::MovieFacts webcam = media::probeMovie(*configuration.webcamURL);
        if (webcam.video && webcam.width > 0 && webcam.height > 0) {
            insetRect = webcamRect(W, H, webcam.width, webcam.height);
            media::FrameReaderOptions options;
            options.queueCapacity = 4;
            options.decoderThreads = 2;
            options.outputWidth = std::max(1, static_cast<int>(std::lround(insetRect.size.width)));
            options.outputHeight = std::max(1, static_cast<int>(std::lround(insetRect.size.height)));
            webcamReader = std::make_unique<media::FrameReader>(*configuration.webcamURL, options);
        }
    }

    const media::Rational rate = configuration.frameRate.num > 0 && configuration.frameRate.den > 0
                                     ? configuration.frameRate
                                     : recording::exportFrameRate(std::nullopt, facts);
    media::FrameGrid grid(*reader, rate, facts.duration);
    try {
        writer = openWriter(configuration, to, W, H, grid, facts, *reader, audio);
    } catch (const media::MediaError& e) {
        throw CompositorError::writerSetupFailed(e.what());
    }

    reader->start();
    std::optional<media::DecodedFrame> webcamPending;
    media::ImageRef webcamCurrent;
    if (webcamReader) {
        try {
            webcamReader->start();
            webcamPending = webcamReader->next();
        } catch (const media::MediaError&) {
            warn("webcam track unreadable — exporting without picture-in-picture");
            webcamReader.reset();
        }
    }

    const int workers = composeWorkerCount(direct);
    stats_.composeThreads = workers;
    ComposePool pool(workers, [&](ComposeJob& job) {
        if (direct) {
            composeEncoderPicture(job.frame.image, job.frame.seconds, job.caption.get(), job.captionOrigin,
                                  job.output);
            job.frame.image.reset();
            return;
        }
        Overlays overlays;
        overlays.webcam = job.webcam.get();
        overlays.webcamRect = insetRect;
        overlays.caption = job.caption.get();
        overlays.captionOrigin = job.captionOrigin;
        composeFrame(*job.frame.image, job.frame.seconds, overlays, *job.output);
        job.frame.image.reset();  // back to the reader's pool
    });

    // The frame total, for the progress only.
    const double frameTotal = static_cast<double>(grid.count());

    std::unique_ptr<media::ImagePool> outputs = std::make_unique<media::ImagePool>(
        W, H, direct ? media::PixelFormat::yuv420p : media::PixelFormat::bgra);
    std::deque<std::shared_ptr<ComposeJob>> inFlight;
    // Frames in flight between this thread and the workers: every worker busy and one more waiting.
    const std::size_t window = static_cast<std::size_t>(workers) + 1;
    int64_t counted = 0;
    std::ptrdiff_t captionIndex = -1;
    std::shared_ptr<const QImage> captionPicture;
    QPoint captionOrigin;

    // Anything that goes wrong while reading a source is a reading failure, except a failure of
    // the output that the reader's audio copy met: that is the writer's.
    auto readOrFail = [](auto&& read) {
        try {
            return read();
        } catch (const media::WriteError&) {
            throw;
        } catch (const media::MediaError& e) {
            throw CompositorError::readerSetupFailed(e.what());
        }
    };

    auto submitOldest = [&] {
        std::shared_ptr<ComposeJob> job = std::move(inFlight.front());
        inFlight.pop_front();
        auto begin = Clock::now();
        job->done.get_future().get();
        stats_.waitingForCompose += seconds(Clock::now() - begin);
        begin = Clock::now();
        try {
            writer->submitVideo(std::move(job->output), job->frame.index);
        } catch (const media::MediaError& e) {
            // The encoder or muxer has failed for good; no later frame can be appended, so the
            // export ends here with that error.
            warn("failed to append frame at " + json::formatNumber(job->frame.seconds) + "s: " + e.what());
            failureLogged = true;
            throw;
        }
        stats_.waitingForEncoder += seconds(Clock::now() - begin);
        ++counted;
        if (counted % 30 == 0) report(std::min(counted / frameTotal * 0.95, 0.95));
    };

    try {
        while (true) {
            if (cancel.stop_requested()) throw media::CancelledError();
            auto begin = Clock::now();
            std::optional<media::GridFrame> frame = readOrFail([&] { return grid.next(); });
            stats_.waitingForDecoder += seconds(Clock::now() - begin);
            if (!frame) break;
            const double t = frame->seconds;

            // Audio of other files up to this picture.
            audio.pumpUntil(t);

            // The last webcam picture at or before t; held after the webcam movie ends.
            if (webcamReader && webcamPending && webcamPending->seconds <= t) {
                while (webcamPending && webcamPending->seconds <= t) {
                    webcamCurrent = std::move(webcamPending->image);
                    webcamPending = readOrFail([&] { return webcamReader->next(); });
                }
                roundWebcamCorners(*webcamCurrent, insetRect);
            }

            // The caption picture, drawn once per cue.
            const TranscriptCue* cue = captionCue(t);
            if (!cue) {
                captionIndex = -1;
                captionPicture.reset();
            } else {
                const std::ptrdiff_t index = cue - configuration.captionCues.data();
                if (captionIndex != index) {
                    captionIndex = index;
                    captionPicture =
                        std::make_shared<const QImage>(drawCaption(cue->text, W, H, &captionOrigin));
                }
            }

            auto job = std::make_shared<ComposeJob>();
            job->frame = std::move(*frame);
            job->webcam = webcamCurrent;
            job->caption = captionPicture;
            job->captionOrigin = captionOrigin;
            job->output = outputs->acquire();
            inFlight.push_back(job);
            if (!pool.push(job)) throw media::MediaError("The compose workers have stopped");
            while (inFlight.size() >= window) submitOldest();
        }
        while (!inFlight.empty()) submitOldest();
        pool.stop();

        // The audio to its end, then the trailer.
        audio.pumpUntil(INFINITY);
        reader->stop();
        if (webcamReader) webcamReader->stop();
        report(0.97);
        writer->finish();
    } catch (...) {
        // Cancelled, a source that cannot be read to its end, or an encoder or muxer failure:
        // the movie is not finished and the partial file is removed.
        pool.abort();
        reader->stop();
        if (webcamReader) webcamReader->stop();
        writer->cancel();
        try {
            throw;
        } catch (const media::CancelledError&) {
            throw;
        } catch (const CompositorError&) {
            throw;
        } catch (const std::exception& e) {
            throw CompositorError::writerSetupFailed(e.what());
        }
    }
    stats_.frames = counted;
    stats_.composeBusy = pool.busySeconds();
    stats_.wallSeconds = seconds(Clock::now() - started);
    stats_.decodeQueueHighWater = reader->queueHighWater();
    stats_.encodeQueueHighWater = writer->videoQueueHighWater();
    report(1.0);
}

}  // namespace vistrel

#include "core/export/cursor/CursorVideoRenderer.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/editor/CursorIntentAnalyzer.h"
#include "core/editor/CursorSmoother.h"
#include "core/media/FrameGrid.h"
#include "core/media/FrameReader.h"
#include "core/media/MediaError.h"
#include "core/media/MovieWriter.h"
#include "core/media/PartialFiles.h"
#include "core/media/YuvDrawing.h"
#include "core/recording/KeyboardEvents.h"
#include "core/recording/RecordingFolder.h"
#include "core/recording/RecordingRate.h"
#include "core/recording/ScreenBounds.h"
#include "core/support/ByteCount.h"
#include "core/support/Cores.h"
#include "core/support/Log.h"

namespace vistrel {

namespace {

// Numbers in diagnostics: the shortest text that reads back as the same double, always with a
// fraction or exponent ("1920.0", "0.5").
std::string number(double v) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    std::string text(buffer, end);
    if (text.find_first_of(".eninf") == std::string::npos) text += ".0";
    return text;
}

std::string rectText(const Rect& r) {
    return "(" + number(r.origin.x) + ", " + number(r.origin.y) + ", " + number(r.size.width) + ", " +
           number(r.size.height) + ")";
}

bool usable(const Rect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height) && r.size.width > 0 && r.size.height > 0;
}

// The burnt-in copy is an intermediate the quick export decodes again: at 50 Mbit/s the fastest
// preset keeps the picture (measured against the source) at a fraction of the encoding time.
// With 8×8 transforms back on it codes H.264 High; its CAVLC entropy coding and lack of
// B-frames also make it several times cheaper to decode than CABAC at this rate.
constexpr const char* kIntermediatePreset = "ultrafast";
constexpr const char* kIntermediateOptions = "8x8dct=1";

void note(const std::string& line) { log::debug(log::kSubsystem, "export", line); }

// Progress that stays in 0…1 and never goes back.
class ProgressGuard {
public:
    explicit ProgressGuard(const CursorVideoRenderer::Progress& progress) : progress_(progress) {}
    void operator()(double fraction) {
        if (!progress_ || !std::isfinite(fraction)) return;
        fraction = std::clamp(fraction, 0.0, 1.0);
        if (fraction < last_) return;
        last_ = fraction;
        progress_(fraction);
    }

private:
    const CursorVideoRenderer::Progress& progress_;
    double last_ = 0;
};

QImage wrap(media::Image& image) {
    return QImage(image.data(), image.width(), image.height(), image.stride(),
                  QImage::Format_ARGB32_Premultiplied);
}

// Lays the `area` of a premultiplied canvas over a yuv420p picture of its size, then clears that
// area of the canvas for the next frame.
void layOver(QImage& canvas, const QRect& area, media::Image& picture) {
    if (area.isEmpty()) return;
    const qsizetype stride = canvas.bytesPerLine();
    uchar* first = canvas.bits() + area.y() * stride + area.x() * 4;
    media::blendOver(picture, first, static_cast<int>(stride), area.width(), area.height(), area.x(),
                     area.y());
    for (int y = 0; y < area.height(); ++y)
        std::memset(first + y * stride, 0, static_cast<std::size_t>(area.width()) * 4);
}

// The presses of the drawn track in time order. Frames are composed at the movie's rate, and a
// quick click on the track can fall between two of them: asked frame by frame, it tells whether a
// press came after the previous frame's time, so that the frame after it starts the ripple.
class PressFollower {
public:
    explicit PressFollower(const CursorMetadata& track) {
        for (const auto& click : track.clickEvents()) times_.push_back(click.timestamp);
        std::sort(times_.begin(), times_.end());
    }
    bool pressedBy(double t) {
        bool pressed = false;
        for (; next_ < times_.size() && times_[next_] <= t; ++next_) pressed = true;
        return pressed;
    }

private:
    std::vector<double> times_;
    std::size_t next_ = 0;
};

}  // namespace

CursorVideoRenderer::CursorRenderError::CursorRenderError(Kind kind, std::string underlying)
    : std::runtime_error(
          kind == Kind::writerSetupFailed ? "The cursor video could not be set up" +
                                                (underlying.empty() ? std::string(".") : ": " + underlying)
          : kind == Kind::writingFailed ? "The cursor video could not be written" +
                                              (underlying.empty() ? std::string(".") : ": " + underlying)
                                        : std::string("The cursor track was not found.")),
      kind_(kind),
      underlying_(std::move(underlying)) {}

CursorVideoRenderer::CursorVideoRenderer() : CursorVideoRenderer(Configuration{}) {}

CursorVideoRenderer::CursorVideoRenderer(Configuration configuration)
    : configuration(std::move(configuration)) {}

CursorVideoRenderer::Configuration CursorVideoRenderer::configurationFor(
    const TimelineExportSettings& settings) {
    Configuration configuration;
    configuration.cursorScale = settings.cursorScale;
    configuration.smoothingLevel = settings.cursorSmoothing;
    configuration.showClickHighlight = settings.showClickHighlight;
    configuration.clickHighlightRadius = settings.clickHighlightRadius;
    const CodableColor highlight = color(settings.clickHighlightColor);
    configuration.clickHighlightColor =
        QColor::fromRgbF(static_cast<float>(highlight.red), static_cast<float>(highlight.green),
                         static_cast<float>(highlight.blue), static_cast<float>(highlight.alpha));
    configuration.enableCursorSway = settings.enableCursorSway;
    return configuration;
}

std::vector<Rect> applicationScreenFrames() {
    std::vector<Rect> frames;
    if (!qGuiApp) return frames;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return frames;
    const QRect p = primary->geometry();
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        frames.push_back(
            {{static_cast<double>(g.x()), static_cast<double>((p.y() + p.height()) - (g.y() + g.height()))},
             {static_cast<double>(g.width()), static_cast<double>(g.height())}});
    }
    return frames;
}

std::vector<Rect> CursorVideoRenderer::screens() const {
    if (screens_) return *screens_;
    return applicationScreenFrames();
}

Size CursorVideoRenderer::screenPixelSize() const {
    return configuration.screenArea ? configuration.screenArea->size : configuration.resolution;
}

Rect CursorVideoRenderer::inferScreenBounds(const CursorMetadata& metadata) {
    using Source = recording::ScreenBoundsGuess::Source;
    const recording::ScreenBoundsGuess guess =
        recording::guessScreenBounds(metadata, screens(), screenPixelSize());
    if (guess.source != Source::videoSize) {
        const Rect& box = guess.positionsBox;
        log::diagnostic("📊 Cursor bounding box: x=" + number(box.origin.x) + "-" +
                        number(box.origin.x + box.size.width) + ", y=" + number(box.origin.y) + "-" +
                        number(box.origin.y + box.size.height) + ", size=" + number(box.size.width) + "x" +
                        number(box.size.height));
    }
    switch (guess.source) {
        case Source::videoSize:
            break;
        case Source::fittingScreen:
            log::diagnostic("📺 Cursor bounds fit within screen: " + rectText(guess.bounds));
            break;
        case Source::busiestScreen:
            log::diagnostic("📺 Detected screen by most cursor activity (" + std::to_string(guess.count) +
                            " frames): " + rectText(guess.bounds));
            break;
        case Source::estimate:
            log::diagnostic("📺 Estimated screen bounds from cursor activity: " + rectText(guess.bounds));
            break;
    }
    return guess.bounds;
}

void CursorVideoRenderer::loadKeyboardEvents(const std::filesystem::path& near) {
    keyboardEvents.clear();
    nextKeyboardEventIndex = 0;
    activeShortcutCombo.reset();
    activeShortcutStartTime.reset();
    if (!configuration.showKeyboardShortcuts) return;
    const std::filesystem::path file = near.parent_path() / recording::kKeyboardEventsFileName;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return;
    try {
        std::vector<KeyboardShortcutEvent> events = KeyboardEventMetadata::read(file).events;
        std::stable_sort(events.begin(), events.end(),
                         [](const auto& a, const auto& b) { return a.timestamp < b.timestamp; });
        keyboardEvents = std::move(events);
    } catch (const std::exception&) {
        keyboardEvents.clear();  // a broken file only means no badges
    }
}

std::vector<CursorMetadata::CursorFrame> CursorVideoRenderer::displayTrack(
    const CursorMetadata& metadata) const {
    const auto& frames = metadata.frames;
    if (configuration.smoothingLevel == CursorSmoothingLevel::cinematic) {
        if (frames.size() < 3) return frames;
        CursorIntentAnalyzer analyzer;
        analyzer.configuration.settlingTimeThreshold = 0.2;
        analyzer.configuration.settlingDistanceThreshold = 20;
        analyzer.configuration.clickApproachTime = 0.4;
        analyzer.configuration.clickHoldTime = 0.15;
        analyzer.configuration.curveTension = 0.4;
        analyzer.configuration.outputFrameRate = configuration.frameRate;
        auto points = analyzer.findMeaningfulPoints(frames);
        if (points.size() > 1) return analyzer.generateSmoothPath(points, frames);
        return frames;
    }
    CursorSmoother smoother;
    smoother.configuration = smootherConfiguration(configuration.smoothingLevel);
    smoother.configuration.enableSway = configuration.enableCursorSway;
    if (frames.size() < 2) return frames;
    if (smoother.configuration.useAnalyticSpring)
        return smoother.smoothWithAnalyticSpring(frames, configuration.frameRate);
    return smoother.smoothWithEMA(frames);
}

CursorMetadata CursorVideoRenderer::prepareTrack(const CursorMetadata& metadata,
                                                 const std::filesystem::path& output, bool diagnostics) {
    if (!configuration.screenBounds) configuration.screenBounds = inferScreenBounds(metadata);
    if (!usable(*configuration.screenBounds)) {
        // Bounds of no area cannot map a point; fall back to a box of the screen's pixel size.
        Rect& b = *configuration.screenBounds;
        Point centre{std::isfinite(b.origin.x) ? b.origin.x : 0, std::isfinite(b.origin.y) ? b.origin.y : 0};
        b = {{centre.x, centre.y}, screenPixelSize()};
    }
    loadKeyboardEvents(output);
    if (diagnostics) {
        const Rect& b = *configuration.screenBounds;
        const Size& r = configuration.resolution;
        const Rect area = configuration.screenArea.value_or(Rect{{0, 0}, r});
        const double sx = area.size.width / b.size.width, sy = area.size.height / b.size.height;
        log::diagnostic("🎯 CursorVideoRenderer Configuration:");
        log::diagnostic("   Video resolution: " + number(r.width) + "x" + number(r.height));
        if (configuration.screenArea) log::diagnostic("   Screen area: " + rectText(area));
        log::diagnostic("   Screen bounds: origin=(" + number(b.origin.x) + ", " + number(b.origin.y) +
                        "), size=(" + number(b.size.width) + "x" + number(b.size.height) + ")");
        log::diagnostic("   Scale factors: X=" + number(sx) + ", Y=" + number(sy));
        if (!metadata.frames.empty()) {
            const Point p = metadata.frames.front().position;
            log::diagnostic("   First frame cursor: screen=(" + number(p.x) + ", " + number(p.y) +
                            ") → video=(" + number(area.origin.x + (p.x - b.origin.x) * sx) + ", " +
                            number(area.origin.y + (p.y - b.origin.y) * sy) + ")");
        }
    }
    CursorMetadata display;
    display.frames = displayTrack(metadata);
    return display;
}

void CursorVideoRenderer::render(const CursorMetadata& metadata, double duration,
                                 const std::filesystem::path& to, const Progress& progress,
                                 std::stop_token cancel) {
    if (configuration.frameRate <= 0)
        throw std::invalid_argument("The cursor video frame rate must be positive.");
    if (!std::isfinite(duration) || duration < 0)
        throw std::invalid_argument(
            "The cursor video duration must be a finite number of seconds, not negative.");
    const int width = static_cast<int>(configuration.resolution.width);
    const int height = static_cast<int>(configuration.resolution.height);
    if (width <= 0 || height <= 0) throw std::invalid_argument("The cursor video size must be positive.");

    CursorMetadata display = prepareTrack(metadata, to, true);

    std::unique_ptr<media::MovieWriter> writer;
    try {
        writer = std::make_unique<media::MovieWriter>(to, "mov");
        writer->addVideo({.codec = media::VideoCodec::ProRes4444,
                          .width = width,
                          .height = height,
                          .timeBase = {1, configuration.frameRate},
                          .frameRate = {configuration.frameRate, 1}});
    } catch (const media::MediaError& e) {
        throw CursorRenderError(CursorRenderError::Kind::writerSetupFailed, e.what());
    }
    try {
        writer->start();
    } catch (const media::MediaError& e) {
        throw CursorRenderError(CursorRenderError::Kind::writingFailed, e.what());
    }

    ProgressGuard report(progress);
    media::ImagePool pool(width, height);
    const int64_t count = static_cast<int64_t>(duration * configuration.frameRate);
    std::optional<FrameLook> previous;
    PressFollower presses(display);
    try {
        for (int64_t i = 0; i < count; ++i) {
            if (cancel.stop_requested()) throw media::CancelledError();
            const double t = static_cast<double>(i) / configuration.frameRate;
            auto state = display.position(t);
            const bool pressed = presses.pressedBy(t);
            FrameLook look;
            media::ImageRef image;
            if (state) {
                state->isClicking = state->isClicking || pressed;
                image = pool.acquire();
                image->fill(0);
                QImage canvas = wrap(*image);
                QPainter painter(&canvas);
                look = composeFrame(painter, width, height, t, *state);
            }
            // A frame that shows exactly what the previous one showed reuses its packet.
            if (previous && *previous == look) {
                writer->repeatVideo(i);
            } else {
                if (!image) {
                    image = pool.acquire();
                    image->fill(0);
                }
                writer->submitVideo(std::move(image), i);
            }
            previous = look;
            if (state) report(static_cast<double>(i + 1) / count);
        }
        writer->finish();
    } catch (const media::CancelledError&) {
        writer->cancel();
        throw;
    } catch (const media::MediaError& e) {
        writer->cancel();
        throw CursorRenderError(CursorRenderError::Kind::writingFailed, e.what());
    }
}

void CursorVideoRenderer::renderComposite(const CursorMetadata& metadata,
                                          const std::filesystem::path& sourceVideo,
                                          const std::filesystem::path& to, const Progress& progress,
                                          std::stop_token cancel) {
    renderCompositeInto(
        metadata, sourceVideo, to, [&] { return std::make_unique<media::MovieWriter>(to, "mov"); }, progress,
        cancel);
}

void CursorVideoRenderer::renderComposite(const CursorMetadata& metadata,
                                          const std::filesystem::path& sourceVideo,
                                          const media::PartialFile& into, const Progress& progress,
                                          std::stop_token cancel) {
    renderCompositeInto(
        metadata, sourceVideo, into.path(), [&] { return std::make_unique<media::MovieWriter>(into, "mov"); },
        progress, cancel);
}

void CursorVideoRenderer::renderCompositeInto(const CursorMetadata& metadata,
                                              const std::filesystem::path& sourceVideo,
                                              const std::filesystem::path& to, const WriterMaker& makeWriter,
                                              const Progress& progress, std::stop_token cancel) {
    note("🎬 CursorVideoRenderer: Starting composite render");
    CursorMetadata display = prepareTrack(metadata, to, false);

    std::unique_ptr<media::MovieWriter> writer;  // outlives the reader, which copies audio into it
    media::FrameReaderOptions options;
    // A source in the encoder's own picture format is drawn on as it is decoded: the cursor is
    // laid over its samples, and the pictures go to the encoder without a colour conversion.
    bool direct = false;
    try {
        direct = media::decodesToEncoderPictures(media::probeMovie(sourceVideo));
    } catch (const media::MediaError&) {
        // The reader below reports the unreadable source.
    }
    if (direct) options.pixelFormat = media::PixelFormat::yuv420p;
    // Four decoder threads keep the screen movie's HEVC ahead of the fast intermediate encoder and
    // six x264 frame threads code it (at 1080p on 8 cores, more of either cost more CPU than they
    // saved in time); each more holds pictures of its own.
    const int cores = static_cast<int>(usableCores());
    options.decoderThreads = 4;
    options.queueCapacity = 4;
    std::unique_ptr<media::FrameReader> reader;
    try {
        reader = std::make_unique<media::FrameReader>(sourceVideo, options);
    } catch (const media::MediaError& e) {
        bool hasVideo = true;
        try {
            hasVideo = media::probeMovie(sourceVideo).video.has_value();
        } catch (const media::MediaError&) {
            // Not even readable: the reader's own error says why.
        }
        if (!hasVideo) {
            note("❌ No video track found in source");
        } else {
            note(std::string("❌ Failed to start reader: ") + e.what());
        }
        throw CursorRenderError(CursorRenderError::Kind::writerSetupFailed, e.what());
    }
    const media::MovieFacts& facts = reader->facts();
    const media::Rational rate =
        configuration.compositeFrameRate.num > 0 && configuration.compositeFrameRate.den > 0
            ? configuration.compositeFrameRate
            : recording::exportFrameRate(std::nullopt, facts);
    // The rate the movie is built at (a recording that kept only the pictures that changed has
    // a low average rate of its own).
    note("📐 Video: " + std::to_string(facts.width) + "x" + std::to_string(facts.height) + " @ " +
         number(static_cast<double>(rate.num) / rate.den) + "fps, duration: " + number(facts.duration) + "s");
    note("🔊 Audio tracks: " + std::to_string(facts.audio.size()));
    media::FrameGrid grid(*reader, rate, facts.duration);

    try {
        writer = makeWriter();
        writer->addVideo({.codec = media::VideoCodec::H264,
                          .width = facts.width,
                          .height = facts.height,
                          .timeBase = grid.timeBase(),
                          .frameRate = rate,
                          .bitRate = 50'000'000,
                          .preset = std::string(kIntermediatePreset),
                          .x264Options = std::string(kIntermediateOptions),
                          .threads = std::clamp(cores * 3 / 2, 1, 6),
                          .queueCapacity = 4});
    } catch (const media::MediaError& e) {
        throw CursorRenderError(CursorRenderError::Kind::writerSetupFailed, e.what());
    }
    std::size_t audioCopied = 0;
    try {
        audioCopied = reader->copyAudioInto(*writer, [](std::size_t j) {
            note("⚠️ CursorVideoRenderer: audio track " + std::to_string(j) +
                 " can't be passed through — continuing without it");
        });
    } catch (const media::MediaError&) {
        note("⚠️ CursorVideoRenderer: the audio can't be passed through — continuing without it");
    }
    try {
        writer->start();
    } catch (const media::MediaError& e) {
        note(std::string("❌ Failed to start writer: ") + e.what());
        throw CursorRenderError(CursorRenderError::Kind::writingFailed, e.what());
    }
    note("▶️ Started reading and writing");

    ProgressGuard report(progress);
    const double expected = static_cast<double>(grid.count());
    int64_t counted = 0;
    // Direct pictures: the cursor is drawn on a transparent canvas of the picture's size, the part
    // it touched is laid over the picture and cleared again.
    QImage overlay;
    if (direct) {
        overlay = QImage(facts.width, facts.height, QImage::Format_ARGB32_Premultiplied);
        overlay.fill(Qt::transparent);
    }
    // A source picture that later grid times show again (a still screen) is drawn on in a copy.
    media::ImagePool copies(facts.width, facts.height, options.pixelFormat);
    PressFollower presses(display);
    try {
        while (auto frame = grid.next()) {
            if (cancel.stop_requested()) throw media::CancelledError();
            const double t = frame->seconds;
            const bool pressed = presses.pressedBy(t);
            media::ImageRef picture = std::move(frame->image);
            if (auto state = display.position(t)) {
                state->isClicking = state->isClicking || pressed;
                if (!frame->lastShowing) {
                    media::ImageRef copy = copies.acquire();
                    media::copyPicture(*picture, *copy);
                    picture = std::move(copy);
                }
                if (direct) {
                    QRect drawn;
                    {
                        QPainter painter(&overlay);
                        composeFrame(painter, picture->width(), picture->height(), t, *state, &drawn);
                    }
                    layOver(overlay, drawn, *picture);
                } else {
                    QImage canvas = wrap(*picture);
                    QPainter painter(&canvas);
                    composeFrame(painter, picture->width(), picture->height(), t, *state);
                }
            }
            // A picture the writer refuses (its encoder or file has failed for good, a full disk)
            // ends the run with the writer's error, which names the file and the cause: nothing
            // later could be appended either. It is not logged here: the caller reports it once
            // (the quick export goes on without the cursor and says why in its warnings).
            writer->submitVideo(std::move(picture), frame->index);
            if (++counted % 50 == 0) report(std::min(0.8, counted / expected * 0.8));
        }
        note("✅ Audio tracks finished: " + std::to_string(audioCopied));
        report(0.95);
        note("✅ Processed " + std::to_string(counted) + " video frames");
        writer->finish();
    } catch (const media::CancelledError&) {
        reader->stop();
        writer->cancel();
        throw;
    } catch (const media::MediaError&) {
        reader->stop();
        writer->cancel();
        throw;
    }
    std::error_code ec;
    auto size = std::filesystem::file_size(to, ec);
    note("✅ Output: " + formatBytes(ec ? 0 : static_cast<std::int64_t>(size)));
    report(1.0);
}

}  // namespace vistrel

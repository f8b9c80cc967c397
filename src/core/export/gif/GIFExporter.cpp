#include "core/export/gif/GIFExporter.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/media/BoundedQueue.h"
#include "core/media/FFmpeg.h"
#include "core/media/FilterGraph.h"
#include "core/media/FrameReader.h"
#include "core/media/Muxer.h"

namespace vistrel {

namespace {

using media::check;

const char* describe(GIFExporter::GIFExportError::Kind kind) {
    switch (kind) {
        case GIFExporter::GIFExportError::Kind::noVideoTrack:
            return "The source video has no video track.";
        case GIFExporter::GIFExportError::Kind::destinationCreationFailed:
            return "Could not create the GIF file.";
        case GIFExporter::GIFExportError::Kind::finalizationFailed:
            return "Could not finish writing the GIF file.";
    }
    return "";
}

// Frames of the animation are kept in memory between the palette pass and the writing pass up to
// this many bytes; longer movies are decoded a second time instead.
constexpr size_t kFrameCacheBudget = size_t{256} << 20;

constexpr AVRational kGifTimeBase{1, 100};

// Turns an image by the display rotation (clockwise degrees).
media::ImageRef rotate(const media::Image& in, int degrees) {
    int w = in.width(), h = in.height();
    bool swap = degrees == 90 || degrees == 270;
    auto out = std::make_shared<media::Image>(swap ? h : w, swap ? w : h);
    for (int y = 0; y < h; ++y) {
        const auto* src = reinterpret_cast<const uint32_t*>(in.row(y));
        for (int x = 0; x < w; ++x) {
            int ox = x, oy = y;
            if (degrees == 90)
                ox = h - 1 - y, oy = x;
            else if (degrees == 180)
                ox = w - 1 - x, oy = h - 1 - y;
            else if (degrees == 270)
                ox = y, oy = w - 1 - x;
            reinterpret_cast<uint32_t*>(out->row(oy))[ox] = src[x];
        }
    }
    return out;
}

// Hands out, for each sampling time, the picture shown at that time (the reader converts only those).
class FrameSampler {
public:
    FrameSampler(const std::filesystem::path& source, int width, int height, int rotation, double start,
                 double fps, int count)
        : reader_(source, {.queueCapacity = 4,
                           .decoderThreads = 0,
                           .outputWidth = width,
                           .outputHeight = height,
                           .sampleRate = fps,
                           .sampleStart = start,
                           .sampleCount = count,
                           .onAudioPacket = {}}),
          rotation_(rotation) {}

    media::ImageRef next(const std::stop_token& cancel) {
        if (cancel.stop_requested()) throw media::CancelledError();
        auto frame = reader_.next();
        if (!frame) throw media::MediaError("The movie has no pictures to turn into a GIF");
        return rotation_ ? rotate(*frame->image, rotation_) : frame->image;
    }

private:
    media::FrameReader reader_;
    int rotation_;
};

}  // namespace

GIFExporter::GIFExportError::GIFExportError(Kind kind) : std::runtime_error(describe(kind)), kind_(kind) {}

int GIFExporter::frameDelayCentiseconds(double fps) {
    return std::max(1, static_cast<int>(std::lround(100.0 / fps)));
}

void GIFExporter::exportGIF(const std::filesystem::path& sourceVideo, const std::filesystem::path& to,
                            const Configuration& configuration, const Progress& progress,
                            std::stop_token cancel) {
    if (!(configuration.fps > 0) || !std::isfinite(configuration.fps))
        throw std::invalid_argument("The GIF frame rate must be a number greater than 0.");
    if (!(configuration.maxWidth >= 1) || !std::isfinite(configuration.maxWidth))
        throw std::invalid_argument("The GIF width must be a number of at least 1.");

    media::MovieFacts facts = media::probeMovie(sourceVideo);
    if (!facts.video) throw GIFExportError(GIFExportError::Kind::noVideoTrack);

    // The span of the movie to sample.
    const double duration = std::isfinite(facts.duration) && facts.duration > 0 ? facts.duration : 0;
    double start = 0, length = duration;
    if (configuration.timeRange) {
        start = std::max(0.0, configuration.timeRange->first);
        double end = std::min(configuration.timeRange->second, duration);
        length = end - start;
    }
    const double fps = configuration.fps;
    const int count = std::max(1, static_cast<int>(std::floor(std::max(length, 0.0) * fps + 1e-9)));

    // Size after rotation, scaled down to the maximum width.
    const int rotation = facts.video->rotation;
    const int displayW = facts.displayWidth(), displayH = facts.displayHeight();
    int outW = displayW, outH = displayH;
    if (displayW > configuration.maxWidth) {
        outW = static_cast<int>(std::floor(configuration.maxWidth));
        outH = std::max(1, static_cast<int>(std::lround(displayH * configuration.maxWidth / displayW)));
    }
    const bool swap = rotation == 90 || rotation == 270;
    const int readW = swap ? outH : outW, readH = swap ? outW : outH;
    const int delay = frameDelayCentiseconds(fps);

    double reported = 0;
    auto report = [&](double fraction) {
        fraction = std::clamp(fraction, 0.0, 1.0);
        if (fraction <= reported) return;
        reported = fraction;
        if (progress) progress(fraction);
    };

    // Pass 1: the palette of the whole animation.
    std::vector<media::ImageRef> cache;
    const size_t frameBytes = static_cast<size_t>(outW) * outH * 4;
    const bool caching = frameBytes * static_cast<size_t>(count) <= kFrameCacheBudget;
    media::FramePtr palette = media::makeFrame();
    {
        media::FilterGraph graph("the GIF filters");
        auto src = graph.addPictureSource("in", outW, outH, AV_PIX_FMT_BGRA, kGifTimeBase);
        auto gen = graph.add("palettegen", "palettegen", "stats_mode=full");
        auto sink = graph.addSink("out");
        graph.link(src, 0, gen, 0);
        graph.link(gen, 0, sink, 0);
        graph.configure();
        FrameSampler sampler(sourceVideo, readW, readH, rotation, start, fps, count);
        for (int i = 0; i < count; ++i) {
            media::ImageRef image = sampler.next(cancel);
            image->frame()->pts = static_cast<int64_t>(i) * delay;
            graph.push(src, image->frame(), "Could not analyse the GIF colours");
            if (caching) {
                auto copy = std::make_shared<media::Image>(outW, outH);
                for (int y = 0; y < outH; ++y) std::copy_n(image->row(y), outW * 4, copy->row(y));
                cache.push_back(std::move(copy));
            }
            report(0.5 * (i + 1) / count);
        }
        graph.push(src, nullptr, "Could not analyse the GIF colours");
        if (!graph.pull(sink, palette.get(), "Could not make the GIF palette"))
            throw media::MediaError("Could not make the GIF palette");
    }

    // Pass 2: map every frame to the palette and write it.
    std::error_code ignored;
    std::filesystem::remove(to, ignored);
    std::unique_ptr<media::Muxer> muxer;
    media::CodecContextPtr encoder;
    try {
        muxer = std::make_unique<media::Muxer>(to, "gif");
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_GIF);
        if (!codec) throw media::MediaError("No GIF encoder");
        encoder.reset(avcodec_alloc_context3(codec));
        encoder->width = outW;
        encoder->height = outH;
        encoder->pix_fmt = AV_PIX_FMT_PAL8;
        encoder->time_base = kGifTimeBase;
        check(avcodec_open2(encoder.get(), codec, nullptr), "Could not open the GIF encoder");
        AVStream* stream = muxer->addStream();
        check(avcodec_parameters_from_context(stream->codecpar, encoder.get()), "GIF stream");
        stream->time_base = kGifTimeBase;
        muxer->open({{"loop", configuration.loop ? "0" : "1"}, {"final_delay", std::to_string(delay)}});
    } catch (const media::MediaError&) {
        throw GIFExportError(GIFExportError::Kind::destinationCreationFailed);
    }

    media::PacketPtr packet = media::makePacket();
    int written = 0;
    auto encode = [&](AVFrame* frame) {
        check(avcodec_send_frame(encoder.get(), frame), "Could not encode a GIF frame");
        while (true) {
            int r = avcodec_receive_packet(encoder.get(), packet.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
            check(r, "Could not encode a GIF frame");
            // Constant delays: each frame's time is its index times the delay, its duration the delay.
            packet->duration = delay;
            muxer->write(packet.get(), 0, encoder->time_base);
            av_packet_unref(packet.get());
        }
    };

    // Mapping to the palette runs on worker threads, a run of consecutive frames per job (each
    // frame is mapped on its own, so the runs are independent); the GIF encoder, which codes each
    // frame against the one before, takes the results in order on this thread.
    struct Job {
        int first = 0;
        std::vector<media::ImageRef> images;
    };
    struct Done {
        std::vector<media::FramePtr> frames;
    };
    const int workers = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    media::BoundedQueue<Job> jobs(static_cast<size_t>(workers));
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    std::map<int, Done> done;  // by the job's first frame
    std::exception_ptr workerError;
    std::vector<std::thread> threads;
    auto mapRun = [&](Job& job) {
        media::FilterGraph graph("the GIF filters");
        auto src = graph.addPictureSource("in", outW, outH, AV_PIX_FMT_BGRA, kGifTimeBase);
        auto pal =
            graph.addPictureSource("palette", palette->width, palette->height, palette->format, kGifTimeBase);
        auto use = graph.add("paletteuse", "paletteuse");
        auto sink = graph.addSink("out");
        graph.link(src, 0, use, 0);
        graph.link(pal, 0, use, 1);
        graph.link(use, 0, sink, 0);
        graph.configure();
        graph.push(pal, palette.get(), "Could not use the GIF palette", false);
        graph.push(pal, nullptr, "Could not use the GIF palette");
        Done result;
        auto pull = [&] {
            for (media::FramePtr mapped = media::makeFrame();
                 graph.pull(sink, mapped.get(), "Could not map a GIF frame to its palette");
                 mapped = media::makeFrame())
                result.frames.push_back(std::move(mapped));
        };
        for (size_t k = 0; k < job.images.size(); ++k) {
            AVFrame* frame = job.images[k]->frame();
            frame->pts = static_cast<int64_t>(job.first + static_cast<int>(k)) * delay;
            graph.push(src, frame, "Could not map a GIF frame to its palette");
            pull();
        }
        graph.push(src, nullptr, "Could not map a GIF frame to its palette");
        pull();
        if (result.frames.size() != job.images.size()) throw media::MediaError("A GIF frame was not mapped");
        job.images.clear();
        return result;
    };
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&] {
            try {
                while (auto job = jobs.pop()) {
                    Done result = mapRun(*job);
                    std::lock_guard lock(doneMutex);
                    done.emplace(job->first, std::move(result));
                    doneChanged.notify_all();
                }
            } catch (...) {
                std::lock_guard lock(doneMutex);
                if (!workerError) workerError = std::current_exception();
                jobs.abort();
                doneChanged.notify_all();
            }
        });
    struct Joiner {
        media::BoundedQueue<Job>& jobs;
        std::vector<std::thread>& threads;
        ~Joiner() {
            jobs.abort();
            for (auto& t : threads)
                if (t.joinable()) t.join();
        }
    } joiner{jobs, threads};

    // Encodes the finished runs that are next in order; with `wait`, until frame `upTo` is written.
    auto encodeReady = [&](bool wait, int upTo) {
        while (written < upTo) {
            Done next;
            {
                std::unique_lock lock(doneMutex);
                if (wait) doneChanged.wait(lock, [&] { return done.count(written) || workerError; });
                if (workerError) std::rethrow_exception(workerError);
                auto it = done.find(written);
                if (it == done.end()) return;
                next = std::move(it->second);
                done.erase(it);
            }
            for (auto& frame : next.frames) {
                if (cancel.stop_requested()) throw media::CancelledError();
                frame->pts = static_cast<int64_t>(written) * delay;
                encode(frame.get());
                ++written;
                // The last report waits for the finished file.
                if (written < count) report(0.5 + 0.5 * written / count);
            }
        }
    };

    constexpr int kRun = 8;
    std::unique_ptr<FrameSampler> sampler;
    if (!caching)
        sampler = std::make_unique<FrameSampler>(sourceVideo, readW, readH, rotation, start, fps, count);
    for (int first = 0; first < count; first += kRun) {
        if (cancel.stop_requested()) throw media::CancelledError();
        Job job;
        job.first = first;
        for (int i = first; i < std::min(count, first + kRun); ++i)
            job.images.push_back(caching ? std::move(cache[i]) : sampler->next(cancel));
        if (!jobs.push(std::move(job))) encodeReady(true, count);  // a worker failed: rethrows its error
        encodeReady(false, count);
    }
    jobs.close();
    encodeReady(true, count);
    encode(nullptr);
    if (written != count)
        throw media::MediaError("The GIF has " + std::to_string(written) + " of its " +
                                std::to_string(count) + " frames");
    try {
        muxer->finish();
    } catch (const media::MediaError&) {
        throw GIFExportError(GIFExportError::Kind::finalizationFailed);
    }
    report(1.0);
}

}  // namespace vistrel

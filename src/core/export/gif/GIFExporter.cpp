#include "core/export/gif/GIFExporter.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/media/BoundedQueue.h"
#include "core/media/FrameReader.h"
#include "core/media/GifEncoding.h"
#include "core/media/MediaError.h"
#include "core/media/PartialFiles.h"
#include "core/support/Cores.h"

namespace vistrel {

namespace {

// The case's text without its full stop.
std::string_view sentence(GIFExporter::GIFExportError::Kind kind) {
    switch (kind) {
        case GIFExporter::GIFExportError::Kind::noVideoTrack:
            return "The source video has no video track";
        case GIFExporter::GIFExportError::Kind::destinationCreationFailed:
            return "Could not create the GIF file";
        case GIFExporter::GIFExportError::Kind::finalizationFailed:
            break;
    }
    return "Could not finish writing the GIF file";
}

std::string describe(GIFExporter::GIFExportError::Kind kind, const std::optional<std::string>& underlying) {
    return std::string(sentence(kind)) + (underlying ? ": " + *underlying : ".");
}

// Frames of the animation are kept in memory between the palette pass and the writing pass up to
// this many bytes; longer movies are decoded a second time instead.
constexpr size_t kFrameCacheBudget = size_t{256} << 20;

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
                           .sampleCount = count}),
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

// What the animation will be: the span sampled, how many frames, their size (after the display
// rotation, scaled down to the maximum width) and the size they are read at, the delay.
struct GifPlan {
    double start = 0;
    double fps = 0;  // sampling rate: one frame per written delay
    int count = 1;
    int rotation = 0;
    int width = 0, height = 0;          // of the GIF
    int readWidth = 0, readHeight = 0;  // of the decoded pictures, before they are turned
    int delay = 0;                      // centiseconds per frame
};

GifPlan planAnimation(const media::MovieFacts& facts, const GIFExporter::Configuration& configuration) {
    GifPlan plan;
    const double duration = std::isfinite(facts.duration) && facts.duration > 0 ? facts.duration : 0;
    double length = duration;
    if (configuration.timeRange) {
        plan.start = std::max(0.0, configuration.timeRange->first);
        const double end = std::min(configuration.timeRange->second, duration);
        length = end - plan.start;
    }
    // GIF delays are whole hundredths of a second: the movie is sampled at the delay actually
    // written (12 fps → every 0.08 s), so the animation runs as long as the span and each frame
    // shows the movie at its own time on the animation's clock.
    plan.delay = GIFExporter::frameDelayCentiseconds(configuration.fps);
    plan.fps = 100.0 / plan.delay;
    plan.count = std::max(1, static_cast<int>(std::floor(std::max(length, 0.0) * plan.fps + 1e-9)));
    plan.rotation = facts.video->rotation;
    const int displayW = facts.displayWidth(), displayH = facts.displayHeight();
    plan.width = displayW;
    plan.height = displayH;
    if (displayW > configuration.maxWidth) {
        plan.width = static_cast<int>(std::floor(configuration.maxWidth));
        plan.height =
            std::max(1, static_cast<int>(std::lround(displayH * configuration.maxWidth / displayW)));
    }
    const bool swap = plan.rotation == 90 || plan.rotation == 270;
    plan.readWidth = swap ? plan.height : plan.width;
    plan.readHeight = swap ? plan.width : plan.height;
    return plan;
}

// Pass 1: the palette over every sampled frame. With `cache`, a copy of each frame is kept there
// for pass 2. `progress` goes from 0 to 1.
std::unique_ptr<media::Picture> makePalette(const std::filesystem::path& source, const GifPlan& plan,
                                            std::vector<media::ImageRef>* cache,
                                            const std::function<void(double)>& progress,
                                            std::stop_token cancel) {
    media::GifPaletteMaker palette(plan.width, plan.height);
    FrameSampler sampler(source, plan.readWidth, plan.readHeight, plan.rotation, plan.start, plan.fps,
                         plan.count);
    for (int i = 0; i < plan.count; ++i) {
        media::ImageRef image = sampler.next(cancel);
        palette.add(*image, static_cast<int64_t>(i) * plan.delay);
        if (cache) {
            auto copy = std::make_shared<media::Image>(plan.width, plan.height);
            for (int y = 0; y < plan.height; ++y) std::copy_n(image->row(y), plan.width * 4, copy->row(y));
            cache->push_back(std::move(copy));
        }
        progress(static_cast<double>(i + 1) / plan.count);
    }
    return palette.finish();
}

}  // namespace

GIFExporter::GIFExportError::GIFExportError(Kind kind, std::optional<std::string> underlying)
    : std::runtime_error(describe(kind, underlying)), kind_(kind) {}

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
    // What exports that were killed or crashed left half-written there (their process is gone).
    media::removeDeadPartialFiles(to.has_parent_path() ? to.parent_path() : std::filesystem::path("."));

    const GifPlan plan = planAnimation(facts, configuration);
    const int count = plan.count, outW = plan.width, outH = plan.height, delay = plan.delay;

    double reported = 0;
    auto report = [&](double fraction) {
        fraction = std::clamp(fraction, 0.0, 1.0);
        if (fraction <= reported) return;
        reported = fraction;
        if (progress) progress(fraction);
    };

    // The file first: a folder that cannot take it fails before any frame is read.
    std::unique_ptr<media::GifWriter> gif;
    try {
        gif = std::make_unique<media::GifWriter>(to, plan.width, plan.height, plan.delay, configuration.loop);
    } catch (const media::MediaError& e) {
        throw GIFExportError(GIFExportError::Kind::destinationCreationFailed, e.what());
    }

    // Pass 1: the palette of the whole animation, keeping the sampled frames when they fit.
    std::vector<media::ImageRef> cache;
    const size_t frameBytes = static_cast<size_t>(outW) * outH * 4;
    const bool caching = frameBytes * static_cast<size_t>(count) <= kFrameCacheBudget;
    const std::unique_ptr<media::Picture> palette = makePalette(
        sourceVideo, plan, caching ? &cache : nullptr, [&](double f) { report(0.5 * f); }, cancel);

    // Pass 2: map every frame to the palette and write it.
    int written = 0;

    // Mapping to the palette runs on worker threads, a run of consecutive frames per job (each
    // frame is mapped on its own, so the runs are independent); the GIF encoder, which codes each
    // frame against the one before, takes the results in order on this thread.
    struct Job {
        int first = 0;
        std::vector<media::ImageRef> images;
    };
    struct Done {
        std::vector<std::unique_ptr<media::Picture>> frames;
    };
    const int workers = static_cast<int>(std::clamp(usableCores(), 1u, 8u));  // the cores this run was given
    media::BoundedQueue<Job> jobs(static_cast<size_t>(workers));
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    std::map<int, Done> done;  // by the job's first frame
    std::exception_ptr workerError;
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&] {
            try {
                while (auto job = jobs.pop()) {
                    Done result{media::mapToGifPalette(
                        job->images, static_cast<int64_t>(job->first) * plan.delay, plan.delay, *palette)};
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
                gif->write(*frame, static_cast<int64_t>(written) * delay);
                ++written;
                // The last report waits for the finished file.
                if (written < count) report(0.5 + 0.5 * written / count);
            }
        }
    };

    constexpr int kRun = 8;
    std::unique_ptr<FrameSampler> sampler;
    if (!caching)
        sampler = std::make_unique<FrameSampler>(sourceVideo, plan.readWidth, plan.readHeight, plan.rotation,
                                                 plan.start, plan.fps, count);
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
    gif->end();
    if (written != count)
        throw media::MediaError("The GIF has " + std::to_string(written) + " of its " +
                                std::to_string(count) + " frames");
    try {
        gif->finish();
    } catch (const media::MediaError& e) {
        throw GIFExportError(GIFExportError::Kind::finalizationFailed, e.what());
    }
    report(1.0);
}

}  // namespace vistrel

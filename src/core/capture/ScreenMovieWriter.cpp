#include "core/capture/ScreenMovieWriter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/media/LiveMovieWriter.h"
#include "core/media/MediaError.h"
#include "core/media/PictureConverter.h"

namespace vistrel {
namespace {

constexpr int kVideoTimescale = 90000;
constexpr int kAudioRate = 48000;
// A buffer that does not say it continues the last one written is placed at its time; a
// difference up to this many samples (4 ms) from the end of what was written still counts as
// contiguous rather than as a gap or an overlap.
constexpr std::int64_t kAudioJitterSamples = kAudioRate / 250;
// Buffers that continue the last one written are laid end to end; where their times drift away
// from that (the source's clock against ours) by more than the dead band, each buffer is
// stretched or squeezed by at most 1/kDriftStepDivisor of its length (0.2 %: a pitch change no
// one hears, 2 ms per second) until the track is back within kDriftSettledSamples.
constexpr std::int64_t kDriftDeadBandSamples = kAudioRate / 200;  // 5 ms
constexpr std::int64_t kDriftSettledSamples = kAudioRate / 2000;  // 0.5 ms
constexpr std::int64_t kDriftStepDivisor = 500;
// checkpoint(): pictures that have waited in the encoder this long are pushed out once the screen
// has stood still for kStillNanos (pictures that keep coming push them out themselves); the
// movie's first picture, which makes the movie readable at all, waits only for that.
constexpr std::int64_t kHeldPictureNanos = 1'000'000'000;
constexpr std::int64_t kStillNanos = 250'000'000;
// Repeats that push the held pictures out: at most as many as the encoder's frame threads and the
// muxer hold, a frame's time apart where there is room for them before kInFlightNanos ago (a
// picture captured since may still be on its way to the writer).
constexpr int kMaxRepeats = 16;
constexpr std::int64_t kInFlightNanos = 50'000'000;
// checkpoint(): fragments are cut at most this often (a movie's index grows with each), the one
// that holds the header as soon as it can be.
constexpr std::int64_t kFragmentNanos = 500'000'000;

std::int64_t roundDiv(std::int64_t value, std::int64_t numerator, std::int64_t denominator) {
    const long double exact = static_cast<long double>(value) * numerator / denominator;
    return static_cast<std::int64_t>(std::llround(exact));
}

float catmullRom(float x0, float x1, float x2, float x3, float t) {
    return x1 + 0.5f * t * (x2 - x0 + t * (2 * x0 - 5 * x1 + 4 * x2 - x3 + t * (3 * (x1 - x2) + x3 - x0)));
}

// `frames` stereo frames resampled to `count` frames over the same stretch of sound: the first
// and the last frame stay, the others are read between them at even steps. `before` is the frame
// that preceded them in the track.
std::vector<float> stretchFrames(const float* in, std::int64_t frames, std::int64_t count,
                                 const float before[2]) {
    std::vector<float> out(static_cast<std::size_t>(count) * 2);
    const double step = static_cast<double>(frames - 1) / static_cast<double>(count - 1);
    auto at = [&](std::int64_t i, int channel) {
        if (i < 0) return before[channel];
        return in[2 * std::min(i, frames - 1) + channel];
    };
    for (std::int64_t j = 0; j < count; ++j) {
        const double position = static_cast<double>(j) * step;
        const auto i = static_cast<std::int64_t>(position);
        const auto t = static_cast<float>(position - static_cast<double>(i));
        for (int c = 0; c < 2; ++c)
            out[static_cast<std::size_t>(2 * j + c)] =
                catmullRom(at(i - 1, c), at(i, c), at(i + 1, c), at(i + 2, c), t);
    }
    return out;
}

}  // namespace

struct ScreenMovieWriter::AudioTrack {
    int stream = -1;                 // in the movie
    int frameSize = 1024;            // samples per encoded frame
    int channels = 2;                // 1 or 2
    std::vector<float> left, right;  // samples waiting for a full encoder frame (mono: left only)
    std::int64_t nextSample = 0;     // session position of the next sample to queue
    std::int64_t encodedPts = 0;     // pts of the next encoder frame
    std::int64_t lastSequence = -1;  // of the last buffer written
    bool correctingDrift = false;
    float lastFrame[2] = {0, 0};  // the last stereo frame queued
    std::int64_t cutOff = 0;      // samples that lay under what was written
    bool finished = false;
};

struct ScreenMovieWriter::Impl {
    std::unique_ptr<media::LiveMovieWriter> movie;
    int videoStream = -1;
    std::unique_ptr<ScreenFrameConverter> converter;  // for frames appended unconverted
    std::vector<std::unique_ptr<AudioTrack>> audio;
    int encodedWidth = 0;
    int encodedHeight = 0;
    media::ImageRef lastPicture;  // the last frame written, to hold until the stop
};

struct YuvFrame {
    media::ImageRef picture;
    std::int64_t timeNanos = 0;
};

struct ScreenFrameConverter::Impl {
    explicit Impl(int width, int height) : converter(width, height) {}
    media::PictureConverter converter;
};

ScreenFrameConverter::ScreenFrameConverter(int width, int height)
    : impl_(std::make_unique<Impl>(width, height)) {}

ScreenFrameConverter::~ScreenFrameConverter() = default;

YuvFramePtr ScreenFrameConverter::convert(const platform::ScreenFrame& frame) {
    if (frame.status != platform::FrameStatus::complete || !frame.pixels) return nullptr;
    media::ImageRef picture =
        impl_->converter.convert(frame.pixels.get(), frame.stride, frame.width, frame.height);
    if (!picture) return nullptr;
    auto converted = std::make_shared<YuvFrame>();
    converted->picture = std::move(picture);
    converted->timeNanos = frame.presentationTimeNanos;
    return converted;
}

std::int64_t ScreenMovieWriter::adaptiveBitrate(int width, int height, int frameRate) {
    const double pixels = static_cast<double>(width) * static_cast<double>(height);
    const double rate = std::min(static_cast<double>(frameRate), 60.0);
    const double bitRate = (pixels / 2'073'600.0) * 2'000'000.0 + 5'000'000.0 + (rate / 30.0) * 5'000'000.0;
    return static_cast<std::int64_t>(bitRate);
}

ScreenMovieWriter::ScreenMovieWriter(std::filesystem::path path, Settings settings)
    : path_(std::move(path)), settings_(std::move(settings)), impl_(std::make_unique<Impl>()) {
    // 4:2:0 needs even sides: an odd last column or row is left out.
    impl_->encodedWidth = settings_.width & ~1;
    impl_->encodedHeight = settings_.height & ~1;
    if (impl_->encodedWidth < 2 || impl_->encodedHeight < 2)
        throw std::runtime_error("The movie size " + std::to_string(settings_.width) + "x" +
                                 std::to_string(settings_.height) + " is too small");

    // The file is created first, so that a folder that cannot take it fails the setup.
    impl_->movie = std::make_unique<media::LiveMovieWriter>(path_, "mov", settings_.fragmented);
    try {
        impl_->videoStream = impl_->movie->addVideo({.codec = media::VideoCodec::HEVC,
                                                     .width = impl_->encodedWidth,
                                                     .height = impl_->encodedHeight,
                                                     .timeBase = {1, kVideoTimescale},
                                                     .frameRate = {settings_.frameRate, 1},
                                                     .bitRate = settings_.averageBitRate,
                                                     .keyFrameInterval = settings_.maxKeyFrameInterval,
                                                     .preset = settings_.preset,
                                                     // Frame threads from the cores this process
                                                     // may use (see openVideoEncoder).
                                                     .threads = 0});
        impl_->converter = std::make_unique<ScreenFrameConverter>(settings_.width, settings_.height);
    } catch (...) {
        impl_->movie->abandon();
        throw;
    }
}

ScreenMovieWriter::~ScreenMovieWriter() = default;

int ScreenMovieWriter::addAudioTrack(std::string title, int channels, std::int64_t bitRate) {
    if (headerWritten_ || status_ != Status::unknown || channels < 1 || channels > 2) return -1;
    auto track = std::make_unique<AudioTrack>();
    track->channels = channels;
    try {
        track->stream = impl_->movie->addAudio(
            {.sampleRate = kAudioRate, .channels = channels, .bitRate = bitRate, .title = std::move(title)});
        track->frameSize = impl_->movie->audioFrameSize(track->stream);
    } catch (const media::MediaError&) {
        return -1;
    }
    impl_->audio.push_back(std::move(track));
    return static_cast<int>(impl_->audio.size()) - 1;
}

bool ScreenMovieWriter::startWriting() {
    if (status_ != Status::unknown) return status_ == Status::writing;
    try {
        impl_->movie->start();
    } catch (const media::MediaError& e) {
        fail(std::string("Cannot write the movie header: ") + e.what(), e.reason());
        return false;
    }
    headerWritten_ = true;
    status_ = Status::writing;
    return true;
}

void ScreenMovieWriter::startSession(std::int64_t timeNanos) {
    if (sessionStarted_) return;
    sessionStarted_ = true;
    sessionStart_ = timeNanos;
}

void ScreenMovieWriter::fail(const std::string& what, const std::string& cause) {
    if (error_.empty()) {
        error_ = what;
        cause_ = cause.empty() ? what : cause;
    }
    status_ = Status::failed;
}

bool ScreenMovieWriter::appendVideo(const platform::ScreenFrame& frame) {
    if (status_ != Status::writing || videoFinished_ || !sessionStarted_) return false;
    const YuvFramePtr converted = impl_->converter->convert(frame);
    return converted && appendVideo(*converted);
}

bool ScreenMovieWriter::appendVideo(const YuvFrame& frame) { return writePicture(frame, false); }

bool ScreenMovieWriter::writePicture(const YuvFrame& frame, bool repeat) {
    if (status_ != Status::writing || videoFinished_ || !sessionStarted_) return false;
    if (frame.picture->width() != impl_->encodedWidth || frame.picture->height() != impl_->encodedHeight)
        return false;
    std::int64_t pts = roundDiv(frame.timeNanos - sessionStart_, kVideoTimescale, 1'000'000'000);
    if (pts < 0) return false;
    if (pts <= lastVideoPts_) pts = lastVideoPts_ + 1;

    lastVideoPts_ = pts;
    if (!repeat) {
        ++videoFramesWritten_;
        unwrittenPictures_.emplace_back(picturesGiven_, frame.timeNanos);
    }
    ++picturesGiven_;
    latestEnd_ = std::max(latestEnd_, static_cast<double>(pts) / kVideoTimescale + 1.0 / settings_.frameRate);
    try {
        impl_->movie->writeVideo(impl_->videoStream, *frame.picture, pts);
    } catch (const media::MediaError& e) {
        fail(e.what(), e.reason());
        return false;
    }
    impl_->lastPicture = frame.picture;
    return true;
}

bool ScreenMovieWriter::repeatLastPicture(std::int64_t pts) {
    YuvFrame repeat;
    repeat.picture = impl_->lastPicture;
    repeat.timeNanos = sessionStart_ + roundDiv(pts, 1'000'000'000, kVideoTimescale);
    return writePicture(repeat, true);
}

bool ScreenMovieWriter::holdLastPictureUntil(std::int64_t endNanos) {
    if (status_ != Status::writing || videoFinished_ || !sessionStarted_ || !impl_->lastPicture) return false;
    const std::int64_t frameTicks =
        std::max<std::int64_t>(1, kVideoTimescale / std::max(1, settings_.frameRate));
    const std::int64_t pts = roundDiv(endNanos - sessionStart_, kVideoTimescale, 1'000'000'000) - frameTicks;
    if (pts <= lastVideoPts_) return false;  // the last frame already lasts until then
    return repeatLastPicture(pts);
}

void ScreenMovieWriter::fillAudioUntil(std::int64_t endNanos) {
    if (status_ != Status::writing || !sessionStarted_) return;
    const std::int64_t end = roundDiv(endNanos - sessionStart_, kAudioRate, 1'000'000'000);
    for (auto& track : impl_->audio) {
        if (track->finished || track->nextSample >= end) continue;
        if (!writeAudioFrames(*track, nullptr, end - track->nextSample)) return;
        // What comes after the silence is placed at its own time.
        track->lastSequence = -1;
        track->correctingDrift = false;
    }
}

void ScreenMovieWriter::checkpoint(std::int64_t nowNanos, std::int64_t newestPictureNanos) {
    if (status_ != Status::writing || !sessionStarted_) return;
    pushOutHeldPictures(nowNanos, newestPictureNanos);
    if (status_ != Status::writing || (headerInFile_ && nowNanos - lastFragmentNanos_ < kFragmentNanos))
        return;
    try {
        headerInFile_ = impl_->movie->cutFragment();
        lastFragmentNanos_ = nowNanos;
    } catch (const media::MediaError& e) {
        fail(e.what(), e.reason());
    }
}

// The encoder gives a picture back only once it has been given some more (one for each of its
// frame threads): pictures of a screen that stopped changing would wait in it for the next change.
// The last picture given again after it pushes them out, and shows what the screen showed. Not
// while newer pictures are on their way: they push them out, and repeats would cost a writer
// that is behind the time it lacks and take the times of the pictures that follow.
void ScreenMovieWriter::pushOutHeldPictures(std::int64_t nowNanos, std::int64_t newestPictureNanos) {
    if (status_ != Status::writing || videoFinished_ || !impl_->lastPicture) return;
    const std::int64_t written = impl_->movie->packetsWritten(impl_->videoStream);
    while (!unwrittenPictures_.empty() && unwrittenPictures_.front().first < written)
        unwrittenPictures_.pop_front();
    if (unwrittenPictures_.empty()) return;
    const std::int64_t waited = nowNanos - unwrittenPictures_.front().second;
    const std::int64_t still =
        nowNanos -
        std::max(newestPictureNanos, sessionStart_ + roundDiv(lastVideoPts_, 1'000'000'000, kVideoTimescale));
    if ((written > 0 && waited < kHeldPictureNanos) || still < kStillNanos) return;
    const std::int64_t room = roundDiv(still - kInFlightNanos, kVideoTimescale, 1'000'000'000);
    const std::int64_t frameTicks =
        std::max<std::int64_t>(1, kVideoTimescale / std::max(1, settings_.frameRate));
    const std::int64_t step = std::min(frameTicks, room / kMaxRepeats);
    const std::int64_t newest = unwrittenPictures_.back().first;
    for (int repeats = 0; repeats < kMaxRepeats && impl_->movie->packetsWritten(impl_->videoStream) <= newest;
         ++repeats)
        if (!repeatLastPicture(lastVideoPts_ + step)) return;
}

bool ScreenMovieWriter::writeAudioFrames(AudioTrack& track, const float* interleaved, std::int64_t frames) {
    // `interleaved` null: silence.
    for (std::int64_t i = 0; i < frames; ++i) {
        const float l = interleaved ? interleaved[2 * i] : 0.0f;
        const float r = interleaved ? interleaved[2 * i + 1] : 0.0f;
        if (track.channels == 1) {
            track.left.push_back(0.5f * (l + r));
        } else {
            track.left.push_back(l);
            track.right.push_back(r);
        }
        if (track.left.size() == 8192 && !encodeAudio(track, false)) return false;
    }
    if (frames > 0) {
        track.lastFrame[0] = interleaved ? interleaved[2 * (frames - 1)] : 0.0f;
        track.lastFrame[1] = interleaved ? interleaved[2 * (frames - 1) + 1] : 0.0f;
    }
    track.nextSample += frames;
    latestEnd_ = std::max(latestEnd_, static_cast<double>(track.nextSample) / kAudioRate);
    return encodeAudio(track, false);
}

bool ScreenMovieWriter::encodeAudio(AudioTrack& track, bool flush) {
    const std::size_t frameSize = static_cast<std::size_t>(track.frameSize);
    std::size_t offset = 0;
    try {
        while (track.left.size() - offset >= frameSize || (flush && track.left.size() > offset)) {
            const std::size_t count = std::min(frameSize, track.left.size() - offset);
            const float* planes[2] = {track.left.data() + offset,
                                      track.channels == 2 ? track.right.data() + offset : nullptr};
            impl_->movie->writeAudio(track.stream, planes, static_cast<int>(count), track.encodedPts);
            track.encodedPts += static_cast<std::int64_t>(count);
            offset += count;
        }
    } catch (const media::MediaError& e) {
        fail(e.what(), e.reason());
        return false;
    }
    track.left.erase(track.left.begin(), track.left.begin() + static_cast<std::ptrdiff_t>(offset));
    if (track.channels == 2)
        track.right.erase(track.right.begin(), track.right.begin() + static_cast<std::ptrdiff_t>(offset));
    return true;
}

bool ScreenMovieWriter::appendAudio(int index, const platform::AudioBuffer& buffer) {
    if (status_ != Status::writing || !sessionStarted_) return false;
    if (index < 0 || index >= static_cast<int>(impl_->audio.size())) return false;
    AudioTrack& track = *impl_->audio[static_cast<std::size_t>(index)];
    if (track.finished || buffer.channels <= 0) return false;

    // Bring the buffer to stereo.
    const std::int64_t frames = buffer.frameCount();
    if (frames <= 0) return false;
    std::vector<float> stereo;
    const float* samples = buffer.samples.data();
    if (buffer.channels != 2) {
        stereo.resize(static_cast<std::size_t>(frames) * 2);
        for (std::int64_t i = 0; i < frames; ++i) {
            const float l = buffer.samples[static_cast<std::size_t>(i * buffer.channels)];
            const float r =
                buffer.channels > 1 ? buffer.samples[static_cast<std::size_t>(i * buffer.channels + 1)] : l;
            stereo[static_cast<std::size_t>(2 * i)] = l;
            stereo[static_cast<std::size_t>(2 * i + 1)] = r;
        }
        samples = stereo.data();
    }

    const std::int64_t start =
        roundDiv(buffer.presentationTimeNanos - sessionStart_, kAudioRate, 1'000'000'000);
    const bool continues =
        buffer.continuesPrevious && buffer.sequence >= 0 && buffer.sequence == track.lastSequence + 1;
    const bool written = continues ? appendContinuing(track, samples, frames, start)
                                   : appendPlaced(track, samples, frames, start);
    if (written) track.lastSequence = buffer.sequence;
    return written;
}

std::int64_t ScreenMovieWriter::audioSamplesCutOff(int index) const {
    if (index < 0 || index >= static_cast<int>(impl_->audio.size())) return 0;
    return impl_->audio[static_cast<std::size_t>(index)]->cutOff;
}

// A buffer with no known predecessor in the track: at its time. What lies before the session is
// cut off, a gap is filled with silence, an overlap with what was written is cut off.
bool ScreenMovieWriter::appendPlaced(AudioTrack& track, const float* samples, std::int64_t frames,
                                     std::int64_t start) {
    std::int64_t skip = std::max<std::int64_t>(0, -start);  // before the session
    if (start > track.nextSample + kAudioJitterSamples) {
        if (!writeAudioFrames(track, nullptr, start - track.nextSample)) return false;  // a gap: silence
    } else if (start < track.nextSample - kAudioJitterSamples) {
        skip = track.nextSample - start;  // overlaps what was written
        track.cutOff += std::max<std::int64_t>(
            0, std::min(track.nextSample, start + frames) - std::max<std::int64_t>(start, 0));
    }
    if (skip >= frames) return false;
    track.correctingDrift = false;
    return writeAudioFrames(track, samples + 2 * skip, frames - skip);
}

// A buffer that follows the last one written end to end: right after it, nothing left out and
// nothing put between, whatever its time says. Where the times drift away from where the
// samples go, the buffer is stretched or squeezed a little (see kDriftDeadBandSamples).
bool ScreenMovieWriter::appendContinuing(AudioTrack& track, const float* samples, std::int64_t frames,
                                         std::int64_t start) {
    const std::int64_t drift = start - track.nextSample;
    if (std::abs(drift) > kDriftDeadBandSamples) track.correctingDrift = true;
    if (std::abs(drift) <= kDriftSettledSamples) track.correctingDrift = false;
    const std::int64_t maxStep = (frames + kDriftStepDivisor / 2) / kDriftStepDivisor;
    const std::int64_t step = track.correctingDrift ? std::clamp(drift, -maxStep, maxStep) : 0;
    if (step == 0) return writeAudioFrames(track, samples, frames);
    const std::vector<float> corrected = stretchFrames(samples, frames, frames + step, track.lastFrame);
    return writeAudioFrames(track, corrected.data(), frames + step);
}

void ScreenMovieWriter::markAudioFinished(int index) {
    if (index >= 0 && index < static_cast<int>(impl_->audio.size()))
        impl_->audio[static_cast<std::size_t>(index)]->finished = true;
}

double ScreenMovieWriter::writtenDuration() const { return latestEnd_; }

bool ScreenMovieWriter::finish() {
    if (!headerWritten_) {
        if (status_ == Status::unknown) status_ = Status::cancelled;
        return false;
    }
    const bool wasWriting = status_ == Status::writing;
    videoFinished_ = true;
    impl_->lastPicture = nullptr;
    if (wasWriting) {
        // Drain the encoders: buffered frames and the last partial audio frame.
        try {
            impl_->movie->endStream(impl_->videoStream);
        } catch (const media::MediaError& e) {
            fail(e.what(), e.reason());
        }
        for (auto& track : impl_->audio) {
            track->finished = true;
            if (status_ != Status::writing) break;
            if (!encodeAudio(*track, true)) break;
            try {
                impl_->movie->endStream(track->stream);
            } catch (const media::MediaError& e) {
                fail(e.what(), e.reason());
            }
        }
    }
    // The trailer is written whatever happened before, so what was recorded stays readable.
    try {
        impl_->movie->finish();
    } catch (const media::MediaError& e) {
        fail(std::string("Cannot finish the movie: ") + e.what(), e.reason());
    }
    headerWritten_ = false;
    if (status_ == Status::writing) status_ = Status::completed;
    return status_ == Status::completed;
}

void ScreenMovieWriter::cancel() {
    if (impl_->movie) impl_->movie->abandon();
    headerWritten_ = false;
    status_ = Status::cancelled;
}

}  // namespace vistrel

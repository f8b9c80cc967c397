#include "core/capture/ScreenMovieWriter.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "core/media/FFmpeg.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace vistrel {
namespace {

constexpr int kVideoTimescale = 90000;
constexpr int kAudioRate = 48000;
// Timestamps of consecutive buffers jitter; differences up to this many samples are taken as
// contiguous rather than as a gap or an overlap.
constexpr std::int64_t kAudioJitterSamples = kAudioRate / 50;
// Converted pictures kept for reuse: the frames waiting for the writer and the encoder's own
// look-ahead (x265 holds a few), beyond which they are freed.
constexpr std::size_t kRecycledPictures = 16;

std::int64_t roundDiv(std::int64_t value, std::int64_t numerator, std::int64_t denominator) {
    const long double exact = static_cast<long double>(value) * numerator / denominator;
    return static_cast<std::int64_t>(std::llround(exact));
}

}  // namespace

struct ScreenMovieWriter::AudioTrack {
    std::string title;
    media::CodecContextPtr codec;
    AVStream* stream = nullptr;
    int channels = 2;                // 1 or 2
    std::vector<float> left, right;  // samples waiting for a full encoder frame (mono: left only)
    std::int64_t nextSample = 0;     // session position of the next sample to queue
    std::int64_t encodedPts = 0;     // pts of the next encoder frame
    bool finished = false;
};

struct ScreenMovieWriter::Impl {
    media::OutputFormatPtr format;
    media::CodecContextPtr video;
    AVStream* videoStream = nullptr;
    std::unique_ptr<ScreenFrameConverter> converter;  // for frames appended unconverted
    media::FramePtr audioFrame;
    media::PacketPtr packet;
    std::vector<std::unique_ptr<AudioTrack>> audio;
    int encodedWidth = 0;
    int encodedHeight = 0;
};

struct YuvFrame {
    media::FramePtr picture;
    std::int64_t timeNanos = 0;
};

struct ScreenFrameConverter::Impl {
    int width = 0;  // the movie's (even) size
    int height = 0;
    media::SwsPtr sws;
    // Pictures handed back by the writer, for the next frames: the capture path allocates its
    // pictures once. A picture the encoder still references is not reused until it lets go.
    struct Recycled {
        std::mutex mutex;
        std::vector<std::unique_ptr<YuvFrame>> pictures;
    };
    std::shared_ptr<Recycled> recycled = std::make_shared<Recycled>();

    std::unique_ptr<YuvFrame> takeRecycled() {
        std::lock_guard lock(recycled->mutex);
        auto& list = recycled->pictures;
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (av_frame_is_writable((*it)->picture.get())) {
                auto picture = std::move(*it);
                list.erase(it);
                return picture;
            }
        }
        return nullptr;
    }

    // A picture of the movie's size, recycled or new; none when out of memory.
    std::unique_ptr<YuvFrame> newPicture() const {
        auto converted = std::make_unique<YuvFrame>();
        converted->picture.reset(av_frame_alloc());
        AVFrame* yuv = converted->picture.get();
        if (!yuv) return nullptr;
        yuv->format = AV_PIX_FMT_YUV420P;
        yuv->width = width;
        yuv->height = height;
        yuv->color_primaries = AVCOL_PRI_BT709;
        yuv->color_trc = AVCOL_TRC_BT709;
        yuv->colorspace = AVCOL_SPC_BT709;
        yuv->color_range = AVCOL_RANGE_MPEG;
        if (av_frame_get_buffer(yuv, 0) < 0) return nullptr;
        return converted;
    }

    // Shares `picture`; when the last holder lets go it goes back to the converter (or is
    // freed once the converter is gone).
    YuvFramePtr share(std::unique_ptr<YuvFrame> picture) const {
        std::weak_ptr<Recycled> weak = recycled;
        return YuvFramePtr(picture.release(), [weak](const YuvFrame* done) {
            std::unique_ptr<YuvFrame> owned(const_cast<YuvFrame*>(done));
            if (auto list = weak.lock()) {
                std::lock_guard lock(list->mutex);
                if (list->pictures.size() < kRecycledPictures) list->pictures.push_back(std::move(owned));
            }
        });
    }
};

ScreenFrameConverter::ScreenFrameConverter(int width, int height) : impl_(std::make_unique<Impl>()) {
    // 4:2:0 needs even sides: an odd last column or row is left out.
    impl_->width = width & ~1;
    impl_->height = height & ~1;
    if (impl_->width < 2 || impl_->height < 2) throw std::runtime_error("The movie size is too small");
    impl_->sws.reset(sws_getContext(impl_->width, impl_->height, AV_PIX_FMT_BGR0, impl_->width, impl_->height,
                                    AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr));
    if (!impl_->sws) throw std::runtime_error("Cannot create the colour converter");
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(impl_->sws.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
}

ScreenFrameConverter::~ScreenFrameConverter() = default;

YuvFramePtr ScreenFrameConverter::convert(const platform::ScreenFrame& frame) {
    if (frame.status != platform::FrameStatus::complete || !frame.pixels) return nullptr;
    if (frame.width < impl_->width || frame.height < impl_->height) return nullptr;
    std::unique_ptr<YuvFrame> converted = impl_->takeRecycled();
    if (!converted) converted = impl_->newPicture();
    if (!converted) return nullptr;
    AVFrame* yuv = converted->picture.get();
    const std::uint8_t* source[4] = {frame.pixels.get(), nullptr, nullptr, nullptr};
    const int sourceStride[4] = {frame.stride, 0, 0, 0};
    if (sws_scale(impl_->sws.get(), source, sourceStride, 0, impl_->height, yuv->data, yuv->linesize) <= 0)
        return nullptr;
    converted->timeNanos = frame.presentationTimeNanos;
    return impl_->share(std::move(converted));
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

    AVFormatContext* raw = nullptr;
    media::check(avformat_alloc_output_context2(&raw, nullptr, "mov", path_.c_str()),
                 "Cannot create a QuickTime movie");
    impl_->format.reset(raw);

    const AVCodec* codec = avcodec_find_encoder_by_name("libx265");
    if (!codec) throw std::runtime_error("The HEVC encoder libx265 is not available");
    impl_->video.reset(avcodec_alloc_context3(codec));
    if (!impl_->video) throw std::runtime_error("Out of memory creating the HEVC encoder");
    AVCodecContext* v = impl_->video.get();
    v->width = impl_->encodedWidth;
    v->height = impl_->encodedHeight;
    v->pix_fmt = AV_PIX_FMT_YUV420P;
    v->time_base = {1, kVideoTimescale};
    v->framerate = {settings_.frameRate, 1};
    v->bit_rate = settings_.averageBitRate;
    v->gop_size = settings_.maxKeyFrameInterval;
    v->thread_count = 0;  // x265 picks its frame threads from the machine (1 would serialise frames)
    v->color_primaries = AVCOL_PRI_BT709;
    v->color_trc = AVCOL_TRC_BT709;
    v->colorspace = AVCOL_SPC_BT709;
    v->color_range = AVCOL_RANGE_MPEG;
    if (impl_->format->oformat->flags & AVFMT_GLOBALHEADER) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", settings_.preset.c_str(), 0);
    // No B-frames: each frame is written as it comes, nothing waits for later frames, and every
    // fragment ends complete at a key frame.
    av_dict_set(&options, "x265-params", "log-level=error:bframes=0", 0);
    const int opened = avcodec_open2(v, codec, &options);
    av_dict_free(&options);
    media::check(opened, "Cannot open the HEVC encoder");

    impl_->videoStream = avformat_new_stream(impl_->format.get(), nullptr);
    if (!impl_->videoStream) throw std::runtime_error("Cannot add the video track");
    impl_->videoStream->time_base = v->time_base;
    media::check(avcodec_parameters_from_context(impl_->videoStream->codecpar, v),
                 "Cannot describe the video track");
    impl_->videoStream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');

    impl_->converter = std::make_unique<ScreenFrameConverter>(settings_.width, settings_.height);
    impl_->audioFrame = media::makeFrame();
    impl_->packet = media::makePacket();

    // The file itself: created now so that a folder that cannot take it fails the setup.
    media::check(avio_open(&impl_->format->pb, path_.c_str(), AVIO_FLAG_WRITE),
                 "Cannot create " + path_.string());
}

ScreenMovieWriter::~ScreenMovieWriter() = default;

int ScreenMovieWriter::addAudioTrack(std::string title, int channels, std::int64_t bitRate) {
    if (headerWritten_ || status_ != Status::unknown || channels < 1 || channels > 2) return -1;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) return -1;
    auto track = std::make_unique<AudioTrack>();
    track->title = std::move(title);
    track->channels = channels;
    track->codec.reset(avcodec_alloc_context3(codec));
    if (!track->codec) return -1;
    AVCodecContext* a = track->codec.get();
    a->sample_fmt = AV_SAMPLE_FMT_FLTP;
    a->sample_rate = kAudioRate;
    av_channel_layout_default(&a->ch_layout, channels);
    a->bit_rate = bitRate;
    a->time_base = {1, kAudioRate};
    if (impl_->format->oformat->flags & AVFMT_GLOBALHEADER) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(a, codec, nullptr) < 0) return -1;
    track->stream = avformat_new_stream(impl_->format.get(), nullptr);
    if (!track->stream) return -1;
    track->stream->time_base = a->time_base;
    if (avcodec_parameters_from_context(track->stream->codecpar, a) < 0) return -1;
    av_dict_set(&track->stream->metadata, "handler_name", track->title.c_str(), 0);
    impl_->audio.push_back(std::move(track));
    return static_cast<int>(impl_->audio.size()) - 1;
}

bool ScreenMovieWriter::startWriting() {
    if (status_ != Status::unknown) return status_ == Status::writing;
    AVDictionary* options = nullptr;
    if (settings_.fragmented) {
        av_dict_set(&options, "movflags", "+frag_keyframe+empty_moov", 0);
        // Each finished fragment goes to the file at once rather than waiting in the I/O
        // buffer: a small movie would otherwise keep its header and first seconds in memory,
        // and a process that dies would leave an unreadable file.
        impl_->format->flags |= AVFMT_FLAG_FLUSH_PACKETS;
    }
    const int result = avformat_write_header(impl_->format.get(), &options);
    av_dict_free(&options);
    if (result < 0) {
        fail("Cannot write the movie header: " + media::errorText(result));
        return false;
    }
    if (settings_.fragmented) avio_flush(impl_->format->pb);
    headerWritten_ = true;
    status_ = Status::writing;
    return true;
}

void ScreenMovieWriter::startSession(std::int64_t timeNanos) {
    if (sessionStarted_) return;
    sessionStarted_ = true;
    sessionStart_ = timeNanos;
}

void ScreenMovieWriter::fail(const std::string& what) {
    if (error_.empty()) error_ = what;
    status_ = Status::failed;
}

bool ScreenMovieWriter::drain(void* codecPointer, int streamIndex) {
    auto* codec = static_cast<AVCodecContext*>(codecPointer);
    AVPacket* packet = impl_->packet.get();
    for (;;) {
        const int received = avcodec_receive_packet(codec, packet);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
        if (received < 0) {
            fail("Encoding failed: " + media::errorText(received));
            return false;
        }
        AVStream* stream = impl_->format->streams[streamIndex];
        if (codec == impl_->video.get() && packet->duration <= 0)
            packet->duration = kVideoTimescale / std::max(1, settings_.frameRate);  // the last frame's length
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = streamIndex;
        const int written = av_interleaved_write_frame(impl_->format.get(), packet);
        av_packet_unref(packet);
        if (written < 0) {
            fail("Writing the movie failed: " + media::errorText(written));
            return false;
        }
    }
}

bool ScreenMovieWriter::appendVideo(const platform::ScreenFrame& frame) {
    if (status_ != Status::writing || videoFinished_ || !sessionStarted_) return false;
    const YuvFramePtr converted = impl_->converter->convert(frame);
    return converted && appendVideo(*converted);
}

bool ScreenMovieWriter::appendVideo(const YuvFrame& frame) {
    if (status_ != Status::writing || videoFinished_ || !sessionStarted_) return false;
    if (frame.picture->width != impl_->encodedWidth || frame.picture->height != impl_->encodedHeight)
        return false;
    std::int64_t pts = roundDiv(frame.timeNanos - sessionStart_, kVideoTimescale, 1'000'000'000);
    if (pts < 0) return false;
    if (pts <= lastVideoPts_) pts = lastVideoPts_ + 1;

    media::FramePtr picture(av_frame_clone(frame.picture.get()));
    if (!picture) {
        fail("Out of memory encoding a frame");
        return false;
    }
    picture->pts = pts;
    const int sent = avcodec_send_frame(impl_->video.get(), picture.get());
    if (sent < 0) {
        fail("Encoding a frame failed: " + media::errorText(sent));
        return false;
    }
    lastVideoPts_ = pts;
    ++videoFramesWritten_;
    latestEnd_ = std::max(latestEnd_, static_cast<double>(pts) / kVideoTimescale + 1.0 / settings_.frameRate);
    return drain(impl_->video.get(), impl_->videoStream->index);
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
    track.nextSample += frames;
    latestEnd_ = std::max(latestEnd_, static_cast<double>(track.nextSample) / kAudioRate);
    return encodeAudio(track, false);
}

bool ScreenMovieWriter::encodeAudio(AudioTrack& track, bool flush) {
    AVCodecContext* a = track.codec.get();
    const std::size_t frameSize = a->frame_size > 0 ? static_cast<std::size_t>(a->frame_size) : 1024;
    std::size_t offset = 0;
    while (track.left.size() - offset >= frameSize || (flush && track.left.size() > offset)) {
        const std::size_t count = std::min(frameSize, track.left.size() - offset);
        AVFrame* f = impl_->audioFrame.get();
        av_frame_unref(f);
        f->format = AV_SAMPLE_FMT_FLTP;
        f->sample_rate = kAudioRate;
        av_channel_layout_default(&f->ch_layout, track.channels);
        f->nb_samples = static_cast<int>(count);
        if (av_frame_get_buffer(f, 0) < 0) {
            fail("Out of memory encoding audio");
            return false;
        }
        std::copy_n(track.left.begin() + static_cast<std::ptrdiff_t>(offset), count,
                    reinterpret_cast<float*>(f->data[0]));
        if (track.channels == 2)
            std::copy_n(track.right.begin() + static_cast<std::ptrdiff_t>(offset), count,
                        reinterpret_cast<float*>(f->data[1]));
        f->pts = track.encodedPts;
        track.encodedPts += static_cast<std::int64_t>(count);
        offset += count;
        const int sent = avcodec_send_frame(a, f);
        if (sent < 0) {
            fail("Encoding audio failed: " + media::errorText(sent));
            return false;
        }
        if (!drain(a, track.stream->index)) return false;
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

    std::int64_t start = roundDiv(buffer.presentationTimeNanos - sessionStart_, kAudioRate, 1'000'000'000);
    std::int64_t skip = 0;
    if (start + frames <= 0) return false;  // entirely before the session
    if (start < 0) {
        skip = -start;
        start = 0;
    }
    if (start > track.nextSample + kAudioJitterSamples) {
        if (!writeAudioFrames(track, nullptr, start - track.nextSample)) return false;  // a gap: silence
    } else if (start < track.nextSample - kAudioJitterSamples) {
        skip += track.nextSample - start;  // overlaps what was written
    }
    if (skip >= frames) return true;
    return writeAudioFrames(track, samples + 2 * skip, frames - skip);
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
    if (wasWriting) {
        // Drain the encoders: buffered frames and the last partial audio frame.
        if (avcodec_send_frame(impl_->video.get(), nullptr) >= 0)
            drain(impl_->video.get(), impl_->videoStream->index);
        for (auto& track : impl_->audio) {
            track->finished = true;
            if (status_ != Status::writing) break;
            if (!encodeAudio(*track, true)) break;
            if (avcodec_send_frame(track->codec.get(), nullptr) >= 0)
                drain(track->codec.get(), track->stream->index);
        }
    }
    // The trailer is written whatever happened before, so what was recorded stays readable.
    const int trailer = av_write_trailer(impl_->format.get());
    if (trailer < 0) fail("Cannot finish the movie: " + media::errorText(trailer));
    if (impl_->format->pb) {
        avio_flush(impl_->format->pb);
        if (impl_->format->pb->error < 0)
            fail("Cannot finish the movie: " + media::errorText(impl_->format->pb->error));
        avio_closep(&impl_->format->pb);
    }
    headerWritten_ = false;
    if (status_ == Status::writing) status_ = Status::completed;
    return status_ == Status::completed;
}

void ScreenMovieWriter::cancel() {
    if (impl_->format && impl_->format->pb) avio_closep(&impl_->format->pb);
    headerWritten_ = false;
    status_ = Status::cancelled;
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

}  // namespace vistrel

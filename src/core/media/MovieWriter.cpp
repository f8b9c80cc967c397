#include "core/media/MovieWriter.h"

#include <algorithm>
#include <map>
#include <thread>

#include "core/media/FFmpeg.h"
#include "core/media/Muxer.h"
#include "core/media/ProResSplicer.h"
#include "core/media/SwsConvert.h"
#include "core/support/Cores.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace vistrel::media {

namespace {
AVRational av(Rational r) { return AVRational{r.num, r.den}; }

constexpr int kMaxH264Threads = 6;

// A picture in the encoder's format, size and colour tags.
FramePtr encoderPicture(const AVCodecContext* c) {
    FramePtr frame = makeFrame();
    frame->format = c->pix_fmt;
    frame->width = c->width;
    frame->height = c->height;
    frame->color_primaries = c->color_primaries;
    frame->color_trc = c->color_trc;
    frame->colorspace = c->colorspace;
    frame->color_range = c->color_range;
    check(av_frame_get_buffer(frame.get(), 0), "Could not allocate an encoder picture");
    return frame;
}
}  // namespace

struct MovieWriter::Impl {
    std::unique_ptr<Muxer> muxer;
    bool started = false;
    bool finished = false;

    // Video
    VideoOutput video;
    CodecContextPtr videoCodec;
    int videoStream = -1;
    FramePtr encoderFrame;
    FromBgraConverter converter;
    int64_t frameDuration = 1;  // in the video time base
    bool intraOnly = false;
    PacketPtr lastPacket;  // intra-only codecs: the packet a repeated picture reuses
    ImageRef lastPicture;  // other codecs: a repeated picture is coded again

    // Intra-only codecs: encoder contexts of their own, one per worker thread, and the packets
    // that finished out of order waiting for their turn.
    struct IntraWorker {
        CodecContextPtr codec;
        std::unique_ptr<ProResSplicer> splicer;
    };
    struct IntraResult {
        PacketPtr packet;  // null = repeat the previous packet
        int64_t pts = 0;
    };
    std::vector<IntraWorker> workers;
    std::mutex orderMutex;
    std::map<int64_t, IntraResult> finishedOutOfOrder;
    int64_t nextToWrite = 0;
    int64_t nextSequence = 0;

    // Stream copies: output index by source stream.
    std::map<const AVStream*, int> copies;

    // Audio
    AudioOutput audio;
    CodecContextPtr audioCodec;
    int audioStream = -1;
    std::vector<float> pending;  // interleaved samples not yet encoded
    int64_t audioPts = 0;

    void writeVideoPacket(AVPacket* packet) {
        if (packet->duration <= 0) packet->duration = frameDuration;
        if (intraOnly) {
            if (!lastPacket) lastPacket = makePacket();
            av_packet_unref(lastPacket.get());
            check(av_packet_ref(lastPacket.get(), packet), "Could not keep a packet");
        }
        muxer->write(packet, videoStream, videoCodec->time_base);
    }

    // Writes finished intra results in submission order (called with orderMutex held).
    void writeInOrder() {
        for (auto it = finishedOutOfOrder.find(nextToWrite); it != finishedOutOfOrder.end();
             it = finishedOutOfOrder.find(nextToWrite)) {
            IntraResult& r = it->second;
            if (r.packet) {
                r.packet->pts = r.packet->dts = r.pts;
                writeVideoPacket(r.packet.get());
            } else if (lastPacket) {
                writeRepeat(r.pts);
            }
            finishedOutOfOrder.erase(it);
            ++nextToWrite;
        }
    }

    void writeRepeat(int64_t pts) {
        PacketPtr copy = makePacket();
        check(av_packet_ref(copy.get(), lastPacket.get()), "Could not copy a packet");
        copy->pts = copy->dts = pts;
        copy->duration = frameDuration;
        muxer->write(copy.get(), videoStream, videoCodec->time_base);
    }

    void drainVideo(AVFrame* frame) {
        check(avcodec_send_frame(videoCodec.get(), frame), "Could not encode a picture");
        PacketPtr packet = makePacket();
        while (true) {
            int r = avcodec_receive_packet(videoCodec.get(), packet.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
            check(r, "Could not encode a picture");
            writeVideoPacket(packet.get());
            av_packet_unref(packet.get());
        }
    }

    void encodePicture(Image& picture, int64_t pts) {
        AVFrame* own = picture.frame();
        if (picture.format() == PixelFormat::yuv420p && own->format == videoCodec->pix_fmt &&
            own->width == videoCodec->width && own->height == videoCodec->height) {
            // Already what the encoder codes: handed over as it is (the encoder copies it in, and
            // the picture's pool waits for its reference to go before reusing it).
            own->pts = pts;
            drainVideo(own);
            return;
        }
        check(av_frame_make_writable(encoderFrame.get()), "Could not prepare a picture for encoding");
        converter.convert(picture, encoderFrame.get());
        encoderFrame->pts = pts;
        drainVideo(encoderFrame.get());
    }

    static void unpremultiply(Image& picture) {
        for (int y = 0; y < picture.height(); ++y) {
            uint8_t* p = picture.row(y);
            for (int x = 0; x < picture.width(); ++x, p += 4) {
                unsigned a = p[3];
                if (a == 0 || a == 255) continue;
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<uint8_t>(std::min(255u, (p[c] * 255u + a / 2) / a));
            }
        }
    }

    void drainAudio(AVFrame* frame) {
        check(avcodec_send_frame(audioCodec.get(), frame), "Could not encode audio");
        PacketPtr packet = makePacket();
        while (true) {
            int r = avcodec_receive_packet(audioCodec.get(), packet.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
            check(r, "Could not encode audio");
            muxer->write(packet.get(), audioStream, audioCodec->time_base);
            av_packet_unref(packet.get());
        }
    }

    void encodeAudioFrames(bool flush) {
        const int channels = audio.channels;
        const int frameSize = audioCodec->frame_size > 0 ? audioCodec->frame_size : 1024;
        size_t offset = 0;
        while (true) {
            int available = static_cast<int>((pending.size() - offset) / channels);
            if (available == 0 || (available < frameSize && !flush)) break;
            int n = std::min(available, frameSize);
            FramePtr frame = makeFrame();
            frame->format = audioCodec->sample_fmt;
            frame->sample_rate = audioCodec->sample_rate;
            frame->nb_samples = n;
            check(av_channel_layout_copy(&frame->ch_layout, &audioCodec->ch_layout), "Audio layout");
            check(av_frame_get_buffer(frame.get(), 0), "Could not allocate audio");
            for (int c = 0; c < channels; ++c) {
                float* plane = reinterpret_cast<float*>(frame->data[c]);
                const float* src = pending.data() + offset + c;
                for (int s = 0; s < n; ++s) plane[s] = src[static_cast<size_t>(s) * channels];
            }
            frame->pts = audioPts;
            audioPts += n;
            offset += static_cast<size_t>(n) * channels;
            drainAudio(frame.get());
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(offset));
    }
};

MovieWriter::MovieWriter(const std::filesystem::path& destination, const std::string& format)
    : impl_(std::make_unique<Impl>()) {
    impl_->muxer = std::make_unique<Muxer>(destination, format);
}

MovieWriter::~MovieWriter() {
    if (!impl_->finished) cancel();
}

int MovieWriter::addVideo(const VideoOutput& output) {
    Impl& d = *impl_;
    d.video = output;
    const bool prores = output.codec == VideoCodec::ProRes4444;
    const char* name = prores ? "prores_aw" : "libx264";
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec) throw MediaError(std::string("The encoder ") + name + " is not available");
    d.videoCodec.reset(avcodec_alloc_context3(codec));
    if (!d.videoCodec) throw MediaError("Out of memory allocating an encoder");
    AVCodecContext* c = d.videoCodec.get();
    if (output.width <= 0 || output.height <= 0) throw MediaError("The picture size must be positive");
    if (output.timeBase.num <= 0 || output.timeBase.den <= 0)
        throw MediaError("The time base must be positive");
    c->width = prores ? output.width : (output.width + 1) / 2 * 2;
    c->height = prores ? output.height : (output.height + 1) / 2 * 2;
    c->time_base = av(output.timeBase);
    AVRational rate = output.frameRate.num > 0 ? av(output.frameRate) : av_inv_q(c->time_base);
    c->framerate = rate;
    d.frameDuration = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), c->time_base));
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    c->colorspace = AVCOL_SPC_BT709;
    c->color_range = AVCOL_RANGE_MPEG;
    c->thread_count = output.threads;
    if (!prores && output.threads <= 0) {
        // x264 codes one picture per frame thread and keeps every thread's pictures, references
        // and lookahead analysis (about 20 MB a thread at 1080p): its automatic 1.5 threads a core
        // would tie memory to the machine's size. Six keep six cores coding, which the pipeline's
        // decoder and drawing threads complement.
        const int cores = static_cast<int>(usableCores());
        c->thread_count = std::clamp(cores * 3 / 2, 1, kMaxH264Threads);
    }
    if (prores) {
        c->pix_fmt = AV_PIX_FMT_YUVA444P10LE;
        c->profile = FF_PROFILE_PRORES_4444;
        c->codec_tag = MKTAG('a', 'p', '4', 'h');
        d.intraOnly = true;
    } else {
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->gop_size = std::clamp(static_cast<int>(av_q2d(rate) * 2 + 0.5), 1, 600);
        av_opt_set(c->priv_data, "preset", output.preset.c_str(), 0);
        av_opt_set(c->priv_data, "profile", "high", 0);
        // The lookahead runs on the feeding thread and buffers no pictures beyond those it
        // analyses: the same decisions, less memory.
        std::string params = "sync-lookahead=0";
        if (!output.x264Options.empty()) params += ":" + output.x264Options;
        av_opt_set(c->priv_data, "x264-params", params.c_str(), 0);
        if (output.bitRate > 0) {
            c->bit_rate = output.bitRate;
        } else {
            av_opt_set(c->priv_data, "crf", "18", 0);
        }
    }
    if (d.muxer->needsGlobalHeader()) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(c, codec, nullptr), std::string("Could not open the encoder ") + name);
    AVStream* stream = d.muxer->addStream();
    check(avcodec_parameters_from_context(stream->codecpar, c), "Could not describe the video stream");
    stream->time_base = c->time_base;
    stream->avg_frame_rate = rate;
    if (prores) stream->codecpar->codec_tag = MKTAG('a', 'p', '4', 'h');
    d.videoStream = stream->index;
    if (d.intraOnly) {
        // Every picture is coded on its own: code whole pictures in parallel, each worker with a
        // single-threaded encoder of the same settings.
        std::size_t count = output.threads > 0 ? static_cast<std::size_t>(output.threads)
                                               : std::clamp<std::size_t>(usableCores(), 1, 8);
        for (std::size_t i = 0; i < count; ++i) {
            Impl::IntraWorker worker;
            worker.codec =
                openSingleThreadedEncoder(*c, codec, c->width, c->height, std::string("encoder ") + name);
            AVCodecContext* w = worker.codec.get();
            worker.splicer = std::make_unique<ProResSplicer>(w, codec);
            d.workers.push_back(std::move(worker));
        }
    }
    d.encoderFrame = encoderPicture(c);
    videoQueue_ = std::make_unique<BoundedQueue<VideoJob>>(output.queueCapacity);
    return d.videoStream;
}

int MovieWriter::addStreamCopy(const AVStream* source) {
    AVStream* stream = impl_->muxer->addStream();
    check(avcodec_parameters_copy(stream->codecpar, source->codecpar), "Could not copy a stream");
    stream->codecpar->codec_tag = 0;
    stream->time_base = source->time_base;
    av_dict_copy(&stream->metadata, source->metadata, 0);
    impl_->copies[source] = stream->index;
    return stream->index;
}

int MovieWriter::addAudio(const AudioOutput& output) {
    Impl& d = *impl_;
    d.audio = output;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) throw MediaError("The AAC encoder is not available");
    d.audioCodec.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = d.audioCodec.get();
    c->sample_rate = output.sampleRate;
    av_channel_layout_default(&c->ch_layout, output.channels);
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->bit_rate = output.bitRate;
    c->time_base = AVRational{1, output.sampleRate};
    if (d.muxer->needsGlobalHeader()) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(c, codec, nullptr), "Could not open the AAC encoder");
    AVStream* stream = d.muxer->addStream();
    check(avcodec_parameters_from_context(stream->codecpar, c), "Could not describe the audio stream");
    stream->time_base = c->time_base;
    d.audioStream = stream->index;
    return d.audioStream;
}

void MovieWriter::start(const std::map<std::string, std::string>& muxerOptions) {
    impl_->muxer->open(muxerOptions);
    impl_->started = true;
    if (impl_->videoCodec) {
        if (impl_->intraOnly) {
            for (std::size_t i = 0; i < impl_->workers.size(); ++i)
                encoders_.emplace_back([this, i] { intraLoop(i); });
        } else {
            encoders_.emplace_back([this] { encodeLoop(); });
        }
    }
}

void MovieWriter::encodeLoop() {
    Impl& d = *impl_;
    try {
        while (auto job = videoQueue_->pop()) {
            if (job->picture) {
                d.lastPicture = job->picture;
                d.encodePicture(*job->picture, job->pts);
                ++encodedPictures_;
            } else if (d.lastPicture) {
                d.encodePicture(*d.lastPicture, job->pts);
                ++encodedPictures_;
            }
        }
        if (!videoQueue_->aborted()) d.drainVideo(nullptr);
    } catch (...) {
        {
            std::lock_guard lock(errorMutex_);
            if (!encoderError_) encoderError_ = std::current_exception();
        }
        videoQueue_->abort();
    }
}

void MovieWriter::intraLoop(std::size_t index) {
    Impl& d = *impl_;
    Impl::IntraWorker& worker = d.workers[index];
    try {
        while (auto job = videoQueue_->pop()) {
            Impl::IntraResult result;
            result.pts = job->pts;
            if (job->picture) {
                if (d.video.premultipliedAlpha) Impl::unpremultiply(*job->picture);
                result.packet = worker.splicer->encode(*job->picture, job->pts);
                job->picture.reset();
                ++encodedPictures_;
            } else {
                ++repeatedPictures_;
            }
            std::lock_guard lock(d.orderMutex);
            d.finishedOutOfOrder.emplace(job->sequence, std::move(result));
            d.writeInOrder();
        }
    } catch (...) {
        {
            std::lock_guard lock(errorMutex_);
            if (!encoderError_) encoderError_ = std::current_exception();
        }
        videoQueue_->abort();
    }
}

void MovieWriter::rethrowEncoderError() {
    for (auto& t : encoders_)
        if (t.joinable()) t.join();
    if (encoderError_) std::rethrow_exception(encoderError_);
}

void MovieWriter::submitVideo(ImageRef picture, int64_t pts) {
    if (!videoQueue_ || !impl_->started) throw MediaError("The writer has no running video stream");
    if (!videoQueue_->push(VideoJob{std::move(picture), pts, impl_->nextSequence++})) {
        rethrowEncoderError();
        throw MediaError("The video encoder has stopped");
    }
}

void MovieWriter::repeatVideo(int64_t pts) {
    if (!videoQueue_ || !impl_->started) throw MediaError("The writer has no running video stream");
    if (!videoQueue_->push(VideoJob{nullptr, pts, impl_->nextSequence++})) {
        rethrowEncoderError();
        throw MediaError("The video encoder has stopped");
    }
}

void MovieWriter::writeCopiedPacket(int outputStream, AVPacket* packet, const AVStream* source) {
    PacketPtr copy = makePacket();
    check(av_packet_ref(copy.get(), packet), "Could not copy a packet");
    impl_->muxer->write(copy.get(), outputStream, source->time_base);
}

void MovieWriter::writeAudio(const float* interleaved, int frames) {
    Impl& d = *impl_;
    if (!d.audioCodec || !d.started) throw MediaError("The writer has no running audio stream");
    d.pending.insert(d.pending.end(), interleaved,
                     interleaved + static_cast<size_t>(frames) * d.audio.channels);
    d.encodeAudioFrames(false);
}

void MovieWriter::finish() {
    Impl& d = *impl_;
    if (!d.muxer) throw CancelledError();
    if (videoQueue_) {
        videoQueue_->close();
        rethrowEncoderError();
        if (d.intraOnly && d.nextToWrite != d.nextSequence)
            throw MediaError("Not every picture was written to " + d.muxer->destination().string());
    }
    if (d.audioCodec) {
        d.encodeAudioFrames(true);
        d.drainAudio(nullptr);
    }
    d.muxer->finish();
    d.finished = true;
}

void MovieWriter::cancel() {
    if (videoQueue_) videoQueue_->abort();
    for (auto& t : encoders_)
        if (t.joinable()) t.join();
    impl_->muxer.reset();  // removes the temporary file
    impl_->finished = true;
}

std::size_t MovieWriter::videoQueueHighWater() const { return videoQueue_ ? videoQueue_->highWater() : 0; }

}  // namespace vistrel::media

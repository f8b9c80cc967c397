#include "core/media/MovieWriter.h"

#include <algorithm>
#include <map>
#include <thread>

#include "core/media/Encoders.h"
#include "core/media/FFmpeg.h"
#include "core/media/Muxer.h"
#include "core/media/ProResSplicer.h"
#include "core/media/StreamCopy.h"
#include "core/media/SwsConvert.h"
#include "core/support/Cores.h"

namespace vistrel::media {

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
    PacketPtr videoPacket;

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
    PacketPtr audioPacket;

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
        if (!videoPacket) videoPacket = makePacket();
        encodeInto(videoCodec.get(), frame, *muxer, videoStream, videoPacket.get(), frameDuration,
                   "Could not encode a picture");
    }

    void encodePicture(Image& picture, int64_t pts) {
        AVFrame* own = frameOf(picture);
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
        if (!audioPacket) audioPacket = makePacket();
        encodeInto(audioCodec.get(), frame, *muxer, audioStream, audioPacket.get(), 0,
                   "Could not encode audio");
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

MovieWriter::MovieWriter(const PartialFile& into, const std::string& format)
    : impl_(std::make_unique<Impl>()) {
    impl_->muxer = std::make_unique<Muxer>(into.path(), format, MuxerMode{.inPlace = true});
}

MovieWriter::~MovieWriter() {
    if (!impl_->finished) cancel();
}

int MovieWriter::addVideo(const VideoOutput& output) {
    Impl& d = *impl_;
    d.video = output;
    OpenedEncoder opened = openVideoEncoder(output, *d.muxer);
    d.videoCodec = std::move(opened.context);
    d.frameDuration = opened.frameDuration;
    d.videoStream = opened.stream->index;
    d.intraOnly = output.codec == VideoCodec::ProRes4444;
    AVCodecContext* c = d.videoCodec.get();
    const AVCodec* codec = opened.codec;
    if (d.intraOnly) {
        // Every picture is coded on its own: code whole pictures in parallel, each worker with a
        // single-threaded encoder of the same settings.
        std::size_t count = output.threads > 0 ? static_cast<std::size_t>(output.threads)
                                               : std::clamp<std::size_t>(usableCores(), 1, 8);
        for (std::size_t i = 0; i < count; ++i) {
            Impl::IntraWorker worker;
            worker.codec = openSingleThreadedEncoder(*c, codec, c->width, c->height,
                                                     std::string("encoder ") + codec->name);
            AVCodecContext* w = worker.codec.get();
            worker.splicer = std::make_unique<ProResSplicer>(w, codec);
            d.workers.push_back(std::move(worker));
        }
    }
    d.encoderFrame = encoderPicture(c);
    videoQueue_ = std::make_unique<BoundedQueue<VideoJob>>(output.queueCapacity);
    return d.videoStream;
}

int MovieWriter::addAudio(const AudioOutput& output) {
    Impl& d = *impl_;
    d.audio = output;
    OpenedEncoder opened = openAudioEncoder(output, *d.muxer);
    d.audioCodec = std::move(opened.context);
    d.audioStream = opened.stream->index;
    return d.audioStream;
}

int detail::StreamCopyAccess::addCopy(MovieWriter& writer, const AVStream* source) {
    Muxer& muxer = *writer.impl_->muxer;
    if (avformat_query_codec(muxer.context()->oformat, source->codecpar->codec_id, FF_COMPLIANCE_NORMAL) != 1)
        return -1;
    AVStream* stream = muxer.addStream();
    check(avcodec_parameters_copy(stream->codecpar, source->codecpar), "Could not copy a stream");
    stream->codecpar->codec_tag = 0;
    stream->time_base = source->time_base;
    av_dict_copy(&stream->metadata, source->metadata, 0);
    return stream->index;
}

void detail::StreamCopyAccess::write(MovieWriter& writer, int outputStream, const AVPacket* packet,
                                     const AVStream* source) {
    PacketPtr copy = makePacket();
    check(av_packet_ref(copy.get(), packet), "Could not copy a packet");
    writer.impl_->muxer->write(copy.get(), outputStream, source->time_base);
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
    impl_->muxer.reset();  // removes the temporary file (in place, the owner removes it)
    impl_->finished = true;
}

std::size_t MovieWriter::videoQueueHighWater() const { return videoQueue_ ? videoQueue_->highWater() : 0; }

}  // namespace vistrel::media

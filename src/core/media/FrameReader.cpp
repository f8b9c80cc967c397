#include "core/media/FrameReader.h"

#include <map>

#include "core/media/FFmpeg.h"
#include "core/media/StreamCopy.h"
#include "core/media/SwsConvert.h"

namespace vistrel::media {

struct FrameReader::Input {
    InputFormatPtr format;
    CodecContextPtr decoder;
    int videoIndex = -1;
    std::unique_ptr<ImagePool> pool;
    ToImageConverter converter;
    std::string path;
    // Audio copied into a writer: the output stream of each source stream index.
    MovieWriter* audioWriter = nullptr;
    std::map<int, int> audioCopies;
};

FrameReader::FrameReader(const std::filesystem::path& source, FrameReaderOptions options)
    : options_(std::move(options)), input_(std::make_unique<Input>()), queue_(options_.queueCapacity) {
    facts_ = probeMovie(source);
    if (!facts_.video) throw MediaError("The movie has no video track: " + source.string());
    input_->path = source.string();
    input_->format = openInput(input_->path);
    input_->videoIndex = facts_.video->index;
    input_->decoder = openDecoder(input_->format->streams[input_->videoIndex], options_.decoderThreads);
    int w = options_.outputWidth > 0 ? options_.outputWidth : facts_.width;
    int h = options_.outputHeight > 0 ? options_.outputHeight : facts_.height;
    input_->pool = std::make_unique<ImagePool>(w, h, options_.pixelFormat);
    for (unsigned i = 0; i < input_->format->nb_streams; ++i)
        if (static_cast<int>(i) != input_->videoIndex) input_->format->streams[i]->discard = AVDISCARD_ALL;
}

FrameReader::~FrameReader() { stop(); }

std::size_t FrameReader::copyAudioInto(MovieWriter& writer, const std::function<void(std::size_t)>& skipped) {
    input_->audioWriter = &writer;
    std::size_t position = 0;
    for (unsigned i = 0; i < input_->format->nb_streams; ++i) {
        AVStream* stream = input_->format->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        const int output = detail::StreamCopyAccess::addCopy(writer, stream);
        if (output < 0) {
            if (skipped) skipped(position);
        } else {
            input_->audioCopies[static_cast<int>(i)] = output;
            stream->discard = AVDISCARD_DEFAULT;
        }
        ++position;
    }
    return input_->audioCopies.size();
}

void FrameReader::start() {
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
}

void FrameReader::stop() {
    stopRequested_ = true;
    queue_.abort();
    if (thread_.joinable()) thread_.join();
}

std::optional<DecodedFrame> FrameReader::next() {
    start();
    std::optional<DecodedFrame> frame = queue_.pop();
    if (!frame && !stopRequested_) {
        if (thread_.joinable()) thread_.join();
        if (error_) std::rethrow_exception(error_);
    }
    return frame;
}

void FrameReader::run() {
    try {
        AVFormatContext* format = input_->format.get();
        AVCodecContext* decoder = input_->decoder.get();
        const AVStream* stream = format->streams[input_->videoIndex];
        const AVRational tb = stream->time_base;
        PacketPtr packet = makePacket();
        FramePtr frame = makeFrame();
        int64_t produced = 0;
        int64_t videoPackets = 0;
        int64_t lastPts = AV_NOPTS_VALUE;

        const bool sampling = options_.sampleRate > 0;
        int64_t nextSample = 0;
        FramePtr held = makeFrame();  // sampling: the last decoded frame, not yet converted
        bool holding = false;
        bool samplesDone = false;
        ImageRef heldImage;

        auto emit = [&](const AVFrame* source, int64_t pts, int64_t index, ImageRef& converted) -> bool {
            if (!converted) {
                converted = input_->pool->acquire();
                input_->converter.convert(source, *converted);
            }
            DecodedFrame out{converted, pts, Rational{tb.num, tb.den}, static_cast<double>(pts) * av_q2d(tb),
                             index};
            return queue_.push(std::move(out));
        };
        // After a seek, the pictures decoded on the way from the key frame to the time asked for are
        // not converted: only the last of them, the one on screen at that time, is delivered.
        const int64_t seekPts = static_cast<int64_t>(options_.seekTo / av_q2d(tb)) +
                                (stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time);
        bool approaching = false;       // decoding up to the time sought
        FramePtr passed = makeFrame();  // the latest picture at or before it, not yet converted
        bool havePassed = false;
        auto emitPassed = [&]() -> bool {
            if (!havePassed) return true;
            havePassed = false;
            ImageRef image;
            const bool taken = emit(passed.get(), passed->best_effort_timestamp, produced++, image);
            av_frame_unref(passed.get());
            return taken;
        };
        auto sampleTime = [&](int64_t i) {
            return options_.sampleStart + static_cast<double>(i) / options_.sampleRate;
        };
        // Emits the held frame for every sampling time before `until`.
        auto emitHeld = [&](double until) -> bool {
            while (holding && nextSample < options_.sampleCount && sampleTime(nextSample) < until - 1e-9)
                if (!emit(held.get(), held->best_effort_timestamp, nextSample++, heldImage)) return false;
            return true;
        };

        auto receive = [&]() -> bool {
            while (true) {
                int r = avcodec_receive_frame(decoder, frame.get());
                if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
                check(r, "Could not decode a picture of " + input_->path);
                int64_t pts = frame->best_effort_timestamp;
                if (pts == AV_NOPTS_VALUE) pts = lastPts == AV_NOPTS_VALUE ? 0 : lastPts + 1;
                frame->best_effort_timestamp = pts;
                lastPts = pts;
                if (sampling) {
                    const double seconds = static_cast<double>(pts) * av_q2d(tb);
                    if (!holding) {
                        // The first picture also stands for sampling times before it.
                        holding = true;
                        av_frame_move_ref(held.get(), frame.get());
                        heldImage.reset();
                        continue;
                    }
                    if (!emitHeld(seconds)) return false;
                    av_frame_unref(held.get());
                    av_frame_move_ref(held.get(), frame.get());
                    heldImage.reset();
                    if (nextSample >= options_.sampleCount) samplesDone = true;  // nothing more needed
                    continue;
                }
                if (approaching) {
                    if (pts <= seekPts) {
                        av_frame_unref(passed.get());
                        av_frame_move_ref(passed.get(), frame.get());
                        havePassed = true;
                        continue;
                    }
                    approaching = false;
                    if (!emitPassed()) return false;
                }
                ImageRef image;
                if (!emit(frame.get(), pts, produced++, image)) return false;
                av_frame_unref(frame.get());
            }
        };

        const bool seeked = options_.seekTo > 0 &&
                            av_seek_frame(format, input_->videoIndex, seekPts, AVSEEK_FLAG_BACKWARD) >= 0;
        approaching = seeked && !sampling;
        while (!stopRequested_ && !samplesDone) {
            int r = av_read_frame(format, packet.get());
            if (r == AVERROR_EOF) break;
            check(r, "Could not read " + input_->path);
            if (packet->stream_index == input_->videoIndex) {
                ++videoPackets;
                check(avcodec_send_packet(decoder, packet.get()), "Could not decode " + input_->path);
                av_packet_unref(packet.get());
                if (!receive()) return;
            } else {
                const auto copy = input_->audioCopies.find(packet->stream_index);
                if (copy != input_->audioCopies.end())
                    detail::StreamCopyAccess::write(*input_->audioWriter, copy->second, packet.get(),
                                                    format->streams[packet->stream_index]);
                av_packet_unref(packet.get());
            }
        }
        if (stopRequested_) return;
        if (samplesDone) {
            queue_.close();
            return;
        }
        if (format->pb && format->pb->error < 0) check(format->pb->error, "Could not read " + input_->path);
        // A file cut short still ends with a clean end-of-file from the demuxer; its own sample
        // table says how many pictures it should hold.
        if (!seeked && stream->nb_frames > 0 && videoPackets < stream->nb_frames)
            throw MediaError("The movie " + input_->path + " is damaged: it ends after " +
                             std::to_string(videoPackets) + " of its " + std::to_string(stream->nb_frames) +
                             " frames");
        check(avcodec_send_packet(decoder, nullptr), "Could not decode " + input_->path);
        if (!receive()) return;
        if (!emitPassed()) return;
        if (sampling) {
            if (!emitHeld(INFINITY)) return;
        }
        queue_.close();
    } catch (...) {
        error_ = std::current_exception();
        queue_.close();
    }
}

}  // namespace vistrel::media

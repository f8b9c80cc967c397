#include "core/media/Encoders.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "core/support/Cores.h"

extern "C" {
#include <libavutil/opt.h>
#include <x265.h>
}

namespace vistrel::media {

namespace {
AVRational av(Rational r) { return AVRational{r.num, r.den}; }

// x264 codes one picture per frame thread and keeps every thread's pictures, references and
// lookahead analysis (about 20 MB a thread at 1080p): its automatic 1.5 threads a core would tie
// memory to the machine's size. Its lookahead (frame types and the macroblock tree over the next
// pictures) runs ahead of the frame threads on threads of its own, which cost no pictures: four
// of them (x264's own choice is a third of the frame threads) make up most of the speed a sixth
// frame thread would add, for about 20 MB less.
constexpr int kMaxH264FrameThreads = 5;
constexpr int kMaxH264LookaheadThreads = 4;
// x265 codes each picture on a frame thread of its own, without a thread pool (see the HEVC
// case): one a core this process may run on, at least two, and at most four (each holds about
// 25 MB at 1080p; four code a fully changing 1080p screen at over 30 pictures a second).
constexpr int kMinHevcFrameThreads = 2;
constexpr int kMaxHevcFrameThreads = 4;

// x265 keeps a table of motion vector costs for each quantizer its encoders meet (512 KB each, up
// to 52 of them), shared by every x265 encoder of the process and kept until x265_cleanup. A
// recording's rate control meets quantizers the ones before it had not, so the resting
// application gained their tables recording after recording (10–25 MB over 20). They are
// freed when the last open x265 encoder closes; the next encoder makes those it needs again
// (about 2 ms of CPU each: a recording's few tens cost less than coding one 1080p picture). An
// encoder being opened counts as open, so that no cleanup runs while x265 sets one up.
std::mutex x265Lock;
int openX265Encoders = 0;  // under x265Lock

void x265EncoderOpening() {
    const std::lock_guard<std::mutex> hold(x265Lock);
    ++openX265Encoders;
}

void x265EncoderClosed() {
    const std::lock_guard<std::mutex> hold(x265Lock);
    if (--openX265Encoders > 0) return;
    // The interface FFmpeg's encoder uses for 8-bit pictures, the only ones given to x265.
    if (const x265_api* api = x265_api_get(8)) api->cleanup();
}

bool isOpenX265Encoder(AVCodecContext* c) {
    return c && avcodec_is_open(c) && c->codec && av_codec_is_encoder(c->codec) &&
           std::strcmp(c->codec->name, "libx265") == 0;
}

AVStream* addStreamFor(Muxer& muxer, const AVCodecContext* c, const std::string& title,
                       std::string_view what) {
    AVStream* stream = muxer.addStream();
    check(avcodec_parameters_from_context(stream->codecpar, c),
          std::string("Could not describe the ") + std::string(what));
    stream->time_base = c->time_base;
    if (!title.empty()) av_dict_set(&stream->metadata, "handler_name", title.c_str(), 0);
    return stream;
}
}  // namespace

void detail::CodecContextDeleter::operator()(AVCodecContext* c) const {
    const bool x265 = isOpenX265Encoder(c);
    avcodec_free_context(&c);
    if (x265) x265EncoderClosed();
}

OpenedEncoder openVideoEncoder(const VideoOutput& output, Muxer& muxer) {
    const char* name = output.codec == VideoCodec::ProRes4444 ? "prores_aw"
                       : output.codec == VideoCodec::HEVC     ? "libx265"
                                                              : "libx264";
    OpenedEncoder opened;
    opened.codec = avcodec_find_encoder_by_name(name);
    if (!opened.codec) throw MediaError(std::string("The encoder ") + name + " is not available");
    if (output.width <= 0 || output.height <= 0) throw MediaError("The picture size must be positive");
    if (output.timeBase.num <= 0 || output.timeBase.den <= 0)
        throw MediaError("The time base must be positive");
    opened.context.reset(avcodec_alloc_context3(opened.codec));
    if (!opened.context) throw MediaError("Out of memory allocating an encoder");
    AVCodecContext* c = opened.context.get();
    const bool padded = output.codec == VideoCodec::H264;
    c->width = padded ? (output.width + 1) / 2 * 2 : output.width;
    c->height = padded ? (output.height + 1) / 2 * 2 : output.height;
    c->time_base = av(output.timeBase);
    AVRational rate = output.frameRate.num > 0 ? av(output.frameRate) : av_inv_q(c->time_base);
    c->framerate = rate;
    opened.frameDuration = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), c->time_base));
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    c->colorspace = AVCOL_SPC_BT709;
    c->color_range = AVCOL_RANGE_MPEG;
    c->thread_count = output.threads;
    int tag = 0;
    switch (output.codec) {
        case VideoCodec::ProRes4444:
            c->pix_fmt = AV_PIX_FMT_YUVA444P10LE;
            c->profile = FF_PROFILE_PRORES_4444;
            tag = c->codec_tag = MKTAG('a', 'p', '4', 'h');
            break;
        case VideoCodec::HEVC:
            c->pix_fmt = AV_PIX_FMT_YUV420P;
            c->bit_rate = output.bitRate;
            if (output.keyFrameInterval > 0) c->gop_size = output.keyFrameInterval;
            av_opt_set(c->priv_data, "preset", output.preset.c_str(), 0);
            // No B-frames and a lookahead of one picture: a picture leaves the encoder as soon as
            // its frame thread has coded it and one more came, in the order it came (x265's
            // lookahead of the preset held 7 more pictures, seconds of a screen that changes a few
            // times a second, which a recording cut off by a crash lost). The rate control needs
            // that one picture ahead: without it the bit rate overshoots the target by a sixth,
            // and coding the extra bits costs about 2 % more instructions a picture (the screen
            // writer's benchmark under callgrind). The sample-adaptive offset filter stays on
            // whatever the preset (its quicker, limited search): x265 3.5 builds the filter's
            // row buffers for every encoder but frees them at close only when the filter was on,
            // so with "ultrafast" (which turns it off) each recording's encoder left 0.2-0.4 MB
            // behind at 1080p. With "ultrafast" the filter costs 1-3 % more encoding time on a
            // recorded screen (bench/capture/run) and 13-17 % on a busy test pattern.
            //
            // Threads: each picture is coded whole on one frame thread, the pictures side by side
            // ("pools=none": no thread pool, so no wavefront rows and no lookahead slices; the
            // lookahead runs on the thread that sends the pictures). x265's own choice, a pool of
            // a worker a core that codes the rows of each picture in a wavefront, hands a picture
            // from worker to worker dozens of times, each row waiting for the row above: on a
            // machine whose cores are all busy, each of those waits is a wait for a core, and the
            // recording fell seconds behind (its twelve threads waited 130 s for a core in 30 s of
            // recording and ran 3 s) while whole-picture threads keep up with the same share.
            {
                const int frameThreads = output.threads > 0
                                             ? output.threads
                                             : std::clamp(static_cast<int>(usableCores()),
                                                          kMinHevcFrameThreads, kMaxHevcFrameThreads);
                const std::string params =
                    "log-level=error:bframes=0:rc-lookahead=1:sao=1:limit-sao=1:pools=none:frame-threads=" +
                    std::to_string(frameThreads);
                av_opt_set(c->priv_data, "x265-params", params.c_str(), 0);
            }
            tag = MKTAG('h', 'v', 'c', '1');
            break;
        case VideoCodec::H264:
            c->pix_fmt = AV_PIX_FMT_YUV420P;
            c->gop_size = output.keyFrameInterval > 0
                              ? output.keyFrameInterval
                              : std::clamp(static_cast<int>(av_q2d(rate) * 2 + 0.5), 1, 600);
            av_opt_set(c->priv_data, "preset", output.preset.c_str(), 0);
            av_opt_set(c->priv_data, "profile", "high", 0);
            {
                // x264 keeps its own threaded lookahead: running it on the feeding thread
                // ("sync-lookahead=0") saves about 30 MB at 1080p but makes the encode ~1.5x
                // slower. Options given with the output come last and win.
                const int cores = static_cast<int>(usableCores());
                std::string params =
                    "lookahead-threads=" + std::to_string(std::clamp(cores / 2, 1, kMaxH264LookaheadThreads));
                if (!output.x264Options.empty()) params += ":" + output.x264Options;
                av_opt_set(c->priv_data, "x264-params", params.c_str(), 0);
                if (output.threads <= 0) c->thread_count = std::clamp(cores * 3 / 2, 1, kMaxH264FrameThreads);
            }
            if (output.bitRate > 0) {
                c->bit_rate = output.bitRate;
            } else {
                av_opt_set(c->priv_data, "crf", "18", 0);
            }
            break;
    }
    if (muxer.needsGlobalHeader()) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const bool x265 = output.codec == VideoCodec::HEVC;
    if (x265) x265EncoderOpening();
    const int status = avcodec_open2(c, opened.codec, nullptr);
    if (x265 && status < 0) x265EncoderClosed();
    check(status, std::string("Could not open the encoder ") + name);
    opened.stream = addStreamFor(muxer, c, {}, "video stream");
    opened.stream->avg_frame_rate = rate;
    if (tag) opened.stream->codecpar->codec_tag = static_cast<unsigned>(tag);
    return opened;
}

OpenedEncoder openAudioEncoder(const AudioOutput& output, Muxer& muxer) {
    OpenedEncoder opened;
    opened.codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!opened.codec) throw MediaError("The AAC encoder is not available");
    if (output.channels < 1 || output.sampleRate <= 0) throw MediaError("The audio format is not usable");
    opened.context.reset(avcodec_alloc_context3(opened.codec));
    if (!opened.context) throw MediaError("Out of memory allocating an encoder");
    AVCodecContext* c = opened.context.get();
    c->sample_rate = output.sampleRate;
    av_channel_layout_default(&c->ch_layout, output.channels);
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->bit_rate = output.bitRate;
    c->time_base = AVRational{1, output.sampleRate};
    if (muxer.needsGlobalHeader()) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(c, opened.codec, nullptr), "Could not open the AAC encoder");
    opened.stream = addStreamFor(muxer, c, output.title, "audio stream");
    return opened;
}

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

void encodeInto(AVCodecContext* codec, const AVFrame* frame, Muxer& muxer, int stream, AVPacket* scratch,
                int64_t defaultDuration, std::string_view what) {
    check(avcodec_send_frame(codec, frame), what);
    while (true) {
        const int r = avcodec_receive_packet(codec, scratch);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
        check(r, what);
        if (scratch->duration <= 0) scratch->duration = defaultDuration;
        try {
            muxer.write(scratch, stream, codec->time_base);
        } catch (...) {
            av_packet_unref(scratch);
            throw;
        }
        av_packet_unref(scratch);
    }
}

}  // namespace vistrel::media

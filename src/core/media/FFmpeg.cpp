#include "core/media/FFmpeg.h"

extern "C" {
#include <libavutil/error.h>
}

namespace vistrel::media {

void detail::OutputFormatDeleter::operator()(AVFormatContext* c) const {
    if (c->pb && !(c->oformat->flags & AVFMT_NOFILE)) avio_closep(&c->pb);
    avformat_free_context(c);
}

std::string errorText(int code) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return buffer;
}

int check(int code, std::string_view what) {
    if (code < 0) throw MediaError(std::string(what) + ": " + errorText(code));
    return code;
}

FramePtr makeFrame() {
    FramePtr frame(av_frame_alloc());
    if (!frame) throw MediaError("Out of memory allocating a frame");
    return frame;
}

PacketPtr makePacket() {
    PacketPtr packet(av_packet_alloc());
    if (!packet) throw MediaError("Out of memory allocating a packet");
    return packet;
}

InputFormatPtr openInput(const std::string& path) {
    AVFormatContext* raw = nullptr;
    check(avformat_open_input(&raw, path.c_str(), nullptr, nullptr), "Could not open " + path);
    InputFormatPtr input(raw);
    check(avformat_find_stream_info(input.get(), nullptr), "Could not read the streams of " + path);
    return input;
}

CodecContextPtr openDecoder(const AVStream* stream, int threads) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        throw MediaError(std::string("No decoder for ") + avcodec_get_name(stream->codecpar->codec_id));
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) throw MediaError("Out of memory allocating a decoder");
    check(avcodec_parameters_to_context(context.get(), stream->codecpar), "Could not configure the decoder");
    context->pkt_timebase = stream->time_base;
    context->thread_count = threads;
    check(avcodec_open2(context.get(), codec, nullptr),
          std::string("Could not open the decoder ") + codec->name);
    return context;
}

CodecContextPtr openSingleThreadedEncoder(const AVCodecContext& settings, const AVCodec* codec, int width,
                                          int height, std::string_view what) {
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) throw MediaError("Out of memory allocating an encoder");
    AVCodecContext* c = context.get();
    c->width = width;
    c->height = height;
    c->time_base = settings.time_base;
    c->framerate = settings.framerate;
    c->pix_fmt = settings.pix_fmt;
    c->profile = settings.profile;
    c->codec_tag = settings.codec_tag;
    c->color_primaries = settings.color_primaries;
    c->color_trc = settings.color_trc;
    c->colorspace = settings.colorspace;
    c->color_range = settings.color_range;
    c->flags = settings.flags;
    c->thread_count = 1;
    check(avcodec_open2(c, codec, nullptr), std::string("Could not open the ") + std::string(what));
    return context;
}

}  // namespace vistrel::media

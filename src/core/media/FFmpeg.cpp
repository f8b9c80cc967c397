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

}  // namespace vistrel::media

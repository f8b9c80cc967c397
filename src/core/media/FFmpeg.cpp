#include "core/media/FFmpeg.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/support/Log.h"

namespace vistrel::media {

namespace {

// Warnings the library gives every time about what we do on purpose: the palette of a GIF with
// fewer distinct colours than palette entries repeats some ("Dupped color"), and the AAC encoder
// counts the frames of its look-ahead still queued when it is closed. They go to the log at the
// debug level.
bool expectedRemark(std::string_view component, std::string_view message) {
    if (component.find("palettegen") != std::string_view::npos && message.starts_with("Dup")) return true;
    return component == "aac" && message.find("frames left in the queue") != std::string_view::npos;
}

// The library's own messages go through our log: warnings and errors only, one entry per line,
// named after the component that said it ("⚠️ FFmpeg libx264: …"). Everything below a warning
// (encoder statistics, filter chatter) is dropped.
void routeLibraryMessage(void* component, int level, const char* format, va_list arguments) {
    if (level > AV_LOG_WARNING) return;
    // A message may arrive in pieces; each thread gathers its pieces up to the line's end.
    thread_local std::string pending;
    thread_local std::string pendingName;
    char buffer[1024];
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    if (length < 0) return;
    if (pending.empty() && component) {
        const AVClass* type = *static_cast<AVClass* const*>(component);
        pendingName = type && type->item_name ? type->item_name(component) : "";
    }
    pending.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof buffer - 1));
    if (pending.empty() || pending.back() != '\n') return;
    while (!pending.empty() && (pending.back() == '\n' || pending.back() == '\r')) pending.pop_back();
    if (!pending.empty()) {
        std::string line = level <= AV_LOG_ERROR ? "❌ FFmpeg" : "⚠️ FFmpeg";
        if (!pendingName.empty()) line += " " + pendingName;
        if (level > AV_LOG_ERROR && expectedRemark(pendingName, pending))
            log::detail(log::kSubsystem, "media", line + ": " + pending);
        else
            log::debug(log::kSubsystem, "media", line + ": " + pending);
    }
    pending.clear();
    pendingName.clear();
}

// Installed when the media core is loaded (this object holds the helpers every other part of
// the core calls), before any library call can log.
[[maybe_unused]] const bool libraryLogRouted = [] {
    av_log_set_level(AV_LOG_WARNING);
    av_log_set_callback(routeLibraryMessage);
    return true;
}();

}  // namespace

void detail::OutputFormatDeleter::operator()(AVFormatContext* c) const {
    if (c->pb && !(c->oformat->flags & AVFMT_NOFILE)) avio_closep(&c->pb);
    avformat_free_context(c);
}

std::string errorText(int code) {
    // A system error in English whatever the locale, as the messages around it are.
    if (code < 0 && -code < 4096)
        if (const char* text = strerrordesc_np(-code)) return text;
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return buffer;
}

int check(int code, std::string_view what) {
    if (code < 0) {
        const std::string reason = errorText(code);
        throw MediaError(std::string(what) + ": " + reason, reason);
    }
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

#pragma once

// RAII over the FFmpeg handles, in one place. Every handle is owned by a unique_ptr whose
// deleter is the library's own free function, taken the moment the handle exists.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>
#include <string_view>

#include "core/media/Image.h"
#include "core/media/MediaError.h"

namespace vistrel::media {

namespace detail {
struct InputFormatDeleter {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct OutputFormatDeleter {
    void operator()(AVFormatContext* c) const;  // closes the file and frees the context
};
struct CodecContextDeleter {
    // Closes and frees; the last open x265 encoder also frees x265's shared tables (Encoders.cpp).
    void operator()(AVCodecContext* c) const;
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsDeleter {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};
struct SwrDeleter {
    void operator()(SwrContext* c) const { swr_free(&c); }
};
struct FilterGraphDeleter {
    void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};
}  // namespace detail

// The AV_PIX_FMT_BGRA frame that owns an Image's pixels.
struct detail::ImageFrame {
    static AVFrame* of(Image& image) { return static_cast<AVFrame*>(image.frame_); }
    static const AVFrame* of(const Image& image) { return static_cast<const AVFrame*>(image.frame_); }
};
inline AVFrame* frameOf(Image& image) { return detail::ImageFrame::of(image); }
inline const AVFrame* frameOf(const Image& image) { return detail::ImageFrame::of(image); }

using InputFormatPtr = std::unique_ptr<AVFormatContext, detail::InputFormatDeleter>;
using OutputFormatPtr = std::unique_ptr<AVFormatContext, detail::OutputFormatDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, detail::CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, detail::FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, detail::PacketDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, detail::SwsDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, detail::SwrDeleter>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, detail::FilterGraphDeleter>;

// The library's own messages go through vistrel::log (category "media", warnings and errors
// only) from the moment the media core is loaded.

// The library's own text for an error code ("Invalid data found when processing input").
std::string errorText(int code);

// Throws MediaError("<what>: <library reason>") when code < 0; returns code otherwise.
int check(int code, std::string_view what);

FramePtr makeFrame();
PacketPtr makePacket();

// Opens a movie for reading and loads its stream information.
InputFormatPtr openInput(const std::string& path);

// A decoder for one stream of an open input, with `threads` worker threads (0 = automatic).
CodecContextPtr openDecoder(const AVStream* stream, int threads = 0);

// An encoder with the settings of `settings` (time base, rate, pixel format, profile, tag,
// colour description, flags) at `width` × `height`, coding on the calling thread only: the
// workers that code whole pictures or slices of one stream in parallel. `what` names the
// encoder in the error of a failed opening.
CodecContextPtr openSingleThreadedEncoder(const AVCodecContext& settings, const AVCodec* codec, int width,
                                          int height, std::string_view what);

}  // namespace vistrel::media

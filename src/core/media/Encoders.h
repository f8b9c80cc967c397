#pragma once

// The one encoder set-up of the media core's writers: an encoder for a VideoOutput or an
// AudioOutput, the muxer stream that carries it, and the loop that drains coded packets into it.

#include "core/media/Encoding.h"
#include "core/media/FFmpeg.h"
#include "core/media/Muxer.h"

namespace vistrel::media {

struct OpenedEncoder {
    CodecContextPtr context;
    const AVCodec* codec = nullptr;
    AVStream* stream = nullptr;  // the muxer's stream for its packets
    int64_t frameDuration = 1;   // video: one picture in the encoder's time base
};

// Opens the encoder (global headers when the muxer wants them) and adds its stream to `muxer`.
OpenedEncoder openVideoEncoder(const VideoOutput& output, Muxer& muxer);
OpenedEncoder openAudioEncoder(const AudioOutput& output, Muxer& muxer);

// A picture in the encoder's format, size and colour tags.
FramePtr encoderPicture(const AVCodecContext* c);

// Sends `frame` (null: the end) to the encoder and writes every packet it has ready to `muxer`'s
// stream `stream`; a packet without a duration gets `defaultDuration`. `scratch` is a packet to
// receive into. Throws MediaError("<what>: <reason>").
void encodeInto(AVCodecContext* codec, const AVFrame* frame, Muxer& muxer, int stream, AVPacket* scratch,
                int64_t defaultDuration, std::string_view what);

}  // namespace vistrel::media

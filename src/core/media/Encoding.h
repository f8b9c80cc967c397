#pragma once

// What a writer encodes: the settings of its video and audio streams.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/media/MovieFacts.h"

namespace vistrel::media {

enum class VideoCodec {
    H264,        // libx264, yuv420p, BT.709 tags; odd sizes padded to even
    ProRes4444,  // prores_aw profile 4444, yuva444p10le, tag ap4h, BT.709 tags, with alpha
    HEVC,        // libx265, yuv420p, tag hvc1, BT.709 tags, no B-frames; even sizes only
};

struct VideoOutput {
    VideoCodec codec = VideoCodec::H264;
    int width = 0;  // picture size; H.264 rounds odd sizes up to even
    int height = 0;
    Rational timeBase{1, 50};  // of the pts given to the writer
    Rational frameRate{0, 1};  // nominal rate (rate control and tags), 0 = derive from timeBase
    int64_t bitRate = 0;       // H.264: average bit rate, 0 = constant quality (crf 18); HEVC: as given
    int keyFrameInterval = 0;  // frames between key frames; 0 = every 2 s (H.264)
    std::string preset = "veryfast";  // H.264/HEVC preset
    std::string x264Options{};        // H.264: further libx264 options over the preset, "key=value:…"
    int threads = 0;                  // encoder threads, 0 = automatic (see openVideoEncoder)
    std::size_t queueCapacity = 8;    // MovieWriter: pictures waiting for the encoder thread
    bool premultipliedAlpha = true;   // ProRes: pictures are premultiplied; alpha is stored straight
};

struct AudioOutput {
    int sampleRate = 48000;
    int channels = 2;
    int64_t bitRate = 192000;  // native AAC encoder
    std::string title;         // the track's name in the file (its handler name), empty = the muxer's
};

}  // namespace vistrel::media

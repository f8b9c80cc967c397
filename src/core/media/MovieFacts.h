#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vistrel::media {

struct Rational {
    int num = 0;
    int den = 1;
    double toDouble() const { return den == 0 ? 0.0 : static_cast<double>(num) / den; }
    friend bool operator==(const Rational&, const Rational&) = default;
};

struct VideoStreamInfo {
    int index = -1;           // stream index in the file
    std::string codec;        // "h264", "hevc", "prores", …
    std::string codecTag;     // four characters as stored ("avc1", "ap4h"), empty when none
    std::string pixelFormat;  // "yuv420p", "yuva444p10le", …
    int width = 0;            // natural size: the coded picture, before any rotation
    int height = 0;
    int rotation = 0;    // display rotation in degrees (0, 90, 180, 270), clockwise
    Rational frameRate;  // nominal (average) rate; 0/1 when the file names none
    // The rate its timestamps step at as libavformat guesses it from the first pictures (its
    // r_frame_rate); 0/1 when unknown. Equal to the average for pictures at regular times; above
    // it for a movie that holds only the pictures that changed.
    Rational baseFrameRate;
    Rational timeBase;
    double startTime = 0;    // seconds
    double duration = 0;     // seconds (the stream's, or the file's when the stream has none)
    int64_t frameCount = 0;  // as stored in the file; 0 when unknown
    int colorPrimaries = 2;  // ISO/IEC 23091-2 codes: 1 = BT.709, 2 = unspecified
    int colorTransfer = 2;
    int colorMatrix = 2;
    bool fullRange = false;  // full-range ("JPEG") samples rather than limited range
};

struct AudioStreamInfo {
    int index = -1;
    std::string codec;  // "aac", "pcm_s16le", …
    int sampleRate = 0;
    int channels = 0;
    double startTime = 0;  // seconds from the file's time zero
    double duration = 0;   // seconds
};

// What the exports need to know about a movie before touching its frames.
struct MovieFacts {
    std::string formatName;  // the demuxer's names, e.g. "mov,mp4,m4a,3gp,3g2,mj2"
    double duration = 0;     // seconds, the longest stream
    int width = 0;           // natural size of the first video stream (0 without video)
    int height = 0;
    double frameRate = 0;                  // nominal rate of the first video stream (0 when unknown)
    std::optional<VideoStreamInfo> video;  // the first video stream (cover pictures are ignored)
    std::vector<AudioStreamInfo> audio;    // every audio stream, in file order

    std::size_t audioTrackCount() const { return audio.size(); }
    bool hasVideo() const { return video.has_value(); }
    // Size after the display rotation (90/270 swap width and height).
    int displayWidth() const;
    int displayHeight() const;
};

// Reads a movie's facts through libavformat. Throws MediaError when the file cannot be opened
// or is not a movie.
MovieFacts probeMovie(const std::filesystem::path& path);

// Whether the movie's pictures decode to what the H.264 encoder codes (even-sized 8-bit 4:2:0,
// BT.709 matrix, limited range, no rotation), so that they can be read as PixelFormat::yuv420p
// and drawn on and encoded without a colour conversion either way.
bool decodesToEncoderPictures(const MovieFacts& facts);

}  // namespace vistrel::media

#pragma once

// Decodes a whole (tiny) movie back for the tests: every video frame as RGB with its time,
// every audio track as interleaved float samples, and the streams' descriptions.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vistrel::test {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

struct DecodedFrame {
    double time = 0;  // seconds from the movie's start
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // width × height × 3
    Rgb at(int x, int y) const;
    // Whether some pixel is within `tolerance` of `colour` in every component.
    bool contains(Rgb colour, int tolerance = 24) const;
};

struct DecodedAudioTrack {
    std::string codec;
    int sampleRate = 0;
    int channels = 0;
    double startTime = 0;
    std::vector<float> samples;  // interleaved
    double duration() const {
        return channels && sampleRate ? double(samples.size()) / channels / sampleRate : 0;
    }
    // Root mean square of the first channel between two times (seconds from the track start).
    double rms(double from, double to) const;
};

struct DecodedMovie {
    std::string videoCodec;
    std::string videoTag;
    int width = 0;
    int height = 0;
    std::string colorPrimaries;  // "bt709"
    double duration = 0;
    std::vector<DecodedFrame> frames;
    std::vector<DecodedAudioTrack> audio;
};

// Throws std::runtime_error when the file cannot be read.
DecodedMovie decodeMovie(const std::filesystem::path& path, bool keepPixels = true);

}  // namespace vistrel::test

#pragma once

// Test fixtures for anything that reads or writes movies: tiny movies with a known picture and
// known tones, and a reader that reports what a file holds (streams, packets, pixels, samples).
// Independent of the media core under test: it talks to libav directly.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vistrel::test::media {

// One audio track: a sine tone (or silence with amplitude 0) placed on the movie's timeline.
struct ToneSpec {
    double frequency = 440;
    double amplitude = 0.5;  // peak, 0…1
    double startTime = 0;    // seconds; the track's first sample sits here
    double duration = -1;    // seconds; < 0 = as long as the movie
    int sampleRate = 48000;
    int channels = 2;
    std::string codec = "aac";  // "aac" or "pcm_s16le"
    // Beeps: the tone sounds only for `beepLength` seconds from each of these times (seconds of
    // the movie), silence elsewhere; empty: it sounds throughout.
    std::vector<double> beeps;
    double beepLength = 0.1;
};

// Fills one RGB24 picture (width × height, `stride` bytes per row) for frame `index`.
using PictureFiller = std::function<void(int index, uint8_t* rgb, int stride, int width, int height)>;

struct MovieSpec {
    int width = 160;
    int height = 90;
    int fps = 25;
    double seconds = 1.0;
    bool video = true;
    std::string videoCodec = "libx264";  // "libx264", "libx265", "mpeg4", "prores_aw", "png"
    // Default picture: a solid colour that changes with the frame index (see colorOfFrame).
    PictureFiller picture;
    std::vector<ToneSpec> audio;
    bool fastStart = false;
    // A pause: the frames after frame `gapAfterFrame` are stamped `gapFrames` frame intervals later,
    // so the picture of that frame stays on screen through the gap (-1: no gap).
    int gapAfterFrame = -1;
    int gapFrames = 0;
    int rotation = 0;  // display rotation, degrees clockwise (90, 180, 270)
    // Pictures at these times (seconds, ascending) instead of every 1 / fps s, as a capture writes
    // only the pictures that changed; the last one lasts 1 / fps s.
    std::vector<double> frameTimes;
    int timescale = 0;         // ticks per second of the video's time base; 0 = fps
    int keyFrameInterval = 0;  // pictures from one key frame to the next; 0 = fps (one a second)
};

// The default picture's colour for frame i (RGB).
struct Rgb {
    uint8_t r, g, b;
};
Rgb colorOfFrame(int index);

// Writes a movie; the container follows the file extension (.mov, .mp4, .m4a, .mkv, .wav …).
// Throws std::runtime_error on failure.
void makeMovie(const std::filesystem::path& path, const MovieSpec& spec);

// A mono or stereo WAV file from 16-bit samples (interleaved).
void writeWav(const std::filesystem::path& path, const std::vector<int16_t>& samples, int sampleRate,
              int channels);

struct StreamFacts {
    int index = 0;
    std::string type;         // "video", "audio", …
    std::string codec;        // codec name
    std::string codecTag;     // e.g. "ap4h", "avc1"
    std::string pixelFormat;  // video
    std::string profile;      // codec profile name, e.g. "High", "4444"
    int width = 0, height = 0;
    int sampleRate = 0, channels = 0;
    int colorPrimaries = 0, colorTransfer = 0, colorMatrix = 0;
    double timeBase = 0;                // seconds per tick
    std::vector<int64_t> packetPts;     // in the stream's time base, in file order
    std::vector<double> packetSeconds;  // the same in seconds
    std::vector<int64_t> packetDurations;
    std::vector<std::string> packetHashes;  // a hash of each packet's bytes (to compare copies)
};

// Where a stream ends (seconds): the latest end of its packets (time and duration).
double streamEnd(const StreamFacts& stream);

struct FileFacts {
    std::string formatName;
    double duration = 0;
    std::vector<StreamFacts> streams;
    const StreamFacts* firstOf(const std::string& type) const;
    int count(const std::string& type) const;
};

// Reads every packet of every stream (no decoding).
FileFacts probe(const std::filesystem::path& path);

// A decoded picture converted to RGBA (straight alpha, 8 bits per channel).
struct Picture {
    int width = 0, height = 0;
    double seconds = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* at(int x, int y) const { return rgba.data() + (static_cast<size_t>(y) * width + x) * 4; }
};

// Decodes the first video stream's frames (up to maxFrames, all when < 0).
std::vector<Picture> readPictures(const std::filesystem::path& path, int maxFrames = -1);
// Only the pictures of these frame indices (in stream order), reading no further than the last;
// throws std::runtime_error when the movie ends before one of them.
std::vector<Picture> readPicturesAt(const std::filesystem::path& path, const std::vector<int>& indices);

// Decodes one audio stream (the n-th audio stream of the file) to interleaved float samples at
// the requested rate and channel count, placed on the file's timeline (leading silence for a
// stream that starts later).
std::vector<float> readAudio(const std::filesystem::path& path, int audioStream = 0, int sampleRate = 48000,
                             int channels = 2);

// The loudness (root mean square) of readAudio's samples at 48 kHz stereo from `from` to `to`
// seconds.
double loudness(const std::vector<float>& samples, double from, double to);

}  // namespace vistrel::test::media

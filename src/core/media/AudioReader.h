#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace vistrel::media {

// Decodes one audio stream of a file and resamples it to interleaved float samples at a fixed
// rate and channel count, placed on the file's timeline: startSample() is where the stream's
// first sample sits (a track that starts 1 s into the movie starts at sampleRate). Samples before
// the timeline's zero are dropped. A read or decode error is thrown as MediaError.
class AudioTrackReader {
public:
    // `audioStream`: the n-th audio stream of the file (0-based, in file order).
    AudioTrackReader(const std::filesystem::path& path, int audioStream, int sampleRate, int channels);
    ~AudioTrackReader();
    AudioTrackReader(const AudioTrackReader&) = delete;
    AudioTrackReader& operator=(const AudioTrackReader&) = delete;

    // Decodes up to the first samples; false when the stream holds no samples at all.
    bool prime();
    int64_t startSample();  // primes when needed

    // Copies up to `frames` sample frames into `out` (channels × frames floats); fewer only at the
    // end of the stream (0 = finished).
    int read(float* out, int frames);

    int sampleRate() const;
    int channels() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Every audio stream of a file mixed down to one run of samples at `sampleRate` × `channels`,
// starting at the timeline's zero (for speech recognition: 16 kHz mono).
std::vector<float> decodeMixedAudio(const std::filesystem::path& path, int sampleRate, int channels);

}  // namespace vistrel::media

#pragma once

// Playback through the sound server (the default sink): interleaved float samples written in
// order, and the position of what is being heard now. No PulseAudio header leaks out.

#include <cstdint>
#include <memory>
#include <string>

namespace vistrel::platform {

class AudioPlayback {
public:
    virtual ~AudioPlayback() = default;
    // Blocks while the server's buffer is full. False when the connection broke.
    virtual bool write(const float* samples, int frames) = 0;
    // Sample frames heard so far: written minus what still waits in the server.
    virtual std::int64_t playedFrames() = 0;
    // Waits until everything written has been played.
    virtual void drain() = 0;
};

// A playback stream on the default sink; nothing when no sound server can be reached.
std::unique_ptr<AudioPlayback> makeAudioPlayback(int sampleRate, int channels, const std::string& streamName);

}  // namespace vistrel::platform

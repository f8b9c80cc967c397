#pragma once

// Playback through the sound server (the default sink): interleaved float samples written in
// order, and the position of what is being heard now. Every wait for the server is bounded by
// kSoundServerAnswerLimit (AudioRecording.h) and ends at once on interrupt(), so a stopped or
// hung server never holds its caller for longer. No PulseAudio header leaks out.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vistrel::platform {

class AudioPlayback {
public:
    virtual ~AudioPlayback() = default;
    // Connects a new stream (closing the one before), waiting for the server at most the limit.
    // False when it cannot: failure() says why.
    virtual bool open() = 0;
    // Waits while the server's buffer is full, at most the limit; before the server began to play
    // the stream (its sink has not taken it in yet), for as long as the server answers questions
    // about the stream meanwhile. False when the stream broke, the server did not answer in time,
    // or interrupt() was called: failure() says why.
    virtual bool write(const float* samples, int frames) = 0;
    // Called once per stream, on the writing thread, when the server has held a full stream
    // kNotBegunNotice without beginning to play it, with why in words ("its output "x" is
    // suspended", "… has not taken it in": an idle null sink takes a new stream in at its next
    // block, up to 2 s later); the wait goes on. Set before open().
    static constexpr std::chrono::milliseconds kNotBegunNotice{1000};
    virtual void onNotBegun(std::function<void(const std::string& why)> notice) = 0;
    // Sample frames of the open stream heard so far (never more than were written, none before
    // the server began to play it); asks the server nothing.
    virtual std::int64_t playedFrames() = 0;
    // Lets go of the stream; never waits for the server.
    virtual void close() = 0;
    // From any thread: the wait in progress and every later one end at once, failing.
    virtual void interrupt() = 0;
    virtual std::string failure() const = 0;
};

// A playback of the default sink; it reaches the server only when opened.
std::unique_ptr<AudioPlayback> makeAudioPlayback(int sampleRate, int channels, const std::string& streamName);

}  // namespace vistrel::platform

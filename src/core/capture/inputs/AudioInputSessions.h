#pragma once

// The microphone and the second audio input of a recording (PulseAudio sources), and the
// microphone's level preview outside a recording.
//
// Where the microphone goes: into the webcam movie when the webcam is filmed (its
// `webcam_with_mic.mov`), otherwise into a "Microphone" track of `screen.mov`, so the voice is
// never lost when the webcam is off. Either way it drives the level meter.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/capture/CaptureComponents.h"
#include "core/capture/inputs/AudioLevel.h"
#include "core/platform/pulse/AudioRecording.h"

namespace vistrel {

class SerialQueue;

// Links the microphone of one recording to the movie that stores it. Set up while the
// recording starts, read on the microphone's queue.
class MicrophoneRoute {
public:
    using Sink = std::function<void(platform::AudioBuffer)>;  // runs on the writer queue
    void setWebcamMovie(Sink sink);
    void setScreenMovie(Sink sink);
    // The webcam movie when it takes the microphone, else the screen movie, else nothing.
    Sink target() const;

private:
    mutable std::mutex mutex_;
    Sink webcam_;
    Sink screen_;
};

class MicrophoneCaptureSession final : public DeviceSession {
public:
    MicrophoneCaptureSession(const RecordingContext& context, std::shared_ptr<MicrophoneRoute> route);
    ~MicrophoneCaptureSession() override;
    // Throws when the source cannot be recorded (the start logs it and goes on without).
    void start() override;
    void stop() override;
    bool waitForCaptureTime(std::int64_t timeNanos, std::chrono::milliseconds timeout) override;

    std::int64_t sampleCount() const { return micSampleCount_; }

private:
    void handle(platform::AudioBuffer buffer);

    RecordingContext context_;
    std::shared_ptr<MicrophoneRoute> route_;
    std::unique_ptr<platform::AudioRecording> recording_;
    AudioLevelMeter meter_;  // on the microphone queue only
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    std::atomic<std::int64_t> micSampleCount_{0};
};

class SecondaryAudioCaptureSession final : public DeviceSession {
public:
    explicit SecondaryAudioCaptureSession(const RecordingContext& context);
    ~SecondaryAudioCaptureSession() override;
    void start() override;
    void stop() override;
    bool waitForCaptureTime(std::int64_t timeNanos, std::chrono::milliseconds timeout) override;

private:
    RecordingContext context_;
    std::unique_ptr<platform::AudioRecording> recording_;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

// The level meter outside a recording: listens to a microphone and publishes its level. It
// connects from a thread of its own, so no caller waits for the sound server; a microphone that
// cannot be listened to (no sound server, one that does not answer, a device that is gone) is
// tried again every few seconds, and so is one whose stream ended, until stop(): the meter comes
// back with the server or the device.
class MicrophonePreview final : public MicrophoneLevelPreview {
public:
    using Publish = std::function<void(float)>;  // from the microphone queue
    MicrophonePreview(SerialQueue& queue, Publish publish);
    ~MicrophonePreview() override;

    // Starts listening to `device` (nothing: the default microphone) in the background. Listening
    // to the same device already changes nothing; another device replaces the listening.
    void start(const std::optional<CaptureDevice>& device) override;
    void stop() override;

    bool isRunning() const;
    const std::optional<std::string>& currentKey() const { return key_; }
    std::int64_t sampleCount() const { return *sampleCount_; }

    static constexpr std::chrono::seconds kRetryInterval{2};

private:
    struct Shared;
    std::unique_ptr<platform::AudioRecording> makeRecording(const std::shared_ptr<Shared>& shared);
    void keepListening(std::shared_ptr<Shared> shared);

    SerialQueue& queue_;
    Publish publish_;
    std::optional<std::string> key_;  // main thread
    std::shared_ptr<std::atomic<std::int64_t>> sampleCount_ = std::make_shared<std::atomic<std::int64_t>>(0);
    std::shared_ptr<Shared> shared_;
    // The listening and its thread, which connects it, and again when it could not be made or ended.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::unique_ptr<platform::AudioRecording> recording_;
    platform::AudioRecording* starting_ = nullptr;  // the one the thread connects now
    bool ended_ = false;
    bool quit_ = false;
    std::thread listener_;
};

}  // namespace vistrel

#pragma once

// The webcam of a recording: a camera source feeding the webcam movie, HEVC 640 × 480 (the
// camera's picture stretched to fill it), with the microphone's AAC track when the microphone
// is recorded too (`webcam_with_mic.mov`, otherwise `webcam.mov`).
//
// Time line: the webcam movie starts at the screen movie's time zero (its first complete
// frame) when the engine tells it, so both movies line up in an export; camera frames and
// microphone audio from before that moment are left out, while the microphone's audio from that
// moment on is kept even when it comes before the camera's first picture. Without that
// information the movie starts at its own first frame.
//
// A movie that cannot be written (a full disk, while recording or while finishing) is told to
// the engine once (RecordingContext::movieFailed), which stops the recording and says why.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "core/capture/AudioTrackSink.h"
#include "core/capture/CaptureComponents.h"
#include "core/capture/inputs/AudioInputSessions.h"
#include "core/platform/v4l2/CameraSource.h"

namespace vistrel {

class ScreenMovieWriter;

class WebcamCaptureSession final : public DeviceSession {
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;
    static constexpr std::int64_t kBitRate = 2'000'000;
    static constexpr int kMaxKeyFrameInterval = 30;

    // Runs on the writer queue: the screen movie's time zero (monotonic nanoseconds) once its
    // first frame was written, nothing before.
    using TimeZero = std::function<std::optional<std::int64_t>()>;

    // `camera` null: no camera is available (start() logs it and records nothing).
    // `route` set: the microphone is recorded and goes into this movie.
    WebcamCaptureSession(const RecordingContext& context, std::unique_ptr<platform::CameraSource> camera,
                         std::shared_ptr<MicrophoneRoute> route, TimeZero screenTimeZero = {});
    ~WebcamCaptureSession() override;

    // Creates the movie on the writer queue and starts the camera. Throws when the movie cannot
    // be created or the camera cannot start (the recording's start fails then).
    void start() override;
    void stop() override;
    void finish(std::function<void()> done) override;
    // The movie, once start() created it (none without a camera).
    std::optional<std::filesystem::path> outputFile() const override {
        return outputFile_.empty() ? std::nullopt : std::optional(outputFile_);
    }

    // Counters (read them on the writer queue or after finish()).
    std::int64_t framesWritten() const { return frameCount_; }
    std::int64_t microphoneBuffersWritten() const { return micBuffers_; }

private:
    void handleFrame(platform::CameraFrame frame);
    void appendMicrophone(platform::AudioBuffer buffer);  // writer queue
    bool startSessionIfDue(std::int64_t sampleTime);      // writer queue
    void keepFileCurrent(std::int64_t pictureTime);       // writer queue
    // Writer queue: tells the engine (RecordingContext::movieFailed), once, that the movie failed
    // (the writer is failed, or `finishFailed`).
    void reportFailure(bool finishFailed = false);

    struct Converter;
    RecordingContext context_;
    std::unique_ptr<platform::CameraSource> camera_;
    std::shared_ptr<MicrophoneRoute> route_;
    TimeZero screenTimeZero_;
    std::filesystem::path outputFile_;
    std::unique_ptr<Converter> converter_;                   // webcam queue
    std::unique_ptr<ScreenMovieWriter> writer_;              // writer queue
    AudioTrackSink microphone_{"🎙️ Microphone audio"};  // writer queue
    std::int64_t frameCount_ = 0;
    std::int64_t micBuffers_ = 0;
    bool failureReported_ = false;     // writer queue
    std::int64_t refusedFrames_ = 0;   // frames a failed writer refused (writer queue)
    std::int64_t nextCheckpoint_ = 0;  // monotonic time the writer's next one is due (writer queue)
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace vistrel

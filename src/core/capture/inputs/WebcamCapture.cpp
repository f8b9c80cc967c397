#include "core/capture/inputs/WebcamCapture.h"

#include "core/capture/CaptureLog.h"
#include "core/capture/ScreenMovieWriter.h"
#include "core/media/BgraScaler.h"
#include "core/platform/common/MonotonicClock.h"
#include "core/recording/RecordingFolder.h"
#include "core/support/Log.h"
#include "core/support/SerialQueue.h"

namespace vistrel {
namespace {

constexpr auto debugLog = &capturelog::line;
using capturelog::fixed2;
using capturelog::seconds;

bool flagSet(const std::atomic<bool>* flag) { return flag && flag->load(std::memory_order_seq_cst); }

}  // namespace

// Scales camera pictures of any size to the movie's 640 × 480 (webcam queue only).
struct WebcamCaptureSession::Converter {
    media::BgraScaler scaler;

    platform::ScreenFrame convert(const platform::CameraFrame& frame) {
        platform::ScreenFrame out;
        if (!frame.pixels) return out;
        const int stride = kWidth * 4;
        std::shared_ptr<std::uint8_t> pixels(new std::uint8_t[static_cast<std::size_t>(stride) * kHeight],
                                             std::default_delete<std::uint8_t[]>());
        if (!scaler.scale(frame.pixels.get(), frame.width, frame.height, frame.stride, pixels.get(), kWidth,
                          kHeight, stride))
            return out;
        out.status = platform::FrameStatus::complete;
        out.presentationTimeNanos = frame.presentationTimeNanos;
        out.width = kWidth;
        out.height = kHeight;
        out.stride = stride;
        out.pixels = std::move(pixels);
        return out;
    }
};

WebcamCaptureSession::WebcamCaptureSession(const RecordingContext& context,
                                           std::unique_ptr<platform::CameraSource> camera,
                                           std::shared_ptr<MicrophoneRoute> route, TimeZero screenTimeZero)
    : context_(context),
      camera_(std::move(camera)),
      route_(std::move(route)),
      screenTimeZero_(std::move(screenTimeZero)),
      converter_(std::make_unique<Converter>()) {}

WebcamCaptureSession::~WebcamCaptureSession() {
    if (camera_) camera_->stop();
    alive_->store(false);
    if (route_) route_->setWebcamMovie({});
    if (context_.webcamQueue) context_.webcamQueue->sync([] {});
    if (writer_ && context_.writerQueue) {
        context_.writerQueue->sync([this] {
            if (writer_) writer_->finish();
            microphone_.detach();
            writer_.reset();
        });
    }
}

void WebcamCaptureSession::start() {
    if (!context_.writerQueue || !context_.webcamQueue)
        throw std::runtime_error("The webcam session has no queues");
    if (!camera_) {  // no camera: the recording goes on without a webcam movie
        debugLog("❌ No webcam available");
        return;
    }
    debugLog("📷 Setting up webcam capture: " + camera_->name());
    const bool includeMicrophone = context_.configuration.captureMicrophone;
    outputFile_ = context_.folder / recording::webcamFileName(includeMicrophone);

    std::exception_ptr failure;
    context_.writerQueue->sync([&] {
        ScreenMovieWriter::Settings settings;
        settings.width = kWidth;
        settings.height = kHeight;
        settings.frameRate = 30;
        settings.averageBitRate = kBitRate;
        settings.maxKeyFrameInterval = kMaxKeyFrameInterval;
        try {
            auto writer = std::make_unique<ScreenMovieWriter>(outputFile_, settings);
            int audioTrack = -1;
            if (includeMicrophone) {
                audioTrack = writer->addAudioTrack("Microphone", 1, 128000);
                if (audioTrack >= 0) debugLog("🎙️ Added microphone audio track to webcam_with_mic.mov");
            }
            if (!writer->startWriting()) throw std::runtime_error(writer->errorDescription());
            writer_ = std::move(writer);
            microphone_.attach(writer_.get(), audioTrack, context_.pauses);
            debugLog(std::string("✅ Webcam writer created") +
                     (includeMicrophone ? " with microphone audio" : ""));
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            debugLog(std::string("❌ Failed to setup webcam: ") + e.what());
        }
        std::rethrow_exception(failure);
    }

    if (route_ && includeMicrophone) {
        route_->setWebcamMovie([this, alive = alive_](platform::AudioBuffer buffer) {
            if (alive->load()) appendMicrophone(std::move(buffer));
        });
    }
    try {
        camera_->start(
            [this, alive = alive_](platform::CameraFrame frame) {
                if (alive->load()) handleFrame(std::move(frame));
            },
            [](const std::string& reason) { debugLog("❌ " + reason); });
    } catch (const std::exception& e) {
        debugLog(std::string("❌ Failed to setup webcam: ") + e.what());
        if (route_) route_->setWebcamMovie({});
        context_.writerQueue->sync([this] {
            if (writer_) writer_->cancel();
            microphone_.detach();
            writer_.reset();
        });
        throw;
    }
    debugLog("✅ Webcam capture started");
}

void WebcamCaptureSession::stop() {
    if (camera_) camera_->stop();  // no frame arrives after this
    if (context_.webcamQueue) context_.webcamQueue->sync([] {});
}

void WebcamCaptureSession::handleFrame(platform::CameraFrame frame) {
    // Camera thread → webcam queue (scaling) → writer queue.
    if (flagSet(context_.stopping) || flagSet(context_.paused) || !frame.pixels) return;
    context_.webcamQueue->async([this, alive = alive_, frame = std::move(frame)] {
        if (!alive->load() || flagSet(context_.stopping) || flagSet(context_.paused)) return;
        platform::ScreenFrame scaled = converter_->convert(frame);
        if (!scaled.pixels) return;
        context_.writerQueue->async([this, alive, scaled = std::move(scaled)] {
            if (!alive->load() || flagSet(context_.stopping) || flagSet(context_.paused) || !writer_) return;
            keepFileCurrent(scaled.presentationTimeNanos);
            if (writer_->status() == ScreenMovieWriter::Status::failed) {
                ++refusedFrames_;  // logged once, when the movie is finished
                reportFailure();
                return;
            }
            if (!startSessionIfDue(scaled.presentationTimeNanos)) return;
            if (writer_->status() != ScreenMovieWriter::Status::writing) return;
            if (frameCount_ == 0 && scaled.presentationTimeNanos > writer_->sessionStartNanos()) {
                // The camera's first picture also stands for the moments between time zero
                // and its arrival, so the movie starts at time zero in every reader.
                platform::ScreenFrame lead = scaled;
                lead.presentationTimeNanos = writer_->sessionStartNanos();
                writer_->appendVideo(lead);
            }
            const bool appended = writer_->appendVideo(scaled);
            if (!appended) {
                debugLog("❌ Failed to append webcam frame at " + seconds(scaled.presentationTimeNanos) + "s");
                reportFailure();
                return;
            }
            ++frameCount_;
            if (frameCount_ % 60 == 0)
                debugLog(
                    "📷 Webcam frames: " + std::to_string(frameCount_) + ", time: " +
                    fixed2(static_cast<double>(scaled.presentationTimeNanos - writer_->sessionStartNanos()) /
                           1e9) +
                    "s");
        });
    });
}

// Writer queue, with each picture: what was recorded goes to the file every
// ScreenMovieWriter::kCheckpointNanos, so that a process that dies leaves it there. `pictureTime`:
// the picture about to be appended.
void WebcamCaptureSession::keepFileCurrent(std::int64_t pictureTime) {
    const std::int64_t now = platform::monotonicNanos();
    if (now < nextCheckpoint_) return;
    nextCheckpoint_ = now + ScreenMovieWriter::kCheckpointNanos;
    writer_->checkpoint(now, pictureTime);
    reportFailure();
}

bool WebcamCaptureSession::startSessionIfDue(std::int64_t sampleTime) {
    if (writer_->sessionStarted()) return sampleTime >= writer_->sessionStartNanos();
    std::int64_t zero = sampleTime;
    if (screenTimeZero_) {
        const auto screenZero = screenTimeZero_();
        if (!screenZero || sampleTime < *screenZero) return false;  // before the screen movie began
        zero = *screenZero;
    }
    writer_->startSession(zero);
    debugLog("📹 Webcam session started at " + seconds(zero) + "s");
    // Microphone audio captured since time zero may have come before the camera's first picture.
    microphone_.sessionStarted();
    return true;
}

void WebcamCaptureSession::appendMicrophone(platform::AudioBuffer buffer) {
    // Writer queue. Audio that comes before the movie's time zero is known waits for it (the
    // sink keeps the last seconds of it); the writer cuts what lies before time zero.
    ++micBuffers_;
    microphone_.append(buffer);
    reportFailure();
}

// Writer queue: a movie that can take no more is told to the engine once, with its reason.
void WebcamCaptureSession::reportFailure(bool finishFailed) {
    if (failureReported_ || !writer_) return;
    if (!finishFailed && writer_->status() != ScreenMovieWriter::Status::failed) return;
    failureReported_ = true;
    const std::string cause =
        writer_->failureCause().empty() ? writer_->errorDescription() : writer_->failureCause();
    if (context_.movieFailed) context_.movieFailed(cause, outputFile_);
}

void WebcamCaptureSession::finish(std::function<void()> done) {
    if (route_) route_->setWebcamMovie({});
    context_.writerQueue->async([this, done = std::move(done)] {
        debugLog("📁 Finalizing webcam writer... Total frames: " + std::to_string(frameCount_) +
                 ", mic samples: " + std::to_string(micBuffers_));
        if (!writer_) {
            debugLog("⚠️ No webcam writer to finalize");
            if (done) done();
            return;
        }
        const auto before = writer_->status();
        debugLog("📁 Webcam writer status before finish: " + std::to_string(static_cast<int>(before)));
        writer_->markVideoFinished();
        writer_->markAudioFinished(microphone_.track());
        // The trailer is written in every state, so what was recorded stays readable; a movie
        // that did not complete is a failed recording, never a good one.
        const bool completed = writer_->finish();
        const std::string& error = writer_->errorDescription();
        if (refusedFrames_ > 0)
            debugLog("❌ Webcam writer failed: " + (error.empty() ? std::string("unknown") : error) + " (" +
                     std::to_string(refusedFrames_) + (refusedFrames_ == 1 ? " frame" : " frames") +
                     " dropped)");
        if (before != ScreenMovieWriter::Status::writing) {
            debugLog("⚠️ Webcam writer not in writing state, status: " +
                     std::to_string(static_cast<int>(before)) +
                     ", error: " + (error.empty() ? std::string("none") : error));
            if (!error.empty()) reportFailure(true);
        } else if (completed) {
            debugLog("✅ Webcam writer finished successfully (video + mic audio)");
        } else {
            debugLog("❌ Webcam writer finish failed, status: " +
                     std::to_string(static_cast<int>(writer_->status())) +
                     ", error: " + (error.empty() ? std::string("unknown") : error));
            reportFailure(true);
        }
        microphone_.detach();
        writer_.reset();
        if (done) done();
    });
}

}  // namespace vistrel

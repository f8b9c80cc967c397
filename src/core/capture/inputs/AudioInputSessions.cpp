#include "core/capture/inputs/AudioInputSessions.h"

#include "core/capture/CaptureLog.h"
#include "core/capture/CapturePlatform.h"
#include "core/platform/common/MonotonicClock.h"
#include "core/support/Log.h"
#include "core/support/SerialQueue.h"

namespace vistrel {
namespace {

constexpr auto debugLog = &capturelog::line;

bool flagSet(const std::atomic<bool>* flag) { return flag && flag->load(std::memory_order_seq_cst); }

// Records a source as `options` say and starts it; `onBuffer` runs on the recording's thread. A
// source that cannot be recorded is logged ("❌ Failed to setup <what>: <reason>") and the error
// thrown.
std::unique_ptr<platform::AudioRecording> startAudioInput(const platform::AudioRecordingOptions& options,
                                                          const std::string& what,
                                                          platform::AudioRecording::BufferHandler onBuffer) {
    try {
        auto recording = platform::makeAudioRecording(
            options, std::move(onBuffer), [](const std::string& reason) { debugLog("❌ " + reason); });
        recording->start();
        return recording;
    } catch (const std::exception& e) {
        debugLog("❌ Failed to setup " + what + ": " + e.what());
        throw;
    }
}

}  // namespace

void MicrophoneRoute::setWebcamMovie(Sink sink) {
    std::lock_guard guard(mutex_);
    webcam_ = std::move(sink);
}

void MicrophoneRoute::setScreenMovie(Sink sink) {
    std::lock_guard guard(mutex_);
    screen_ = std::move(sink);
}

MicrophoneRoute::Sink MicrophoneRoute::target() const {
    std::lock_guard guard(mutex_);
    return webcam_ ? webcam_ : screen_;
}

// MARK: - Microphone

MicrophoneCaptureSession::MicrophoneCaptureSession(const RecordingContext& context,
                                                   std::shared_ptr<MicrophoneRoute> route)
    : context_(context), route_(std::move(route)) {}

MicrophoneCaptureSession::~MicrophoneCaptureSession() { stop(); }

void MicrophoneCaptureSession::start() {
    const auto& device = context_.configuration.selectedMicrophone;
    const std::string name = device ? device->localizedName : std::string("default microphone");
    debugLog("🎙️ Setting up microphone capture for: " + name);
    recording_ = startAudioInput(microphoneRecordingOptions(device), "microphone",
                                 [this, alive = alive_](platform::AudioBuffer buffer) {
                                     if (alive->load()) handle(std::move(buffer));
                                 });
    debugLog("✅ Microphone capture started: " + name + ", isRunning: true");
}

void MicrophoneCaptureSession::stop() {
    if (recording_) recording_->stop();  // no buffer arrives after this
    recording_.reset();
    alive_->store(false);
    // Work already queued holds only shared state; the meter's reset waits for it.
    if (context_.microphoneQueue) context_.microphoneQueue->sync([this] { meter_.reset(); });
}

void MicrophoneCaptureSession::waitForCaptureTime(std::int64_t timeNanos, std::chrono::milliseconds timeout) {
    if (recording_) recording_->waitForCaptureTime(timeNanos, timeout);
}

void MicrophoneCaptureSession::handle(platform::AudioBuffer buffer) {
    // Recording thread → microphone queue → writer queue.
    if (buffer.samples.empty() || !context_.microphoneQueue) return;
    if (flagSet(context_.stopping) || flagSet(context_.paused)) return;
    context_.microphoneQueue->async([this, alive = alive_, buffer = std::move(buffer)]() mutable {
        if (!alive->load()) return;
        if (flagSet(context_.stopping) || flagSet(context_.paused)) return;
        const float level = calculateAudioLevel(buffer.samples.data(), buffer.samples.size());
        if (auto published = meter_.update(level, platform::monotonicNanos()))
            if (context_.publishMicrophoneLevel) context_.publishMicrophoneLevel(*published);
        MicrophoneRoute::Sink sink = route_ ? route_->target() : MicrophoneRoute::Sink();
        if (!context_.writerQueue) return;
        context_.writerQueue->async(
            [this, alive, sink = std::move(sink), buffer = std::move(buffer)]() mutable {
                if (!alive->load()) return;
                ++micSampleCount_;
                if (sink) sink(std::move(buffer));
            });
    });
}

// MARK: - Second audio input

SecondaryAudioCaptureSession::SecondaryAudioCaptureSession(const RecordingContext& context)
    : context_(context) {}

SecondaryAudioCaptureSession::~SecondaryAudioCaptureSession() { stop(); }

void SecondaryAudioCaptureSession::start() {
    const auto& device = context_.configuration.selectedSecondaryAudioInput;
    if (!device) return;
    recording_ = startAudioInput(
        secondaryAudioRecordingOptions(*device), "secondary audio",
        [this, alive = alive_](platform::AudioBuffer buffer) {
            if (!alive->load() || buffer.samples.empty()) return;
            if (flagSet(context_.stopping) || flagSet(context_.paused)) return;
            if (!context_.secondaryAudioQueue || !context_.appendSecondaryAudio) return;
            context_.secondaryAudioQueue->async([this, alive, buffer = std::move(buffer)]() mutable {
                if (!alive->load()) return;
                if (flagSet(context_.stopping) || flagSet(context_.paused)) return;
                context_.appendSecondaryAudio(std::move(buffer));
            });
        });
    debugLog("✅ Secondary audio capture started: " + device->localizedName);
}

void SecondaryAudioCaptureSession::waitForCaptureTime(std::int64_t timeNanos,
                                                      std::chrono::milliseconds timeout) {
    if (recording_) recording_->waitForCaptureTime(timeNanos, timeout);
}

void SecondaryAudioCaptureSession::stop() {
    if (recording_) recording_->stop();
    recording_.reset();
    alive_->store(false);
    if (context_.secondaryAudioQueue) context_.secondaryAudioQueue->sync([] {});
}

// MARK: - Preview

struct MicrophonePreview::Shared {
    std::atomic<bool> alive{true};
    AudioLevelMeter meter;  // on the queue only
};

MicrophonePreview::MicrophonePreview(SerialQueue& queue, Publish publish)
    : queue_(queue), publish_(std::move(publish)) {}

MicrophonePreview::~MicrophonePreview() { stop(); }

bool MicrophonePreview::start(const std::optional<CaptureDevice>& device) {
    const std::string key = device ? device->uniqueID : std::string("default");
    if (recording_ && key_ == key) return true;
    stop();
    auto shared = std::make_shared<Shared>();
    auto count = std::make_shared<std::atomic<std::int64_t>>(0);
    std::unique_ptr<platform::AudioRecording> recording;
    try {
        platform::AudioRecordingOptions options = microphoneRecordingOptions(device);
        options.streamName = "Microphone Level";
        recording =
            startAudioInput(options, "mic preview", [this, shared, count](platform::AudioBuffer buffer) {
                if (!shared->alive.load() || buffer.samples.empty()) return;
                queue_.async([this, shared, count, buffer = std::move(buffer)] {
                    if (!shared->alive.load()) return;
                    // The first buffers of a device often carry its switch-on click.
                    if (++*count <= 10) return;
                    const float level = calculateAudioLevel(buffer.samples.data(), buffer.samples.size());
                    if (auto published = shared->meter.update(level, platform::monotonicNanos()))
                        if (publish_ && shared->alive.load()) publish_(*published);
                });
            });
    } catch (const std::exception&) {
        if (publish_) publish_(0);
        return false;
    }
    recording_ = std::move(recording);
    shared_ = std::move(shared);
    sampleCount_ = std::move(count);
    key_ = key;
    debugLog("🎙️ Mic preview started: " +
             (device ? device->localizedName : std::string("default microphone")));
    return true;
}

void MicrophonePreview::stop() {
    if (recording_) recording_->stop();
    recording_.reset();
    if (shared_) shared_->alive.store(false);
    shared_.reset();
    key_.reset();
    queue_.sync([] {});  // no publication of the old preview after this
    if (publish_) publish_(0);
}

}  // namespace vistrel

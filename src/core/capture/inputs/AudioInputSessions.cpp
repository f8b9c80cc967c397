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

bool MicrophoneCaptureSession::waitForCaptureTime(std::int64_t timeNanos, std::chrono::milliseconds timeout) {
    return !recording_ || recording_->waitForCaptureTime(timeNanos, timeout);
}

void MicrophoneCaptureSession::handle(platform::AudioBuffer buffer) {
    // Recording thread → microphone queue → writer queue. Audio is dropped here while stopping or
    // paused; what passed goes on to the movie's sink, which judges it by its capture time (see
    // AudioTrackSink), also when a pause or the stop came while it was on its way.
    if (buffer.samples.empty() || !context_.microphoneQueue) return;
    if (flagSet(context_.stopping) || flagSet(context_.paused)) return;
    context_.microphoneQueue->async([this, alive = alive_, buffer = std::move(buffer)]() mutable {
        if (!alive->load()) return;
        if (!flagSet(context_.stopping) && !flagSet(context_.paused)) {
            const float level = calculateAudioLevel(buffer.samples.data(), buffer.samples.size());
            if (auto published = meter_.update(level, platform::monotonicNanos()))
                if (context_.publishMicrophoneLevel) context_.publishMicrophoneLevel(*published);
        }
        MicrophoneRoute::Sink sink = route_ ? route_->target() : MicrophoneRoute::Sink();
        if (!context_.writerQueue) return;
        context_.writerQueue->async(
            [this, alive, sink = std::move(sink), buffer = std::move(buffer)]() mutable {
                // A writer behind gets it after the session may have stopped: the movie still
                // takes it (its sink outlives the session), only the count went with the session.
                if (alive->load()) ++micSampleCount_;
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
            // Past this point the movie's sink judges it by its capture time.
            context_.secondaryAudioQueue->async([this, alive, buffer = std::move(buffer)]() mutable {
                if (!alive->load()) return;
                context_.appendSecondaryAudio(std::move(buffer));
            });
        });
    debugLog("✅ Secondary audio capture started: " + device->localizedName);
}

bool SecondaryAudioCaptureSession::waitForCaptureTime(std::int64_t timeNanos,
                                                      std::chrono::milliseconds timeout) {
    return !recording_ || recording_->waitForCaptureTime(timeNanos, timeout);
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
    std::shared_ptr<std::atomic<std::int64_t>> count = std::make_shared<std::atomic<std::int64_t>>(0);
    platform::AudioRecordingOptions options;
    std::string name;  // the device's, for the log
};

MicrophonePreview::MicrophonePreview(SerialQueue& queue, Publish publish)
    : queue_(queue), publish_(std::move(publish)) {}

MicrophonePreview::~MicrophonePreview() { stop(); }

bool MicrophonePreview::isRunning() const {
    std::lock_guard guard(mutex_);
    return recording_ != nullptr && !ended_;
}

std::unique_ptr<platform::AudioRecording> MicrophonePreview::makeRecording(const std::shared_ptr<Shared>& shared) {
    // It hears the stream the standby keeps ready of the microphone, or keeps one that the standby
    // then shares: one stream of the microphone at rest.
    return platform::makeAudioListening(
        shared->options,
        [this, shared](platform::AudioBuffer buffer) {
            if (!shared->alive.load() || buffer.samples.empty()) return;
            queue_.async([this, shared, buffer = std::move(buffer)] {
                if (!shared->alive.load()) return;
                // The first buffers of a device often carry its switch-on click.
                if (++*shared->count <= 10) return;
                const float level = calculateAudioLevel(buffer.samples.data(), buffer.samples.size());
                if (auto published = shared->meter.update(level, platform::monotonicNanos()))
                    if (publish_ && shared->alive.load()) publish_(*published);
            });
        },
        [this](const std::string& reason) {
            debugLog("❌ " + reason);
            {
                std::lock_guard guard(mutex_);
                ended_ = true;
            }
            wake_.notify_all();
        });
}

void MicrophonePreview::start(const std::optional<CaptureDevice>& device) {
    const std::string key = device ? device->uniqueID : std::string("default");
    if (key_ == key && listener_.joinable()) return;  // listening to it, or trying to
    stop();
    auto shared = std::make_shared<Shared>();
    shared->options = microphoneRecordingOptions(device);
    shared->name = device ? device->localizedName : std::string("default microphone");
    key_ = key;
    shared_ = shared;
    sampleCount_ = shared->count;
    {
        std::lock_guard guard(mutex_);
        ended_ = false;
        quit_ = false;
    }
    listener_ = std::thread([this, shared] { keepListening(shared); });
}

// The listener's thread: connects the listening, and while there is none (it could not be made,
// or its stream ended) tries again every kRetryInterval, so no wait falls on the caller.
// Recordings are started and stopped outside the lock (their own thread takes it at an end).
void MicrophonePreview::keepListening(std::shared_ptr<Shared> shared) {
    std::unique_lock lock(mutex_);
    for (bool first = true;; first = false) {
        if (!first) {
            wake_.wait(lock, [&] { return quit_ || !recording_ || ended_; });
            if (quit_ || wake_.wait_for(lock, kRetryInterval, [&] { return quit_; })) return;
        }
        if (quit_) return;
        std::unique_ptr<platform::AudioRecording> ended = std::move(recording_);
        ended_ = false;
        lock.unlock();
        ended.reset();
        std::unique_ptr<platform::AudioRecording> recording = makeRecording(shared);
        lock.lock();
        if (quit_) return;
        starting_ = recording.get();
        lock.unlock();
        try {
            recording->startInBackground();
        } catch (const std::exception& e) {
            if (first) debugLog("❌ Failed to setup mic preview: " + std::string(e.what()));
            recording.reset();
        }
        lock.lock();
        starting_ = nullptr;
        if (quit_) {
            lock.unlock();
            recording.reset();
            return;
        }
        if (recording) {
            recording_ = std::move(recording);
            debugLog("🎙️ Mic preview started: " + shared->name);
        }
    }
}

void MicrophonePreview::stop() {
    {
        std::lock_guard guard(mutex_);
        quit_ = true;
        // A connection under way ends at once: stopping never waits for the sound server.
        if (starting_) starting_->interrupt();
    }
    wake_.notify_all();
    if (listener_.joinable()) listener_.join();
    std::unique_ptr<platform::AudioRecording> recording;
    {
        std::lock_guard guard(mutex_);
        recording = std::move(recording_);
        ended_ = false;
    }
    if (recording) recording->stop();
    recording.reset();
    if (shared_) shared_->alive.store(false);
    shared_.reset();
    key_.reset();
    queue_.sync([] {});  // no publication of the old preview after this
    if (publish_) publish_(0);
}

}  // namespace vistrel

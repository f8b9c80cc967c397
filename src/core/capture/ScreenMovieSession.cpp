#include "core/capture/ScreenMovieSession.h"

#include <algorithm>

#include "core/capture/CaptureError.h"
#include "core/capture/CaptureLog.h"
#include "core/media/MediaError.h"
#include "core/platform/common/MonotonicClock.h"

namespace vistrel {

namespace {

// Frames waiting for the writer beyond this mean the encoder does not keep up: the input is
// "not ready", and a frame is dropped rather than delaying everything after it.
constexpr int kMaxQueuedVideoFrames = 8;
// The writer has caught up again once no more than this many wait.
constexpr int kCaughtUpFrames = kMaxQueuedVideoFrames / 2;

using capturelog::fixed2;
using capturelog::seconds;
constexpr auto debugLog = &capturelog::line;

}  // namespace

ScreenMovieSession::ScreenMovieSession(SerialQueue& streamQueue, SerialQueue& writerQueue,
                                       const std::atomic<bool>& stopping, const std::atomic<bool>& paused)
    : streamQueue_(streamQueue), writerQueue_(writerQueue), stopping_(stopping), paused_(paused) {}

ScreenMovieSession::~ScreenMovieSession() = default;

void ScreenMovieSession::setUp(const std::filesystem::path& output,
                               const ScreenMovieWriter::Settings& settings, Tracks tracks,
                               std::function<void(std::exception_ptr)> done) {
    writerQueue_.async([this, output, settings, tracks, done] {
        std::unique_ptr<ScreenMovieWriter> writer;
        try {
            writer = std::make_unique<ScreenMovieWriter>(output, settings);
        } catch (const media::MediaError& e) {
            done(std::make_exception_ptr(
                CaptureError(CaptureError::Code::writerSetupFailed, e.reason(), output.parent_path())));
            return;
        } catch (const std::exception& e) {
            done(std::make_exception_ptr(
                CaptureError(CaptureError::Code::writerSetupFailed, e.what(), output.parent_path())));
            return;
        }
        int systemAudioTrack = -1, secondaryAudioTrack = -1, microphoneTrack = -1;
        if (tracks.systemAudio) {
            systemAudioTrack = writer->addAudioTrack("System Audio");
            if (systemAudioTrack >= 0) debugLog("🔊 Added system audio track to screen.mov");
        }
        if (tracks.secondaryAudio) {
            secondaryAudioTrack = writer->addAudioTrack("Secondary Audio");
            if (secondaryAudioTrack >= 0) debugLog("🎵 Added secondary audio track to screen.mov");
        }
        if (tracks.microphone) {
            microphoneTrack = writer->addAudioTrack("Microphone");
            if (microphoneTrack >= 0) debugLog("🎙️ Added microphone track to screen.mov");
        }
        if (!writer->startWriting()) {
            const std::string error = writer->failureCause();
            writer->cancel();
            done(std::make_exception_ptr(
                CaptureError(CaptureError::Code::writerSetupFailed, error, output.parent_path())));
            return;
        }
        writer_ = std::move(writer);
        awaitingFirstFrame_ = true;
        failureReported_ = false;
        refusedSamples_ = 0;
        pauses_.clear();
        systemAudio_.attach(writer_.get(), systemAudioTrack, &pauses_);
        secondaryAudio_.attach(writer_.get(), secondaryAudioTrack, &pauses_);
        microphone_.attach(writer_.get(), microphoneTrack, &pauses_);
        done(nullptr);
    });
}

void ScreenMovieSession::prepare(int width, int height) {
    stopTime_ = INT64_MAX;
    firstFrameQueued_ = false;
    {
        std::lock_guard lock(waitingMutex_);
        waiting_.clear();
        behind_.reset();
        ahead_.reset();
    }
    queuedVideoFrames_ = 0;
    droppedNotReady_ = 0;
    failedConversions_ = 0;
    nextCheckpoint_ = 0;
    checkpointQueued_ = false;
    newestPicture_ = 0;
    streamQueue_.async([this, width, height] {
        try {
            converter_ = std::make_unique<ScreenFrameConverter>(width, height);
        } catch (const std::exception& e) {
            debugLog(std::string("❌ Frame converter setup failed: ") + e.what());
        }
    });
    writerQueue_.async([this] {
        frameCount_ = 0;
        lastLogTime_ = 0;
    });
}

// Writer queue: whether a sample can go to the screen writer. The samples a failed writer
// refuses are counted and logged once, when the writer is let go.
bool ScreenMovieSession::writerUsable() {
    if (!writer_) return false;
    if (writer_->status() == ScreenMovieWriter::Status::failed) {
        ++refusedSamples_;
        reportFailure();
        return false;
    }
    return true;
}

void ScreenMovieSession::reportFailure() {
    if (failureReported_ || !writer_ || writer_->status() != ScreenMovieWriter::Status::failed) return;
    failureReported_ = true;
    if (failed_) failed_(writer_->failureCause());
}

// While the writer is behind, a new picture replaces one of those waiting (see keepWaiting), so
// that the pictures it gets spread over the time it was behind, the newest among them, rather
// than the first few of it being kept and nothing after them. A picture is read then only once it
// lies as far from the newest waiting as those waiting lie apart, on average: reading and
// converting one every tick would take more from the encoder that is behind.
bool ScreenMovieSession::acceptsFrame() {
    if (stopping_.load() || paused_.load()) return false;
    if (queuedVideoFrames_.load() < kMaxQueuedVideoFrames) return true;
    const std::int64_t now = platform::monotonicNanos();
    std::lock_guard lock(waitingMutex_);
    if (waiting_.size() < static_cast<std::size_t>(kMaxQueuedVideoFrames)) return true;
    const std::int64_t newest = waiting_.back().time;
    const std::int64_t spacing = (newest - waiting_[1].time) / static_cast<std::int64_t>(waiting_.size() - 2);
    if (now - newest >= spacing) return true;
    fellBehind(now).unread++;
    return false;
}

ScreenMovieSession::BehindStretch& ScreenMovieSession::fellBehind(std::int64_t now) {
    if (!behind_) behind_ = BehindStretch{now};
    return *behind_;
}

// Stream queue: `frame` waits for the writer; true when the writer is to be asked for one more
// frame. When as many wait as it may take, the one whose leaving opens the shortest gap between
// the pictures that stay goes instead, the first aside (the writer takes it next, or it starts
// the movie): with the new one counted, those kept lie as evenly over the time as they can.
bool ScreenMovieSession::keepWaiting(std::int64_t time, YuvFramePtr frame) {
    std::lock_guard lock(waitingMutex_);
    waiting_.push_back({time, std::move(frame)});
    const std::size_t count = waiting_.size();
    const bool room = count <= static_cast<std::size_t>(kMaxQueuedVideoFrames);
    if (!room) {
        std::size_t drop = 1;
        std::int64_t shortest = INT64_MAX;
        for (std::size_t i = 1; i + 1 < count; ++i) {
            const std::int64_t gap = waiting_[i + 1].time - waiting_[i - 1].time;
            if (gap < shortest) {
                shortest = gap;
                drop = i;
            }
        }
        waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(drop));
        ++droppedNotReady_;
        fellBehind(platform::monotonicNanos()).dropped++;
    }
    queuedVideoFrames_ = static_cast<int>(waiting_.size());
    return room;
}

// Writer queue: the oldest picture waiting, if any. Ends a stretch behind once the writer caught up.
std::optional<ScreenMovieSession::WaitingFrame> ScreenMovieSession::nextWaiting() {
    std::lock_guard lock(waitingMutex_);
    if (waiting_.empty()) return std::nullopt;
    WaitingFrame next = std::move(waiting_.front());
    waiting_.pop_front();
    queuedVideoFrames_ = static_cast<int>(waiting_.size());
    if (behind_ && waiting_.size() <= static_cast<std::size_t>(kCaughtUpFrames)) logBehind();
    return next;
}

// One line per stretch in which the writer was behind: when, the pictures dropped and the ticks
// that left a change of the screen unread then. Under waitingMutex_.
void ScreenMovieSession::logBehind() {
    if (!behind_) return;
    const BehindStretch stretch = *behind_;
    behind_.reset();
    if (stretch.dropped == 0 && stretch.unread == 0) return;
    debugLog("⚠️ Screen writer behind from " + seconds(stretch.since) + "s to " +
             seconds(platform::monotonicNanos()) + "s: " + std::to_string(stretch.dropped) +
             (stretch.dropped == 1 ? " picture" : " pictures") + " dropped, the screen not read at " +
             std::to_string(stretch.unread) + (stretch.unread == 1 ? " tick" : " ticks"));
}

// Capture thread (every tick, also while paused) and system-audio thread: the writer takes what
// was recorded to the file every ScreenMovieWriter::kCheckpointNanos, so that a process that dies
// leaves it there.
void ScreenMovieSession::scheduleCheckpoint() {
    if (stopping_.load() || checkpointQueued_.load()) return;  // one at a time on a writer that is behind
    const std::int64_t now = platform::monotonicNanos();
    std::int64_t due = nextCheckpoint_.load();
    if (now < due || !nextCheckpoint_.compare_exchange_strong(due, now + ScreenMovieWriter::kCheckpointNanos))
        return;
    checkpointQueued_ = true;
    writerQueue_.async([this] {
        checkpointQueued_ = false;
        if (!writer_ || stopping_.load()) return;
        writer_->checkpoint(std::min(platform::monotonicNanos(), stopTime_.load()), newestPicture_.load());
        reportFailure();
    });
}

void ScreenMovieSession::noteAhead(const platform::ScreenFrame& frame) {
    constexpr std::int64_t kStretchEnd = 1'000'000'000;
    const std::int64_t time = frame.presentationTimeNanos;
    std::lock_guard lock(waitingMutex_);
    if (frame.composedAhead) {
        if (!ahead_) ahead_ = AheadStretch{time, time, 0};
        ahead_->until = time;
        ++ahead_->pictures;
    } else if (ahead_ && time - ahead_->until >= kStretchEnd) {
        logAhead();
    }
}

// One log line per stretch of pictures that show beneath our windows the windows a moment ahead
// of the screen beside.
void ScreenMovieSession::logAhead() {
    if (!ahead_) return;
    const AheadStretch stretch = *ahead_;
    ahead_.reset();
    debugLog("⚠️ Beneath our windows from " + seconds(stretch.since) + "s to " + seconds(stretch.until) +
             "s: " + std::to_string(stretch.pictures) + (stretch.pictures == 1 ? " picture" : " pictures") +
             " taken before the compositing manager had drawn the windows there; they show them as the X "
             "server has them, a moment ahead of the screen beside");
}

void ScreenMovieSession::handleFrame(platform::ScreenFrame frame) {
    scheduleCheckpoint();
    // Only complete frames are written; idle ones carry no picture.
    if (frame.status != platform::FrameStatus::complete) return;
    noteAhead(frame);
    if (stopping_.load() || paused_.load()) return;
    if (frame.presentationTimeNanos >= stopTime_.load() && firstFrameQueued_.load()) return;
    newestPicture_ = frame.presentationTimeNanos;
    streamQueue_.async([this, frame = std::move(frame)]() mutable {
        if (stopping_.load() || paused_.load() || !converter_) return;
        const std::int64_t time = frame.presentationTimeNanos;
        YuvFramePtr converted = converter_->convert(frame);
        frame.pixels.reset();  // the screen buffer goes back to the stream now
        if (!converted) {
            if (failedConversions_.fetch_add(1) == 0)
                debugLog("❌ A screen frame could not be converted at " + seconds(time) + "s");
            return;
        }
        firstFrameQueued_ = true;
        if (!keepWaiting(time, std::move(converted))) return;
        writerQueue_.async([this] {
            const auto next = nextWaiting();
            if (!next) return;
            const std::int64_t time = next->time;
            const YuvFrame& converted = *next->frame;
            // A picture taken before the stop is written even when the stop came while it waited
            // (a writer behind holds seconds of them); those after it are not, but for the first.
            const bool afterStop =
                stopping_.load() && time >= stopTime_.load() && writer_ && writer_->sessionStarted();
            if (paused_.load() || afterStop) return;
            if (!writerUsable()) return;
            if (!writer_->sessionStarted()) {
                writer_->startSession(time);
                awaitingFirstFrame_ = false;
                debugLog("📹 Recording session started at " + seconds(time) + "s");
                // Audio captured since this frame may have come first.
                for (AudioTrackSink* sink : {&systemAudio_, &secondaryAudio_, &microphone_})
                    sink->sessionStarted();
            }
            if (writer_->status() != ScreenMovieWriter::Status::writing) return;
            const bool appended = writer_->appendVideo(converted);
            ++frameCount_;
            const double timeSeconds = static_cast<double>(time) / 1e9;
            if (timeSeconds - lastLogTime_ >= 1) {
                debugLog("📹 Frames: " + std::to_string(frameCount_) + ", time: " + fixed2(timeSeconds) + "s");
                lastLogTime_ = timeSeconds;
            }
            if (!appended) {
                debugLog("❌ Failed to append video frame at " + seconds(time) + "s");
                reportFailure();
            }
        });
    });
}

// Audio captured before a pause or the stop that reaches a writer behind only after it is still
// the recording's: past the source's own thread no flag drops it, the sink judges it by its
// capture time, and the writer takes nothing after the stop has finished its tracks.
void ScreenMovieSession::handleSystemAudio(platform::AudioBuffer buffer) {
    scheduleCheckpoint();
    if (stopping_.load() || paused_.load()) return;
    streamQueue_.async([this, buffer = std::move(buffer)]() mutable {
        writerQueue_.async([this, buffer = std::move(buffer)] {
            if (!writerUsable()) return;
            systemAudio_.append(buffer);
            reportFailure();
        });
    });
}

void ScreenMovieSession::handleSecondaryAudio(platform::AudioBuffer buffer) {
    writerQueue_.async([this, buffer = std::move(buffer)] {
        secondaryAudio_.append(buffer);
        reportFailure();
    });
}

void ScreenMovieSession::appendMicrophoneAudio(const platform::AudioBuffer& buffer) {
    microphone_.append(buffer);
    reportFailure();
}

void ScreenMovieSession::pauseBegan(std::int64_t time) {
    writerQueue_.async([this, time] { pauses_.begin(time); });
}

void ScreenMovieSession::pauseEnded(std::int64_t time) {
    writerQueue_.async([this, time] { pauses_.end(time); });
}

std::optional<std::int64_t> ScreenMovieSession::timeZero() const {
    if (!writer_ || !writer_->sessionStarted()) return std::nullopt;
    return writer_->sessionStartNanos();
}

bool ScreenMovieSession::firstFrameWritten() const { return !awaitingFirstFrame_.load(); }

ScreenMovieSession::Counters ScreenMovieSession::counters() {
    Counters counters;
    writerQueue_.sync([&] {
        counters.framesWritten = frameCount_;
        counters.systemAudioBuffers = systemAudio_.buffersWritten();
    });
    counters.framesDroppedNotReady = droppedNotReady_.load();
    counters.framesFailedConversion = failedConversions_.load();
    return counters;
}

void ScreenMovieSession::setStopTime(std::int64_t time) {
    stopTime_ = time;
    writerQueue_.async([this, time] {
        for (AudioTrackSink* sink : {&systemAudio_, &secondaryAudio_, &microphone_}) sink->setEndTime(time);
    });
}

void ScreenMovieSession::markFinished() {
    writerQueue_.async([this] {
        {
            std::lock_guard lock(waitingMutex_);
            logBehind();
            logAhead();
        }
        if (!writer_) return;
        // The screen may not have changed for a while: its last picture lasts until the stop.
        const std::int64_t stop = stopTime_.load();
        if (stop != INT64_MAX) {
            writer_->holdLastPictureUntil(stop);
            writer_->fillAudioUntil(stop);
        }
        reportFailure();
        writer_->markVideoFinished();
        for (const AudioTrackSink* sink : {&systemAudio_, &secondaryAudio_, &microphone_})
            writer_->markAudioFinished(sink->track());
    });
}

void ScreenMovieSession::releaseConverter() {
    streamQueue_.async([this] { converter_.reset(); });
}

void ScreenMovieSession::releaseWriter() {
    if (writer_ && refusedSamples_ > 0) {
        const std::string& error = writer_->errorDescription();
        debugLog("❌ Writer failed: " + (error.empty() ? std::string("unknown") : error) + " (" +
                 std::to_string(refusedSamples_) + (refusedSamples_ == 1 ? " sample" : " samples") +
                 " dropped)");
    }
    refusedSamples_ = 0;
    for (AudioTrackSink* sink : {&systemAudio_, &secondaryAudio_, &microphone_}) sink->detach();
    writer_.reset();
    awaitingFirstFrame_ = false;
}

void ScreenMovieSession::finish(std::function<void(std::optional<std::string>)> done) {
    writerQueue_.async([this, done] {
        debugLog("📁 Finalizing video writer... Total frames: " + std::to_string(frameCount_) +
                 ", audio samples: " + std::to_string(systemAudio_.buffersWritten()));
        if (!writer_) {
            debugLog("⚠️ No video writer to finalize");
            done(std::nullopt);
            return;
        }
        ScreenMovieWriter& writer = *writer_;
        const auto statusBefore = writer.status();
        debugLog("📁 Writer status before finish: " + std::to_string(static_cast<int>(statusBefore)));
        std::optional<std::string> error;
        // The trailer is written in every state, so a failed writer still leaves a readable movie.
        const bool completed = writer.finish();
        if (statusBefore == ScreenMovieWriter::Status::writing) {
            if (completed) {
                debugLog("✅ Video writer finished successfully (video + embedded audio)");
            } else {
                debugLog("❌ Video writer finish failed, status: " +
                         std::to_string(static_cast<int>(writer.status())) + ", error: " +
                         (writer.errorDescription().empty() ? "unknown" : writer.errorDescription()));
                error = writer.failureCause().empty() ? writer.errorDescription() : writer.failureCause();
            }
        } else {
            debugLog("⚠️ Writer not in writing state, status: " +
                     std::to_string(static_cast<int>(statusBefore)) +
                     ", error: " + (writer.errorDescription().empty() ? "none" : writer.errorDescription()));
            if (!writer.errorDescription().empty()) error = writer.failureCause();
        }
        releaseWriter();
        done(error);
    });
}

void ScreenMovieSession::finishNow() {
    writerQueue_.sync([this] {
        if (writer_) writer_->finish();
        releaseWriter();
    });
}

void ScreenMovieSession::cancelNow() {
    writerQueue_.sync([this] {
        if (writer_) writer_->cancel();
        releaseWriter();
    });
}

}  // namespace vistrel

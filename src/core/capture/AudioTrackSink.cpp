#include "core/capture/AudioTrackSink.h"

#include <algorithm>

#include "core/capture/CaptureLog.h"
#include "core/capture/ScreenMovieWriter.h"
#include "core/platform/common/MonotonicClock.h"

namespace vistrel {

namespace {
// Audio that arrives before the movie's first frame is kept for this long (in frames at 48 kHz).
constexpr std::int64_t kEarlyFrames = 3 * 48000;
// Sound that reaches the writer this long after its capture is late (a writer behind).
constexpr std::int64_t kLateNanos = 500'000'000;
}  // namespace

void PauseLog::begin(std::int64_t time) { pauses_.emplace_back(time, INT64_MAX); }

void PauseLog::end(std::int64_t time) {
    if (!pauses_.empty() && pauses_.back().second == INT64_MAX) pauses_.back().second = time;
}

bool PauseLog::contains(std::int64_t time) const {
    return std::any_of(pauses_.begin(), pauses_.end(),
                       [time](const auto& pause) { return time >= pause.first && time < pause.second; });
}

void AudioTrackSink::attach(ScreenMovieWriter* writer, int track, const PauseLog* pauses) {
    writer_ = writer;
    track_ = writer ? track : -1;
    pauses_ = pauses;
    started_ = false;
    written_ = 0;
    endTime_ = INT64_MAX;
    early_.clear();
    earlyFrames_ = 0;
    late_.reset();
    cutOff_ = 0;
    cutStretch_.reset();
}

void AudioTrackSink::detach() {
    logLate();
    logCutOff();
    writer_ = nullptr;
    track_ = -1;
    pauses_ = nullptr;
    early_.clear();
    earlyFrames_ = 0;
}

void AudioTrackSink::sessionStarted() {
    std::deque<platform::AudioBuffer> early = std::move(early_);
    early_.clear();
    earlyFrames_ = 0;
    replayingEarly_ = true;
    for (const auto& buffer : early) append(buffer);
    replayingEarly_ = false;
}

bool AudioTrackSink::append(const platform::AudioBuffer& buffer) {
    if (!writer_ || track_ < 0 || buffer.sampleRate <= 0) return false;
    if (buffer.presentationTimeNanos >= endTime_) return false;
    const std::int64_t frames = buffer.frameCount();
    const std::int64_t end = buffer.presentationTimeNanos + frames * 1'000'000'000 / buffer.sampleRate;
    if (end > endTime_) {  // captured across the stop: only what came before it
        platform::AudioBuffer head = buffer;
        const std::int64_t kept =
            (endTime_ - buffer.presentationTimeNanos) * buffer.sampleRate / 1'000'000'000;
        head.samples.resize(static_cast<std::size_t>(kept * buffer.channels));
        if (head.samples.empty()) return false;
        return append(head);
    }
    if (!writer_->sessionStarted()) {
        early_.push_back(buffer);
        earlyFrames_ += frames;
        while (earlyFrames_ > kEarlyFrames && early_.size() > 1) {
            earlyFrames_ -= early_.front().frameCount();
            early_.pop_front();
        }
        return false;
    }
    if (pauses_ && pauses_->contains(buffer.presentationTimeNanos)) return false;
    if (writer_->status() != ScreenMovieWriter::Status::writing) return false;
    // The log gives when the track's sound in the movie starts: a buffer captured before the
    // movie's first frame (a stream kept ready hands over what it kept, up to a second, and the
    // sound of a source that fell silent long before) is cut there by the writer.
    const std::int64_t zero = writer_->sessionStartNanos();
    if (!started_ && end > zero) {
        started_ = true;
        capturelog::line(name_ + " started at " +
                         capturelog::seconds(std::max(buffer.presentationTimeNanos, zero)) + "s");
    }
    ++written_;
    const bool written = writer_->appendAudio(track_, buffer);
    if (!replayingEarly_) noteLateness(end);
    noteCutOff(buffer);
    return written;
}

void AudioTrackSink::noteLateness(std::int64_t end) {
    const std::int64_t now = platform::monotonicNanos();
    const std::int64_t late = now - end;
    if (late <= kLateNanos) {
        logLate();
        return;
    }
    if (!late_) late_ = LateStretch{now, now, late};
    late_->until = now;
    late_->most = std::max(late_->most, late);
}

void AudioTrackSink::logLate() {
    if (!late_) return;
    capturelog::line("⚠️ " + name_ + " reached the writer late from " +
                     capturelog::seconds(late_->since) + "s to " + capturelog::seconds(late_->until) +
                     "s: up to " + capturelog::seconds(late_->most) +
                     " s after it was captured, and is in the movie at its time");
    late_.reset();
}

void AudioTrackSink::noteCutOff(const platform::AudioBuffer& buffer) {
    const std::int64_t cut = writer_->audioSamplesCutOff(track_);
    if (cut == cutOff_) {
        logCutOff();
        return;
    }
    if (!cutStretch_) cutStretch_.emplace(buffer.presentationTimeNanos, 0);
    cutStretch_->second += cut - cutOff_;
    cutOff_ = cut;
}

void AudioTrackSink::logCutOff() {
    if (!cutStretch_) return;
    capturelog::line("⚠️ " + name_ + ": " +
                     capturelog::seconds(cutStretch_->second * 1'000'000'000 / 48000) +
                     " s of the sound captured from " + capturelog::seconds(cutStretch_->first) +
                     "s on left out, lying under the sound written before it");
    cutStretch_.reset();
}

}  // namespace vistrel

#include "core/capture/AudioTrackSink.h"

#include <algorithm>

#include "core/capture/CaptureLog.h"
#include "core/capture/ScreenMovieWriter.h"

namespace vistrel {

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
}

void AudioTrackSink::detach() {
    writer_ = nullptr;
    track_ = -1;
    pauses_ = nullptr;
}

bool AudioTrackSink::append(const platform::AudioBuffer& buffer) {
    if (!writer_ || track_ < 0 || !writer_->sessionStarted()) return false;
    if (pauses_ && pauses_->contains(buffer.presentationTimeNanos)) return false;
    if (writer_->status() != ScreenMovieWriter::Status::writing) return false;
    if (!started_) {
        started_ = true;
        capturelog::line(name_ + " started at " + capturelog::seconds(buffer.presentationTimeNanos) + "s");
    }
    ++written_;
    return writer_->appendAudio(track_, buffer);
}

}  // namespace vistrel

#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/editor/TranscriptCue.h"

namespace vistrel {

// Recognises the speech of a recording on this machine and groups the words into caption cues.
class SpeechTranscriber {
public:
    class TranscriptionError : public std::runtime_error {
    public:
        enum class Kind { notAuthorized, recognizerUnavailable, emptyResult };
        explicit TranscriptionError(Kind kind);
        Kind kind() const { return kind_; }
        friend bool operator==(const TranscriptionError& a, const TranscriptionError& b) {
            return a.kind_ == b.kind_;
        }

    private:
        Kind kind_;
    };

    // True exactly when recognition is permitted.
    static bool requestAuthorization();

    // The cues of the speech in every audio track of `sourceMedia`, in time order, never empty.
    // `locale`: the recognition language ("en-US"). Throws TranscriptionError, the recogniser's
    // own error (platform::SpeechRecognitionError), or media::MediaError when the audio cannot
    // be read.
    static std::vector<TranscriptCue> transcribe(const std::filesystem::path& sourceMedia,
                                                 const std::string& locale);
};

}  // namespace vistrel

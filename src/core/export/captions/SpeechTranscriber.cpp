#include "core/export/captions/SpeechTranscriber.h"

#include <algorithm>

#include "core/media/AudioReader.h"
#include "core/platform/speech/SpeechRecognizer.h"

namespace vistrel {

namespace {
const char* describe(SpeechTranscriber::TranscriptionError::Kind kind) {
    using Kind = SpeechTranscriber::TranscriptionError::Kind;
    switch (kind) {
        case Kind::notAuthorized:
            return "Speech recognition permission was not granted.";
        case Kind::recognizerUnavailable:
            return "Speech recognition isn't available for this language right now.";
        case Kind::emptyResult:
            return "No speech was recognized in the recording.";
    }
    return "";
}
}  // namespace

SpeechTranscriber::TranscriptionError::TranscriptionError(Kind kind)
    : std::runtime_error(describe(kind)), kind_(kind) {}

bool SpeechTranscriber::requestAuthorization() {
    return platform::SpeechRecognizer::requestAuthorization() ==
           platform::SpeechAuthorizationStatus::authorized;
}

std::vector<TranscriptCue> SpeechTranscriber::transcribe(const std::filesystem::path& sourceMedia,
                                                         const std::string& locale) {
    using Kind = TranscriptionError::Kind;
    if (platform::SpeechRecognizer::authorizationStatus() != platform::SpeechAuthorizationStatus::authorized)
        throw TranscriptionError(Kind::notAuthorized);
    auto recognizer = platform::SpeechRecognizer::create(locale);
    if (!recognizer || !recognizer->isAvailable()) throw TranscriptionError(Kind::recognizerUnavailable);

    std::vector<float> audio =
        media::decodeMixedAudio(sourceMedia, platform::SpeechRecognizer::kSampleRate, 1);
    std::vector<TranscriptSegment> segments;
    if (!audio.empty()) {
        for (auto& s : audio) s = std::clamp(s, -1.0f, 1.0f);
        for (const auto& word : recognizer->recognize(audio))
            segments.push_back({word.substring, word.timestamp, word.duration});
    }
    std::vector<TranscriptCue> cues = groupIntoCues(segments);
    if (cues.empty()) throw TranscriptionError(Kind::emptyResult);
    return cues;
}

}  // namespace vistrel

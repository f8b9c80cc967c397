#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vistrel::platform {

enum class SpeechAuthorizationStatus { notDetermined, denied, restricted, authorized };

// One recognised word with its place in the audio.
struct RecognizedSegment {
    std::string substring;
    double timestamp = 0;  // seconds from the start of the audio
    double duration = 0;   // seconds
};

class SpeechRecognitionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Speech recognition that runs on this machine. The Linux implementation is pocketsphinx with its
// US English acoustic model, language model and dictionary, looked up when a recogniser is made:
// in $VISTREL_SPEECH_MODEL_DIR when that is set (and only there), else in the usual install
// folders (/usr/share/pocketsphinx/model/en-us, /usr/local/share/pocketsphinx/model/en-us).
class SpeechRecognizer {
public:
    static constexpr int kSampleRate = 16000;  // what recognize() expects: 16 kHz mono

    virtual ~SpeechRecognizer() = default;

    // Nothing on Linux asks the user: recognition is always permitted.
    static SpeechAuthorizationStatus authorizationStatus();
    static SpeechAuthorizationStatus requestAuthorization();

    // A recogniser for a locale identifier ("en-US", "en_US", "en"); nothing for languages
    // without a model here.
    static std::unique_ptr<SpeechRecognizer> create(const std::string& localeIdentifier);

    // False when the model files cannot be found.
    virtual bool isAvailable() const = 0;
    virtual bool supportsOnDeviceRecognition() const = 0;

    // Recognises 16 kHz mono samples (−1…1) in one pass; the words in order.
    virtual std::vector<RecognizedSegment> recognize(const std::vector<float>& samples) = 0;
};

}  // namespace vistrel::platform

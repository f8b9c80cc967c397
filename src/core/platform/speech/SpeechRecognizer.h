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

// Where the speech model of one language is looked for, and so where to install it.
struct SpeechModelLocation {
    std::filesystem::path folder;   // e.g. /usr/share/pocketsphinx/model/en-gb
    bool setByEnvironment = false;  // inside the folder $VISTREL_SPEECH_MODEL_DIR names

    friend bool operator==(const SpeechModelLocation&, const SpeechModelLocation&) = default;
};

// Speech recognition that runs on this machine. The Linux implementation is pocketsphinx. The
// model of a language (its folder name is the locale in lower case, "en-gb"; "en" is "en-us") is
// a folder holding the acoustic model "<name>/", the language model "<name>.lm.bin" and the
// dictionary "<name>.dict" or "cmudict-<name>.dict", as the US English package installs it. It is
// looked up when a recogniser is made: with $VISTREL_SPEECH_MODEL_DIR set, only there (in the
// folder "<name>" inside it, or in the folder itself when it holds that language's files); else
// in /usr/share/pocketsphinx/model/<name> and /usr/local/share/pocketsphinx/model/<name>.
class SpeechRecognizer {
public:
    static constexpr int kSampleRate = 16000;  // what recognize() expects: 16 kHz mono

    virtual ~SpeechRecognizer() = default;

    // Nothing on Linux asks the user: recognition is always permitted.
    static SpeechAuthorizationStatus authorizationStatus();
    static SpeechAuthorizationStatus requestAuthorization();

    // A recogniser for a locale identifier ("en-US", "en_US", "en"); nothing for a text that
    // names no language.
    static std::unique_ptr<SpeechRecognizer> create(const std::string& localeIdentifier);
    // The folder the model of the locale's language belongs in: the first place looked at.
    static SpeechModelLocation modelLocation(const std::string& localeIdentifier);

    // False when the model files cannot be found.
    virtual bool isAvailable() const = 0;
    virtual bool supportsOnDeviceRecognition() const = 0;

    // Recognises 16 kHz mono samples (−1…1) in one pass; the words in order.
    virtual std::vector<RecognizedSegment> recognize(const std::vector<float>& samples) = 0;
};

}  // namespace vistrel::platform

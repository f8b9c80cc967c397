#include "core/platform/speech/SpeechRecognizer.h"

#include <pocketsphinx.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace vistrel::platform {

namespace {

struct ModelFiles {
    std::filesystem::path acoustic;    // folder of the acoustic model
    std::filesystem::path language;    // n-gram language model
    std::filesystem::path dictionary;  // pronunciations
};

constexpr char kModelDirVariable[] = "VISTREL_SPEECH_MODEL_DIR";

// The name of a language's model folder and files: the locale in lower case with hyphens; a
// bare "en" is the US English model. Empty for a text that is no locale.
std::string modelName(const std::string& locale) {
    std::string name;
    for (char c : locale) {
        if (c == '_') c = '-';
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return {};
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (name.empty() || name.front() == '-') return {};
    return name == "en" ? "en-us" : name;
}

// The folders that may hold the model called `name`, in the order they are tried.
std::vector<std::filesystem::path> modelFolders(const std::string& name) {
    if (const char* dir = std::getenv(kModelDirVariable); dir && *dir)
        return {std::filesystem::path(dir) / name, dir};
    return {"/usr/share/pocketsphinx/model/" + name, "/usr/local/share/pocketsphinx/model/" + name};
}

std::optional<ModelFiles> findModel(const std::string& name) {
    std::error_code ec;
    for (const auto& folder : modelFolders(name)) {
        ModelFiles files{folder / name, folder / (name + ".lm.bin"), folder / (name + ".dict")};
        if (!std::filesystem::exists(files.dictionary, ec))
            files.dictionary = folder / ("cmudict-" + name + ".dict");
        if (std::filesystem::is_directory(files.acoustic, ec) &&
            std::filesystem::exists(files.language, ec) && std::filesystem::exists(files.dictionary, ec))
            return files;
    }
    return std::nullopt;
}

// A word as pocketsphinx reports it: "<sil>", "<s>", "[NOISE]" are not words; "read(2)" is the
// second pronunciation of "read".
std::optional<std::string> wordOf(const char* raw) {
    std::string word = raw ? raw : "";
    if (word.empty() || word[0] == '<' || word[0] == '[' || word == "++NOISE++") return std::nullopt;
    if (auto open = word.find('('); open != std::string::npos && word.back() == ')') word.erase(open);
    if (word.empty()) return std::nullopt;
    return word;
}

// Splits long audio into utterances at pauses, so that the decoder's memory stays bounded (word
// times stay true: the decoder's own silence removal, which would shorten them, is off): a cut
// falls in the middle of a quiet stretch of at least 0.3 s once an utterance is 5 s long, and at
// the quietest 10 ms of its last 5 s when it reaches 30 s without such a pause.
std::vector<std::pair<size_t, size_t>> utterances(const std::vector<float>& samples) {
    constexpr size_t kFrame = SpeechRecognizer::kSampleRate / 100;
    const size_t frames = samples.size() / kFrame + (samples.size() % kFrame ? 1 : 0);
    std::vector<float> level(frames);
    for (size_t f = 0; f < frames; ++f) {
        double sum = 0;
        size_t end = std::min(samples.size(), (f + 1) * kFrame);
        for (size_t i = f * kFrame; i < end; ++i) sum += static_cast<double>(samples[i]) * samples[i];
        level[f] = static_cast<float>(std::sqrt(sum / std::max<size_t>(1, end - f * kFrame)));
    }
    std::vector<float> sorted(level);
    std::sort(sorted.begin(), sorted.end());
    const float loud = sorted.empty() ? 0 : sorted[sorted.size() * 95 / 100];
    const float quiet = std::max(0.002f, loud * 0.1f);
    std::vector<std::pair<size_t, size_t>> cuts;
    size_t start = 0, quietRun = 0;
    for (size_t f = 0; f < frames; ++f) {
        quietRun = level[f] < quiet ? quietRun + 1 : 0;
        size_t length = f + 1 - start;
        size_t cut = 0;
        if (length >= 500 && quietRun >= 30) {
            cut = f + 1 - quietRun / 2;
        } else if (length >= 3000) {
            cut = static_cast<size_t>(std::min_element(level.begin() + static_cast<std::ptrdiff_t>(f - 499),
                                                       level.begin() + static_cast<std::ptrdiff_t>(f + 1)) -
                                      level.begin());
            cut = std::max(cut, start + 1);
        }
        if (cut) {
            cuts.emplace_back(start * kFrame, std::min(cut * kFrame, samples.size()));
            start = cut;
            quietRun = 0;
        }
    }
    if (start < frames) cuts.emplace_back(start * kFrame, samples.size());
    // Stretches with nothing audible are not recognised at all (the decoder finds words in silence).
    std::erase_if(cuts, [&](const auto& cut) {
        auto from = level.begin() + static_cast<std::ptrdiff_t>(cut.first / kFrame);
        auto to = level.begin() + static_cast<std::ptrdiff_t>((cut.second + kFrame - 1) / kFrame);
        return from == to || *std::max_element(from, to) < quiet;
    });
    return cuts;
}

class PocketsphinxRecognizer final : public SpeechRecognizer {
public:
    explicit PocketsphinxRecognizer(std::optional<ModelFiles> model) : model_(std::move(model)) {}

    bool isAvailable() const override { return model_.has_value(); }
    bool supportsOnDeviceRecognition() const override { return true; }

    std::vector<RecognizedSegment> recognize(const std::vector<float>& samples) override {
        if (!model_) throw SpeechRecognitionError("The speech model is not installed.");
        const std::string hmm = model_->acoustic.string(), lm = model_->language.string(),
                          dict = model_->dictionary.string();
        cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(),
                                       "-dict", dict.c_str(), "-samprate", "16000", "-remove_silence", "no",
                                       "-logfn", "/dev/null", nullptr);
        if (!config) throw SpeechRecognitionError("The speech recogniser could not be configured.");
        ps_decoder_t* decoder = ps_init(config);
        cmd_ln_free_r(config);
        if (!decoder) throw SpeechRecognitionError("The speech recogniser could not load its model.");
        std::unique_ptr<ps_decoder_t, int (*)(ps_decoder_t*)> owner(decoder, ps_free);

        std::vector<int16_t> pcm(samples.size());
        std::transform(samples.begin(), samples.end(), pcm.begin(), [](float s) {
            return static_cast<int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
        });
        const double frameRate = 100.0;  // pocketsphinx's feature frames per second
        std::vector<RecognizedSegment> segments;
        for (auto [from, to] : utterances(samples)) {
            if (ps_start_utt(decoder) < 0)
                throw SpeechRecognitionError("The speech recogniser could not start.");
            if (ps_process_raw(decoder, pcm.data() + from, to - from, FALSE, TRUE) < 0)
                throw SpeechRecognitionError("The speech recogniser could not process the audio.");
            if (ps_end_utt(decoder) < 0)
                throw SpeechRecognitionError("The speech recogniser could not finish.");
            const double offset = static_cast<double>(from) / kSampleRate;
            for (ps_seg_t* seg = ps_seg_iter(decoder); seg; seg = ps_seg_next(seg)) {
                auto word = wordOf(ps_seg_word(seg));
                if (!word) continue;
                int start = 0, end = 0;
                ps_seg_frames(seg, &start, &end);
                segments.push_back(
                    {*word, offset + start / frameRate, std::max(0, end - start + 1) / frameRate});
            }
        }
        return segments;
    }

private:
    std::optional<ModelFiles> model_;
};

}  // namespace

SpeechAuthorizationStatus SpeechRecognizer::authorizationStatus() {
    return SpeechAuthorizationStatus::authorized;
}
SpeechAuthorizationStatus SpeechRecognizer::requestAuthorization() {
    return SpeechAuthorizationStatus::authorized;
}

std::unique_ptr<SpeechRecognizer> SpeechRecognizer::create(const std::string& localeIdentifier) {
    const std::string name = modelName(localeIdentifier);
    if (name.empty()) return nullptr;
    return std::make_unique<PocketsphinxRecognizer>(findModel(name));
}

SpeechModelLocation SpeechRecognizer::modelLocation(const std::string& localeIdentifier) {
    const std::string name = modelName(localeIdentifier);
    const char* dir = std::getenv(kModelDirVariable);
    return {modelFolders(name.empty() ? localeIdentifier : name).front(), dir && *dir};
}

}  // namespace vistrel::platform

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>

#include "TempDir.h"
#include "core/export/captions/SpeechTranscriber.h"
#include "core/editor/TranscriptCue.h"
#include "core/platform/speech/SpeechRecognizer.h"
#include "media/TestMedia.h"

using namespace vistrel;
namespace fx = vistrel::test::media;

namespace {

std::vector<TranscriptSegment> words(std::initializer_list<std::pair<double, double>> times) {
    std::vector<TranscriptSegment> segments;
    int i = 0;
    for (auto [t, d] : times) segments.push_back({"w" + std::to_string(i++), t, d});
    return segments;
}

std::string kindText(SpeechTranscriber::TranscriptionError::Kind kind) {
    return SpeechTranscriber::TranscriptionError(kind).what();
}

// Scoped environment variable.
struct EnvVar {
    std::string name;
    EnvVar(std::string n, const std::string& value) : name(std::move(n)) {
        setenv(name.c_str(), value.c_str(), 1);
    }
    ~EnvVar() { unsetenv(name.c_str()); }
};

}  // namespace

TEST(TranscriptCues, GroupingClosesAtEightWordsOrFourSeconds) {
    std::vector<TranscriptSegment> twenty;
    for (int i = 0; i < 20; ++i) twenty.push_back({"w", i * 0.25, 0.25});
    struct Case {
        const char* name;
        std::vector<TranscriptSegment> segments;
        std::vector<std::tuple<double, double, int>> cues;  // start, duration, words
    } cases[] = {
        {"twenty quarter-second words", twenty, {{0, 2, 8}, {2, 2, 8}, {4, 1, 4}}},
        {"a word ending 4 s after the start closes the cue it belongs to",
         words({{0, 0.5}, {3.6, 0.5}}),
         {{0, 4.1, 2}}},
        {"a zero-length word lasts 0.1 s", words({{1.5, 0}}), {{1.5, 0.1, 1}}},
        {"the span reaching exactly 4 s closes", words({{0, 1}, {3, 1}, {5, 0.5}}), {{0, 4, 2}, {5, 0.5, 1}}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases) {
        auto cues = groupIntoCues(c.segments);
        ASSERT_EQ(cues.size(), c.cues.size()) << c.name;
        for (size_t i = 0; i < cues.size(); ++i) {
            auto [start, duration, count] = c.cues[i];
            EXPECT_NEAR(cues[i].startTime, start, 1e-9) << c.name;
            EXPECT_NEAR(cues[i].duration, duration, 1e-9) << c.name;
            std::istringstream text(cues[i].text);
            int n = 0;
            for (std::string w; text >> w;) ++n;
            EXPECT_EQ(n, count) << c.name;
        }
    }
    EXPECT_EQ(groupIntoCues({{"Hello", 0, 0.3}, {"world", 0.4, 0.3}}).at(0).text, "Hello world");
}

TEST(SpeechTranscriber, RecognisesSpokenEnglishIntoTimedCues) {
    test::TempDir dir;
    const std::string sentence =
        "Hello everyone. Today I will show you how to record your screen and export the movie to your "
        "editor.";
    std::string command =
        "espeak-ng -v en-us -s 150 -w '" + (dir / "speech.wav").string() + "' '" + sentence + "'";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "espeak-ng is not installed";
    auto audio = fx::readAudio(dir / "speech.wav", 0, 16000, 1);
    const double length = audio.size() / 16000.0;

    EXPECT_TRUE(SpeechTranscriber::requestAuthorization());
    auto cues = SpeechTranscriber::transcribe(dir / "speech.wav", "en-US");
    ASSERT_FALSE(cues.empty());
    double previousEnd = 0;
    std::set<std::string> heard;
    for (const auto& cue : cues) {
        EXPECT_GE(cue.startTime, previousEnd - 1e-9);
        EXPECT_GE(cue.duration, 0.1);
        EXPECT_LE(cue.startTime + cue.duration, length + 0.05);
        EXPECT_FALSE(cue.text.empty());
        previousEnd = cue.startTime + cue.duration;
        std::istringstream text(cue.text);
        for (std::string w; text >> w;) heard.insert(w);
    }
    EXPECT_LT(cues.front().startTime, 1.0);
    EXPECT_GT(previousEnd, length * 0.6);
    EXPECT_GE(cues.size(), 2u);  // about twenty words: more than one cue
    int known = 0;
    for (const char* w :
         {"hello", "today", "show", "you", "how", "to", "record", "your", "screen", "and", "the", "movie"})
        known += heard.count(w);
    EXPECT_GE(known, 3) << "words are approximate, but not all wrong";

    // Twice, with a pause between: recognised in two utterances, the second one's times counted
    // from the start of the audio.
    std::vector<int16_t> twice;
    for (int round = 0; round < 2; ++round) {
        for (float s : audio) twice.push_back(static_cast<int16_t>(std::lround(s * 32767)));
        twice.insert(twice.end(), 16000, 0);
    }
    fx::writeWav(dir / "twice.wav", twice, 16000, 1);
    auto again = SpeechTranscriber::transcribe(dir / "twice.wav", "en-US");
    ASSERT_GE(again.size(), 2u);
    EXPECT_LT(again.front().startTime, 1.0);
    EXPECT_GT(again.back().startTime + again.back().duration, length + 1 + length * 0.6);
    for (size_t i = 1; i < again.size(); ++i) EXPECT_GE(again[i].startTime, again[i - 1].startTime);
    bool secondHalf = false;
    for (const auto& cue : again) secondHalf |= cue.startTime >= length + 0.9 && cue.startTime < length + 2.5;
    EXPECT_TRUE(secondHalf) << "the second sentence starts about 1 s after the first ends";
}

TEST(SpeechTranscriber, SilenceOtherLanguagesAndAMissingModelAreTheirErrors) {
    test::TempDir dir;
    fx::writeWav(dir / "silence.wav", std::vector<int16_t>(16000 * 2, 0), 16000, 1);
    using Kind = SpeechTranscriber::TranscriptionError::Kind;
    auto expectError = [&](const std::filesystem::path& file, const std::string& locale, Kind kind) {
        try {
            SpeechTranscriber::transcribe(file, locale);
            ADD_FAILURE() << "no error for " << locale;
        } catch (const SpeechTranscriber::TranscriptionError& e) {
            EXPECT_EQ(e.kind(), kind);
            EXPECT_EQ(e.what(), kindText(kind));
        }
    };
    expectError(dir / "silence.wav", "en-US", Kind::emptyResult);
    EXPECT_EQ(kindText(Kind::emptyResult), "No speech was recognized in the recording.");
    expectError(dir / "silence.wav", "de-DE", Kind::recognizerUnavailable);
    EXPECT_EQ(kindText(Kind::recognizerUnavailable),
              "Speech recognition isn't available for this language right now.");
    EXPECT_EQ(kindText(Kind::notAuthorized), "Speech recognition permission was not granted.");
    {
        EnvVar model("VISTREL_SPEECH_MODEL_DIR", (dir / "no-model").string());
        expectError(dir / "silence.wav", "en-US", Kind::recognizerUnavailable);
    }
    fx::MovieSpec noAudio;
    noAudio.seconds = 0.3;
    fx::makeMovie(dir / "screen.mov", noAudio);
    expectError(dir / "screen.mov", "en_US", Kind::emptyResult);
}

TEST(SpeechRecognizer, EveryLanguageHasAModelFolderOfItsOwn) {
    using platform::SpeechModelLocation;
    using platform::SpeechRecognizer;
    if (!std::getenv("VISTREL_SPEECH_MODEL_DIR")) {
        const std::string models = "/usr/share/pocketsphinx/model/";
        EXPECT_EQ(SpeechRecognizer::modelLocation("en-GB"), (SpeechModelLocation{models + "en-gb", false}));
        EXPECT_EQ(SpeechRecognizer::modelLocation("pt_BR"), (SpeechModelLocation{models + "pt-br", false}));
        EXPECT_EQ(SpeechRecognizer::modelLocation("en"), (SpeechModelLocation{models + "en-us", false}));
    }

    test::TempDir dir;
    EnvVar env("VISTREL_SPEECH_MODEL_DIR", dir.path().string());
    EXPECT_EQ(SpeechRecognizer::modelLocation("en-GB"), (SpeechModelLocation{dir / "en-gb", true}));
    auto missing = SpeechRecognizer::create("en-GB");
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->isAvailable());
    // Installed in its folder: the acoustic model's folder, the language model, the dictionary.
    std::filesystem::create_directories(dir / "en-gb" / "en-gb");
    dir.write("en-gb/en-gb.lm.bin", "lm");
    dir.write("en-gb/en-gb.dict", "dict");
    EXPECT_TRUE(SpeechRecognizer::create("en_GB")->isAvailable());
    EXPECT_FALSE(SpeechRecognizer::create("de-DE")->isAvailable());
    // The folder itself holding one language's files, named as the US English package names them.
    std::filesystem::create_directories(dir / "en-us");
    dir.write("en-us.lm.bin", "lm");
    dir.write("cmudict-en-us.dict", "dict");
    EXPECT_TRUE(SpeechRecognizer::create("en-US")->isAvailable());
    // A text that names no language makes no recogniser (and reaches no other folder).
    for (const char* text : {"", "../en-gb", "en-gb/..", "-en"})
        EXPECT_EQ(SpeechRecognizer::create(text), nullptr) << text;
}

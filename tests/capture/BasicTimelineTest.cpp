#include <cstdlib>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "TestEnvironment.h"
#include "core/recording/BasicTimeline.h"
#include "media/TestMedia.h"

namespace vistrel {
namespace {

// The basic timeline declares the audio tracks the movies really have: a screen movie with
// only system audio (no second input) and a webcam.mov without sound must not be given lanes
// that refer to sources they lack.
TEST(BasicTimeline, AssetsFollowTheMoviesRealAudioTracks) {
    test::TempDir dir;
    const auto folder = dir / "Recording_2025-03-14T09-26-53Z";
    std::filesystem::create_directories(folder);
    test::media::MovieSpec screen;
    screen.seconds = 0.5;
    screen.audio = {test::media::ToneSpec{}};
    test::media::makeMovie(folder / "screen.mov", screen);
    test::media::MovieSpec webcam;
    webcam.seconds = 0.5;
    test::media::makeMovie(folder / "webcam.mov", webcam);

    const auto file = writeBasicTimeline(folder, folder / "webcam.mov");
    EXPECT_EQ(file, folder / "Recording_2025-03-14T09-26-53Z.fcpxml");
    const std::string text = test::readFile(file);

    EXPECT_NE(text.find("name=\"Recording_2025-03-14T09-26-53Z - Screen\""), std::string::npos) << text;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(text, match, std::regex("- Screen\"[^>]*audioSources=\"(\\d+)\"")));
    EXPECT_EQ(match[1], "1");
    ASSERT_TRUE(std::regex_search(text, match, std::regex("<asset [^>]*- Webcam\"[^>]*>")));
    EXPECT_NE(match.str().find("hasAudio=\"0\""), std::string::npos) << match.str();
    // No audio lane may name a second source of the screen movie.
    EXPECT_EQ(text.find("srcID=\"2\""), std::string::npos) << text;

    const std::string validate = "xmllint --noout --dtdvalid '" + test::fcpxmlDtd("1.11").string() + "' '" +
                                 file.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(validate.c_str()), 0);
}

// A screen movie without a video track (no frame was written) still gets its timeline, at
// 1920 × 1080.
TEST(BasicTimeline, AMovieWithoutPicturesTakesTheDefaultSize) {
    test::TempDir dir;
    const auto folder = dir / "Recording_2025-03-14T09-26-54Z";
    std::filesystem::create_directories(folder);
    test::media::MovieSpec screen;
    screen.seconds = 0.5;
    screen.video = false;
    screen.audio = {test::media::ToneSpec{}};
    test::media::makeMovie(folder / "screen.mov", screen);

    const std::string text = test::readFile(writeBasicTimeline(folder, std::nullopt));
    EXPECT_TRUE(std::regex_search(text, std::regex("<format [^>]*width=\"1920\" height=\"1080\""))) << text;
}

// A screen movie that cannot be read: the timeline fails and the file already there is kept.
TEST(BasicTimeline, AnUnreadableMovieWritesNothing) {
    test::TempDir dir;
    const auto folder = dir / "Recording_2025-03-14T09-26-55Z";
    std::filesystem::create_directories(folder);
    const auto earlier =
        dir.write("Recording_2025-03-14T09-26-55Z/Recording_2025-03-14T09-26-55Z.fcpxml", "earlier timeline");
    dir.write("Recording_2025-03-14T09-26-55Z/screen.mov", "not a movie");
    EXPECT_ANY_THROW(writeBasicTimeline(folder, std::nullopt));
    EXPECT_EQ(test::readFile(earlier), "earlier timeline");

    std::filesystem::remove(folder / "screen.mov");
    EXPECT_ANY_THROW(writeBasicTimeline(folder, std::nullopt));
    EXPECT_EQ(test::readFile(earlier), "earlier timeline");
}

}  // namespace
}  // namespace vistrel

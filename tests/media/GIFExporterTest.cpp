#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FailingFolders.h"
#include "TempDir.h"
#include "core/export/gif/GIFExporter.h"
#include "core/media/MediaError.h"
#include "media/TestMedia.h"

using namespace vistrel;
namespace fx = vistrel::test::media;

namespace {

// What a GIF file says about itself, read block by block.
struct GifFacts {
    int width = 0, height = 0;
    int frames = 0;
    std::vector<int> delays;  // centiseconds, one per graphic control extension
    int loopCount = -1;       // NETSCAPE2.0 loop count; -1 = no loop extension
};

GifFacts readGif(const std::filesystem::path& path) {
    std::string bytes = test::readFile(path);
    auto u8 = [&](size_t i) { return static_cast<unsigned char>(bytes.at(i)); };
    auto u16 = [&](size_t i) { return u8(i) | (u8(i + 1) << 8); };
    GifFacts facts;
    EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
    facts.width = u16(6);
    facts.height = u16(8);
    size_t pos = 13;
    if (u8(10) & 0x80) pos += 3u * (1u << ((u8(10) & 7) + 1));
    auto skipSubBlocks = [&](size_t p) {
        while (u8(p) != 0) p += u8(p) + 1;
        return p + 1;
    };
    while (pos < bytes.size()) {
        unsigned char kind = u8(pos);
        if (kind == 0x3B) break;
        if (kind == 0x21) {
            unsigned char label = u8(pos + 1);
            if (label == 0xF9) facts.delays.push_back(u16(pos + 4));
            if (label == 0xFF && bytes.substr(pos + 3, 11) == "NETSCAPE2.0") facts.loopCount = u16(pos + 16);
            pos = skipSubBlocks(pos + 2);
        } else if (kind == 0x2C) {
            ++facts.frames;
            unsigned char flags = u8(pos + 9);
            pos += 10;
            if (flags & 0x80) pos += 3u * (1u << ((flags & 7) + 1));
            pos = skipSubBlocks(pos + 1);
        } else {
            ADD_FAILURE() << "unexpected block " << int(kind) << " at " << pos;
            break;
        }
    }
    return facts;
}

void movie(const std::filesystem::path& path, int w, int h, double seconds, int fps = 25) {
    fx::MovieSpec spec;
    spec.width = w;
    spec.height = h;
    spec.seconds = seconds;
    spec.fps = fps;
    fx::makeMovie(path, spec);
}

// Frame-numbered pictures: the frame index in binary as eight black or white bars, the most
// significant bit on the left, which survive both the encoder and the GIF palette.
constexpr int kGifNumberBars = 8, kGifBarWidth = 12;

void drawGifFrameNumber(int index, uint8_t* rgb, int stride, int width, int height) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int bit = kGifNumberBars - 1 - std::min(x / kGifBarWidth, kGifNumberBars - 1);
            std::fill_n(rgb + y * stride + x * 3, 3, ((index >> bit) & 1) ? 255 : 0);
        }
}

int gifFrameNumber(const fx::Picture& picture) {
    int number = 0;
    for (int bar = 0; bar < kGifNumberBars; ++bar)
        number =
            number * 2 + (picture.at(bar * kGifBarWidth + kGifBarWidth / 2, picture.height / 2)[0] > 128);
    return number;
}

}  // namespace

// A GIF delay is whole hundredths: at 12 fps each frame is shown for 0.08 s, and the movie is
// sampled every 0.08 s, so the animation is as long as the movie and every frame shows the movie's
// picture at the frame's own time — through a pause too, where the movie holds its last picture,
// and through a still screen, whose movie has a picture only where the screen changed. The GIF
// draws no cursor: it shows the movie's pictures as they are.
TEST(GIFExporter, EachFrameShowsTheMovieAtItsOwnTime) {
    test::TempDir dir;
    fx::MovieSpec plain;
    plain.width = kGifNumberBars * kGifBarWidth;
    plain.height = 24;
    plain.fps = 25;
    plain.seconds = 6;
    plain.picture = drawGifFrameNumber;
    fx::MovieSpec paused = plain;  // 2 s, a pause of 1 s, 2 s more
    paused.seconds = 4;
    paused.gapAfterFrame = 49;
    paused.gapFrames = 25;
    // A still screen: a picture at the start and one at 10 s, the sound running on to 10.25 s.
    fx::MovieSpec still = plain;
    still.fps = 60;
    still.frameTimes = {0, 10};
    still.seconds = 10.25;
    still.audio.push_back({});
    // A loaded machine's recording: runs of 60 fps pictures with gaps of 0.3 to 1 s.
    const std::vector<double> irregularTimes = {0, 1 / 60.0, 0.5, 0.5 + 1 / 60.0, 1.4, 1.8, 2.6};
    fx::MovieSpec irregular = still;
    irregular.frameTimes = irregularTimes;
    irregular.seconds = 3.4;
    const auto latestAtOrBefore = [](std::vector<double> times) {
        return [times](double t) {
            int index = 0;
            for (int i = 0; i < static_cast<int>(times.size()); ++i)
                if (times[i] <= t + 1e-6) index = i;
            return index;
        };
    };
    struct Case {
        const char* name;
        fx::MovieSpec spec;
        double length;                         // seconds
        std::function<int(double)> pictureAt;  // the frame number the movie shows at a time
    } cases[] = {
        {"6 s at 25 fps", plain, 6.0, [](double t) { return static_cast<int>(std::floor(t * 25 + 1e-6)); }},
        {"a pause after 2 s", paused, 5.0,
         [](double t) {
             const int tick = static_cast<int>(std::floor(t * 25 + 1e-6));
             return tick < 50 ? tick : tick < 75 ? 49 : tick - 25;
         }},
        {"a still screen", still, 10.25, latestAtOrBefore(still.frameTimes)},
        {"irregular pictures", irregular, 3.4, latestAtOrBefore(irregularTimes)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fx::makeMovie(dir / "numbered.mov", c.spec);
        GIFExporter::exportGIF(dir / "numbered.mov", dir / "numbered.gif", {});
        GifFacts gif = readGif(dir / "numbered.gif");
        int hundredths = 0;
        for (int delay : gif.delays) hundredths += delay;
        EXPECT_NEAR(hundredths / 100.0, c.length, 0.08) << gif.frames << " frames";

        const auto pictures = fx::readPictures(dir / "numbered.gif");
        ASSERT_EQ(static_cast<int>(pictures.size()), gif.frames);
        double shownAt = 0;  // the frame's time on the animation's clock
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            EXPECT_EQ(gifFrameNumber(pictures[i]), c.pictureAt(shownAt))
                << "GIF frame " << i << " at " << shownAt;
            shownAt += gif.delays.at(i) / 100.0;
        }
    }
}

TEST(GIFExporter, WritesEveryFrameWithTheSameDelayLoopingAtMostMaxWidth) {
    test::TempDir dir;
    movie(dir / "screen.mov", 320, 180, 2.0);
    dir.write("Recording.gif", "old");
    std::vector<double> reports;
    GIFExporter::Configuration config;
    config.maxWidth = 160;
    GIFExporter::exportGIF(dir / "screen.mov", dir / "Recording.gif", config,
                           [&](double f) { reports.push_back(f); });
    GifFacts gif = readGif(dir / "Recording.gif");
    EXPECT_EQ(gif.width, 160);
    EXPECT_EQ(gif.height, 90);
    EXPECT_EQ(gif.frames, 25);  // 2 s at 12 fps: a frame every 0.08 s
    EXPECT_EQ(gif.delays, std::vector<int>(25, 8));
    EXPECT_EQ(gif.loopCount, 0);
    ASSERT_FALSE(reports.empty());
    EXPECT_GT(reports.front(), 0.0);
    EXPECT_EQ(reports.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(std::adjacent_find(reports.begin(), reports.end()), reports.end());

    // The frames are the source's pictures at 0, 0.08, 0.16 … s (source frames every 1/25 s).
    auto pictures = fx::readPictures(dir / "Recording.gif");
    ASSERT_EQ(pictures.size(), 25u);
    for (int i : {0, 5, 13, 24}) {
        int sourceFrame = static_cast<int>(std::floor(i * 0.08 * 25 + 1e-9));
        fx::Rgb c = fx::colorOfFrame(sourceFrame);
        const uint8_t* p = pictures[i].at(80, 45);
        EXPECT_NEAR(p[0], c.r, 12) << i;
        EXPECT_NEAR(p[1], c.g, 12) << i;
        EXPECT_NEAR(p[2], c.b, 12) << i;
    }
    // Nothing but the GIF is left in the folder.
    int files = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 2);
}

TEST(GIFExporter, SizesSpansAndLoopSettings) {
    test::TempDir dir;
    movie(dir / "small.mov", 120, 68, 1.0);
    struct Case {
        const char* name;
        GIFExporter::Configuration config;
        int width, height, frames, loop;
    } cases[] = {
        {"narrower than max is kept", {12, 960, std::nullopt, true}, 120, 68, 12, 0},
        {"exactly max is not scaled", {12, 120, std::nullopt, false}, 120, 68, 12, 1},
        {"range clipped to the movie", {10, 960, std::pair{-1.0, 5.0}, true}, 120, 68, 10, 0},
        {"inner range", {12, 60, std::pair{0.25, 0.75}, true}, 60, 34, 6, 0},
        {"empty span gives one frame", {12, 960, std::pair{2.0, 3.0}, true}, 120, 68, 1, 0},
    };
    for (const auto& c : cases) {
        GIFExporter::exportGIF(dir / "small.mov", dir / "out.gif", c.config);
        GifFacts gif = readGif(dir / "out.gif");
        EXPECT_EQ(gif.width, c.width) << c.name;
        EXPECT_EQ(gif.height, c.height) << c.name;
        EXPECT_EQ(gif.frames, c.frames) << c.name;
        EXPECT_EQ(gif.loopCount, c.loop) << c.name;
        EXPECT_EQ(gif.delays, std::vector<int>(c.frames, GIFExporter::frameDelayCentiseconds(c.config.fps)))
            << c.name;
    }
}

TEST(GIFExporter, BadArgumentsAndSourcesAreErrorsAndWriteNothing) {
    test::TempDir dir;
    movie(dir / "m.mov", 64, 36, 0.5);
    for (double fps : {0.0, -12.0, std::nan(""), double(INFINITY)}) {
        GIFExporter::Configuration config;
        config.fps = fps;
        EXPECT_THROW(GIFExporter::exportGIF(dir / "m.mov", dir / "out.gif", config), std::invalid_argument)
            << fps;
    }
    fx::MovieSpec audioOnly;
    audioOnly.video = false;
    audioOnly.audio = {fx::ToneSpec{}};
    fx::makeMovie(dir / "a.m4a", audioOnly);
    try {
        GIFExporter::exportGIF(dir / "a.m4a", dir / "out.gif", {});
        FAIL();
    } catch (const GIFExporter::GIFExportError& e) {
        EXPECT_EQ(e.kind(), GIFExporter::GIFExportError::Kind::noVideoTrack);
        EXPECT_STREQ(e.what(), "The source video has no video track.");
    }
    EXPECT_THROW(GIFExporter::exportGIF(dir / "m.mov", dir / "no" / "such" / "folder.gif", {}),
                 GIFExporter::GIFExportError);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.gif"));
}

// A GIF that cannot be created says which file and why, after the case's own words, and before
// any frame is read (no progress): into a folder that does not exist, under a path whose parent is
// a file, into a read-only folder (for the superuser a read-only mount, which stops it too).
TEST(GIFExporter, AGIFThatCannotBeCreatedNamesTheFileAndTheCause) {
    test::TempDir dir;
    movie(dir / "m.mov", 64, 36, 0.5);
    dir.write("plain", "a file, not a folder");
    std::filesystem::create_directory(dir / "Take");
    const test::ReadOnlyFolder readOnly(dir / "Take");
    struct Case {
        std::filesystem::path to;
        std::string cause;
    };
    std::vector<Case> cases{{dir / "no" / "such" / "folder.gif", "No such file or directory"},
                            {dir / "plain" / "Take.gif", "Not a directory"}};
    if (readOnly.failure().empty())
        cases.push_back({dir / "Take" / "Take.gif", readOnly.cause()});
    else
        std::printf("[ NOTE     ] no read-only folder here (%s)\n", readOnly.failure().c_str());
    for (const Case& c : cases) {
        int reports = 0;
        try {
            GIFExporter::exportGIF(dir / "m.mov", c.to, {}, [&](double) { ++reports; });
            ADD_FAILURE() << c.to << " was written";
        } catch (const GIFExporter::GIFExportError& e) {
            EXPECT_EQ(e.kind(), GIFExporter::GIFExportError::Kind::destinationCreationFailed);
            EXPECT_EQ(
                e, GIFExporter::GIFExportError(GIFExporter::GIFExportError::Kind::destinationCreationFailed));
            EXPECT_EQ(std::string(e.what()),
                      "Could not create the GIF file: Could not create " + c.to.string() + ": " + c.cause);
        }
        EXPECT_EQ(reports, 0) << c.to;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir / "Take"));
    EXPECT_STREQ(
        GIFExporter::GIFExportError(GIFExporter::GIFExportError::Kind::destinationCreationFailed).what(),
        "Could not create the GIF file.");
    EXPECT_STREQ(GIFExporter::GIFExportError(GIFExporter::GIFExportError::Kind::finalizationFailed).what(),
                 "Could not finish writing the GIF file.");
}

TEST(GIFExporter, CancellationStopsAndLeavesNoFile) {
    test::TempDir dir;
    movie(dir / "m.mov", 64, 36, 1.0);
    std::stop_source stop;
    EXPECT_THROW(GIFExporter::exportGIF(
                     dir / "m.mov", dir / "out.gif", {},
                     [&](double f) {
                         if (f > 0.2) stop.request_stop();
                     },
                     stop.get_token()),
                 media::CancelledError);
    int files = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1);
}

TEST(GIFExporter, ARotatedMovieIsMeasuredAndTurnedAfterRotation) {
    test::TempDir dir;
    fx::MovieSpec spec;
    spec.width = 160;
    spec.height = 90;
    spec.seconds = 0.5;
    spec.rotation = 90;
    spec.picture = [](int, uint8_t* rgb, int stride, int w, int h) {  // left half red, right half blue
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = rgb + y * stride + x * 3;
                p[0] = x < w / 2 ? 220 : 0;
                p[1] = 0;
                p[2] = x < w / 2 ? 0 : 220;
            }
    };
    fx::makeMovie(dir / "portrait.mov", spec);
    GIFExporter::Configuration config;
    config.maxWidth = 45;
    GIFExporter::exportGIF(dir / "portrait.mov", dir / "out.gif", config);
    GifFacts gif = readGif(dir / "out.gif");
    EXPECT_EQ(gif.width, 45);
    EXPECT_EQ(gif.height, 80);
    auto pictures = fx::readPictures(dir / "out.gif", 1);
    ASSERT_EQ(pictures.size(), 1u);
    // Turned a quarter clockwise: the left half is now on top.
    EXPECT_GT(pictures[0].at(22, 10)[0], 150);
    EXPECT_LT(pictures[0].at(22, 10)[2], 60);
    EXPECT_GT(pictures[0].at(22, 70)[2], 150);
    EXPECT_LT(pictures[0].at(22, 70)[0], 60);
}

#include "core/export/quickexport/QuickExportService.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "QuickExportTestSupport.h"
#include "TempDir.h"
#include "core/export/cursor/CursorVideoRenderer.h"
#include "core/export/quickexport/QuickExportCompositor.h"
#include "core/media/MediaError.h"
#include "core/recording/RecordingFolder.h"
#include "core/support/Log.h"

namespace vistrel {
namespace {

namespace tm = test::media;
using namespace quickexport_test;
using recording::kCursorTrackMargin;

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

struct Report {
    double fraction;
    std::string text;
};

QuickExportSettings allOff() {
    QuickExportSettings q;
    q.bakeCursor = false;
    q.mixAudio = false;
    return q;
}

std::vector<std::string> leftovers(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("quickexport_tmp_", 0) == 0 || name.find(".partial") != std::string::npos)
            names.push_back(name);
    }
    return names;
}

// Writes noise over the second half of a movie's media data (its top-level "mdat" box): the file
// still opens and every packet lies where its index says, so a copy takes them as they are, but
// from the middle on they no longer decode, so that a mixdown of the movie's sound breaks off.
void breakTheSoundHalfway(const std::filesystem::path& movie) {
    std::fstream file(movie, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto bigEndian = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(bytes[at])) << 24 |
               std::uint32_t(std::uint8_t(bytes[at + 1])) << 16 |
               std::uint32_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint32_t(std::uint8_t(bytes[at + 3]));
    };
    for (std::size_t at = 0; at + 8 <= bytes.size();) {
        const std::size_t size = bigEndian(at);
        ASSERT_GE(size, 8u) << "a box of a size this helper does not read";
        if (bytes.compare(at + 4, 4, "mdat") == 0) {
            std::uint32_t seed = 7;
            for (std::size_t i = at + 8 + (size - 8) / 2; i < at + size; ++i) {
                seed = seed * 1664525u + 1013904223u;
                bytes[i] = static_cast<char>(seed >> 24);
            }
            file.seekp(0);
            file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            return;
        }
        at += size;
    }
    FAIL() << "no media data in " << movie;
}

void writeCursorTrack(const std::filesystem::path& file, bool withClick) {
    CursorMetadata track;
    for (int i = 0; i <= 20; ++i) {
        CursorMetadata::CursorFrame f;
        f.timestamp = i * 0.05;
        f.position = {40.0 + i * 2, 30.0 + i};
        f.isClicking = withClick && i == 6;
        track.frames.push_back(f);
    }
    track.write(file);
}

// A mixdown that failed: its one warning, and the movie keeps the screen's and the webcam
// microphone's own tracks, packet for packet.
void expectMixdownWarningAndOwnTracks(const QuickExportService::Result& result,
                                      const std::filesystem::path& folder) {
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_THAT(result.warnings[0], ::testing::StartsWith("Audio could not be mixed down ("));
    EXPECT_THAT(result.warnings[0],
                ::testing::EndsWith(") — the exported file keeps the original, separate audio tracks."));
    const auto output = tm::probe(result.outputURL);
    ASSERT_EQ(output.count("audio"), 2);
    EXPECT_EQ(output.streams[1].packetHashes,
              tm::probe(folder / "screen.mov").firstOf("audio")->packetHashes);
    EXPECT_EQ(output.streams[2].packetHashes,
              tm::probe(folder / "webcam_with_mic.mov").firstOf("audio")->packetHashes);
}

TEST(QuickExportService, MissingScreenMovieFailsBeforeAnything) {
    test::TempDir dir;
    std::vector<Report> reports;
    try {
        QuickExportService().exportMovie(dir.path(), {}, {}, {}, [&](double f, const std::string& t) {
            reports.push_back({f, t});
        });
        FAIL();
    } catch (const QuickExportService::QuickExportError& e) {
        EXPECT_EQ(e.kind(), QuickExportService::QuickExportError::Kind::missingScreenRecording);
        EXPECT_STREQ(e.what(), "The recording folder has no screen.mov to export.");
    }
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Every option off: the screen movie's picture at its size and times, its audio packets
// unchanged, no warnings, no temporary files.
TEST(QuickExportService, EveryOptionOffPassesTheRecordingThrough) {
    test::TempDir dir;
    tm::makeMovie(dir / "screen.mov", movie(160, 90, 20, 2, {tone(440)}));
    std::vector<Report> reports;
    const auto result =
        QuickExportService().exportMovie(dir.path(), {}, allOff(), {}, [&](double f, const std::string& t) {
            reports.push_back({f, t});
        });

    EXPECT_EQ(result.outputURL, dir / (dir.path().filename().string() + "_QuickExport.mp4"));
    EXPECT_TRUE(result.warnings.empty());
    EXPECT_NEAR(result.duration, 2.0, 0.05);
    EXPECT_TRUE(leftovers(dir.path()).empty());

    const auto source = tm::probe(dir / "screen.mov");
    const auto output = tm::probe(result.outputURL);
    EXPECT_THAT(output.formatName, ::testing::HasSubstr("mp4"));
    const auto* video = output.firstOf("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codec, "h264");
    EXPECT_EQ(video->profile, "High");
    EXPECT_EQ(video->width, 160);
    EXPECT_EQ(video->height, 90);
    auto sortedSeconds = [](const tm::StreamFacts* s) {
        auto v = s->packetSeconds;
        std::sort(v.begin(), v.end());
        return v;
    };
    const auto want = sortedSeconds(source.firstOf("video"));
    const auto got = sortedSeconds(video);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << i;
    ASSERT_EQ(output.count("audio"), 1);
    EXPECT_EQ(output.firstOf("audio")->packetHashes, source.firstOf("audio")->packetHashes);

    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.front().fraction, 0.02);
    EXPECT_EQ(reports.front().text, "Reading recording…");
    EXPECT_EQ(reports[1].fraction, 0.52);
    EXPECT_EQ(reports[1].text, "Rendering video…");
    EXPECT_EQ(reports.back().fraction, 1.0);
    EXPECT_EQ(reports.back().text, "Quick Export complete");
    for (std::size_t i = 2; i + 1 < reports.size(); ++i) {
        EXPECT_THAT(reports[i].text, ::testing::MatchesRegex("Rendering video: [0-9]+%"));
        EXPECT_GE(reports[i].fraction, reports[i - 1].fraction);
    }
    EXPECT_EQ(reports[reports.size() - 2].text, "Rendering video: 100%");
}

TEST(QuickExportService, OptionsThatCannotBeAppliedBecomeWarningsInOrder) {
    // A webcam movie with a microphone, no cursor track, mixing off, background style none,
    // no captions: warnings 1, 5, 6, 8, 10, and the microphone stays in the output as its own track.
    {
        test::TempDir dir;
        tm::makeMovie(dir / "screen.mov", movie(160, 90, 10, 1, {tone(440)}));
        tm::makeMovie(dir / "webcam_with_mic.mov", movie(64, 36, 10, 1, {tone(220, 1)}));
        QuickExportSettings q = allOff();
        q.bakeCursor = q.applyZoom = q.applyBackground = q.includeWebcam = q.burnCaptions = true;
        std::vector<Report> reports;
        const auto result =
            QuickExportService().exportMovie(dir.path(), {}, q, {}, [&](double f, const std::string& t) {
                reports.push_back({f, t});
            });
        EXPECT_THAT(result.warnings,
                    ElementsAre("Exported without the cursor overlay — this recording has no cursor data.",
                                "Audio mixdown is off — the microphone stays in a separate track that many "
                                "players won't play.",
                                "No zoom was applied — this recording has no cursor data.",
                                "No background was rendered — the background style is set to \"None\".",
                                "No captions were burnt in — no speech was transcribed."));
        for (const auto& r : reports) EXPECT_EQ(r.text.rfind("Rendering cursor", 0), std::string::npos);
        const auto output = tm::probe(result.outputURL);
        ASSERT_EQ(output.count("audio"), 2);
        EXPECT_EQ(output.streams[2].packetHashes,
                  tm::probe(dir / "webcam_with_mic.mov").firstOf("audio")->packetHashes);
    }
    // No webcam, no audio anywhere, an undecodable cursor.json: warnings 1, 3, 9, one log line.
    {
        test::TempDir dir;
        tm::makeMovie(dir / "screen.mov", movie(160, 90, 10, 0.5));
        dir.write("cursor.json", "{\"frames\": 3}");
        QuickExportSettings q;
        q.includeWebcam = true;
        std::vector<std::string> logged;
        auto previous = log::setSink([&](const log::Entry& e) { logged.push_back(e.message); });
        const auto result = QuickExportService().exportMovie(dir.path(), {}, q, {});
        log::setSink(previous);
        EXPECT_THAT(result.warnings,
                    ElementsAre("Exported without the cursor overlay — this recording has no cursor data.",
                                "The recording contains no audio — the exported file is silent.",
                                "No webcam was composited in — this recording has no webcam file."));
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_THAT(logged[0],
                    ::testing::StartsWith(
                        "⚠️ QuickExportService: cursor.json exists but could not be decoded: "));
        EXPECT_EQ(tm::probe(result.outputURL).count("audio"), 0);
        EXPECT_TRUE(leftovers(dir.path()).empty());
    }
}

// A mixdown that fails (the microphone's sound breaks off) keeps the recording's own tracks, the
// webcam microphone among them, and leaves nothing of its own.
TEST(QuickExportService, FailedMixdownKeepsTheSeparateTracks) {
    test::TempDir dir;
    tm::makeMovie(dir / "screen.mov", movie(160, 90, 10, 1, {tone(440)}));
    tm::makeMovie(dir / "webcam_with_mic.mov", audioOnly(1, tone(220, 1)));
    breakTheSoundHalfway(dir / "webcam_with_mic.mov");
    QuickExportSettings q = allOff();
    q.mixAudio = true;
    const auto result = QuickExportService().exportMovie(dir.path(), {}, q, {});
    expectMixdownWarningAndOwnTracks(result, dir.path());
    EXPECT_TRUE(leftovers(dir.path()).empty());
}

// A cursor track without clicks: the cursor is burnt in (its progress mapped into 0.05…0.45),
// the audio mixed (screen and webcam into one track), and the zoom finds nothing to zoom to.
TEST(QuickExportService, CursorMixdownAndZoomStages) {
    test::TempDir dir;
    tm::makeMovie(dir / "screen.mov", movie(160, 90, 10, 1, {tone(440)}));
    tm::makeMovie(dir / "webcam_with_mic.mov", movie(64, 36, 10, 1, {tone(220)}));
    writeCursorTrack(dir / "cursor.json", false);
    QuickExportSettings q;
    q.applyZoom = true;
    q.includeWebcam = true;
    q.container = QuickExportSettings::Container::mov;
    std::vector<Report> reports;
    const auto result =
        QuickExportService().exportMovie(dir.path(), {}, q, {}, [&](double f, const std::string& t) {
            reports.push_back({f, t});
        });
    EXPECT_THAT(result.warnings,
                ElementsAre("No zoom was applied — the recording contains no clicks to zoom to."));
    EXPECT_EQ(result.outputURL.extension(), ".mov");
    EXPECT_THAT(tm::probe(result.outputURL).formatName, ::testing::HasSubstr("mov"));
    EXPECT_EQ(tm::probe(result.outputURL).count("audio"), 1);
    EXPECT_TRUE(leftovers(dir.path()).empty());

    std::vector<std::string> stages;
    double last = 0;
    for (const auto& r : reports) {
        EXPECT_GE(r.fraction, last) << r.text;
        last = r.fraction;
        const std::string stage = r.text.substr(0, r.text.find(':'));
        if (stages.empty() || stages.back() != stage) stages.push_back(stage);
        if (r.text.rfind("Rendering cursor: ", 0) == 0) {
            EXPECT_GE(r.fraction, 0.05);
            EXPECT_LE(r.fraction, 0.45 + 1e-12);
        }
    }
    EXPECT_THAT(stages,
                ElementsAre("Reading recording…", "Rendering cursor…", "Rendering cursor", "Mixing audio…",
                            "Rendering video…", "Rendering video", "Quick Export complete"));
}

// The threads this process runs now.
std::size_t runningThreads() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// The cursor burn-in and the mixdown run at the same time, yet every report comes from the
// exporting thread, in the stages' order: the cursor's own reports, then "Mixing audio…" once,
// then the compositor's; the fractions never go back.
TEST(QuickExportService, OverlappingBurnInAndMixdownReportInOrderFromTheExportingThread) {
    test::TempDir dir;
    tm::makeMovie(dir / "screen.mov", movie(160, 90, 10, 2, {tone(440)}));
    tm::makeMovie(dir / "webcam_with_mic.mov", movie(64, 36, 10, 2, {tone(220, 1)}));
    writeCursorTrack(dir / "cursor.json", false);
    const std::thread::id exporting = std::this_thread::get_id();
    std::vector<Report> reports;
    bool otherThread = false;
    const auto result =
        QuickExportService().exportMovie(dir.path(), {}, {}, {}, [&](double f, const std::string& t) {
            otherThread = otherThread || std::this_thread::get_id() != exporting;
            reports.push_back({f, t});
        });
    EXPECT_FALSE(otherThread);
    EXPECT_TRUE(result.warnings.empty()) << result.warnings.front();
    EXPECT_EQ(tm::probe(result.outputURL).count("audio"), 1);
    EXPECT_TRUE(leftovers(dir.path()).empty());

    std::vector<std::string> texts;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        if (i > 0) {
            EXPECT_GE(reports[i].fraction, reports[i - 1].fraction) << reports[i].text;
        }
        texts.push_back(reports[i].text);
    }
    const auto mixing = std::find(texts.begin(), texts.end(), "Mixing audio…");
    ASSERT_NE(mixing, texts.end());
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Mixing audio…"), 1);
    EXPECT_EQ(reports[mixing - texts.begin()].fraction, 0.47);
    ASSERT_GE(texts.size(), 6u);
    EXPECT_EQ(texts[0], "Reading recording…");
    EXPECT_EQ(texts[1], "Rendering cursor…");
    EXPECT_EQ(*(mixing - 1), "Rendering cursor: 100%");
    EXPECT_EQ(*(mixing + 1), "Rendering video…");
    for (auto it = texts.begin() + 2; it != mixing; ++it)
        EXPECT_THAT(*it, ::testing::MatchesRegex("Rendering cursor: [0-9]+%"));
    for (auto it = mixing + 2; it + 1 != texts.end(); ++it)
        EXPECT_THAT(*it, ::testing::MatchesRegex("Rendering video: [0-9]+%"));
    EXPECT_EQ(texts.back(), "Quick Export complete");
}

// Cancelling while the cursor is being burnt in stops the mixdown running beside it: the export
// ends with CancelledError, no thread of it is left running and neither temporary file remains.
TEST(QuickExportService, CancellingDuringTheBurnInStopsTheMixdownAndRemovesBothFiles) {
    test::TempDir dir;
    tm::makeMovie(dir / "screen.mov", movie(160, 90, 10, 2, {tone(440)}));
    tm::makeMovie(dir / "webcam_with_mic.mov", movie(64, 36, 10, 2, {tone(220, 1)}));
    writeCursorTrack(dir / "cursor.json", false);
    // Before the first picture, and at the burn-in's first progress report.
    for (const std::string at : {"Rendering cursor…", "Rendering cursor: "}) {
        const std::size_t threadsBefore = runningThreads();
        std::stop_source stop;
        std::vector<std::string> texts;
        EXPECT_THROW(QuickExportService().exportMovie(
                         dir.path(), {}, {}, {},
                         [&](double, const std::string& t) {
                             texts.push_back(t);
                             if (t.rfind(at, 0) == 0) stop.request_stop();
                         },
                         stop.get_token()),
                     media::CancelledError)
            << at;
        EXPECT_EQ(runningThreads(), threadsBefore) << at;
        EXPECT_TRUE(leftovers(dir.path()).empty()) << at;
        EXPECT_FALSE(std::filesystem::exists(QuickExportService::outputURL(dir.path(), {}))) << at;
        EXPECT_EQ(std::find(texts.begin(), texts.end(), "Rendering video…"), texts.end()) << at;
    }
}

// A mixdown that fails while the cursor is burnt in: the warning, and a movie with the cursor and
// the recording's own audio tracks.
TEST(QuickExportService, MixdownFailingBesideTheBurnInGivesTheWarningAndAMovie) {
    test::TempDir dir;
    tm::makeMovie(dir / "screen.mov", movie(160, 90, 10, 1, {tone(440)}));
    tm::makeMovie(dir / "webcam_with_mic.mov", audioOnly(1, tone(220, 1)));
    breakTheSoundHalfway(dir / "webcam_with_mic.mov");
    writeCursorTrack(dir / "cursor.json", false);
    std::vector<std::string> texts;
    const auto result = QuickExportService().exportMovie(
        dir.path(), {}, {}, {}, [&](double, const std::string& t) { texts.push_back(t); });
    expectMixdownWarningAndOwnTracks(result, dir.path());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Rendering cursor: 100%"), texts.end());
    EXPECT_TRUE(leftovers(dir.path()).empty());
    EXPECT_EQ(tm::probe(result.outputURL).firstOf("video")->packetPts.size(), 10u);
}

// A recording whose only audio is the screen movie's one AAC track: the mix is that track, and
// the movie carries its packets unchanged (no second lossy encode).
TEST(QuickExportService, TheScreensOnlyTrackReachesTheMovieUnchanged) {
    test::TempDir dir;
    tm::makeMovie(dir / "screen.mov", movie(160, 90, 10, 1, {tone(440)}));
    writeCursorTrack(dir / "cursor.json", false);
    const auto result = QuickExportService().exportMovie(dir.path(), {}, {}, {});
    EXPECT_TRUE(result.warnings.empty()) << result.warnings.front();
    const auto output = tm::probe(result.outputURL);
    ASSERT_EQ(output.count("audio"), 1);
    EXPECT_EQ(output.firstOf("audio")->packetHashes,
              tm::probe(dir / "screen.mov").firstOf("audio")->packetHashes);
    EXPECT_TRUE(leftovers(dir.path()).empty());
}

// A cursor.json with damaged timestamps (a sample at 1e9 s, one at -1e9 s) is drawn as the
// track within the movie: the resampled track stays as long as the movie, not the span, and
// the export writes the movie's frames.
TEST(QuickExportService, AbsurdCursorTimestampsAreLeftOut) {
    test::TempDir dir;
    tm::makeMovie(dir / "screen.mov", movie(160, 90, 10, 1, {tone(440)}));
    writeCursorTrack(dir / "cursor.json", true);
    CursorMetadata track = CursorMetadata::read(dir / "cursor.json");
    for (double t : {1e9, -1e9}) {
        CursorMetadata::CursorFrame f = track.frames.back();
        f.timestamp = t;
        track.frames.push_back(f);
    }
    track.write(dir / "cursor.json");

    ::testing::internal::CaptureStdout();
    const std::optional<CursorMetadata> read = QuickExportService::loadCursorMetadata(dir.path(), 1.0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->frames.size(), 21u);
    EXPECT_EQ(read->frames.back().timestamp, 1.0);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_THAT(
        out, ::testing::HasSubstr(
                 "⚠️ cursor.json: ignored 2 of 23 samples outside the 1 s movie (the first at 1e+09 s)"));
    // Every smoothing resamples the track at the frame rate: its length follows the movie's.
    for (CursorSmoothingLevel level : allCursorSmoothingLevels) {
        CursorVideoRenderer::Configuration configuration;
        configuration.frameRate = 60;
        configuration.smoothingLevel = level;
        EXPECT_LE(CursorVideoRenderer(configuration).displayTrack(*read).size(),
                  size_t((1.0 + 2 * kCursorTrackMargin) * 60 + 2))
            << rawValue(level);
    }

    const auto result = QuickExportService().exportMovie(dir.path(), {}, {}, {});
    EXPECT_TRUE(result.warnings.empty()) << result.warnings.front();
    EXPECT_EQ(tm::probe(result.outputURL).firstOf("video")->packetPts.size(), 10u);
    EXPECT_TRUE(leftovers(dir.path()).empty());
}

TEST(QuickExportService, OutputNameDropsTheFoldersExtension) {
    EXPECT_EQ(QuickExportService::outputURL("/r/Take.1", QuickExportSettings::Container::mp4),
              std::filesystem::path("/r/Take.1/Take_QuickExport.mp4"));
    EXPECT_EQ(QuickExportService::outputURL("/r/Take.1/", QuickExportSettings::Container::mov),
              std::filesystem::path("/r/Take.1/Take_QuickExport.mov"));
    EXPECT_EQ(QuickExportService::outputURL("/r/Plain", QuickExportSettings::Container::mp4),
              std::filesystem::path("/r/Plain/Plain_QuickExport.mp4"));
}

// A screen movie that breaks off mid-file fails the export; nothing is left behind.
TEST(QuickExportService, DamagedScreenMovieFailsAndCleansUp) {
    test::TempDir dir;
    tm::makeMovie(dir / "screen.mov", damageable());
    std::filesystem::resize_file(dir / "screen.mov", std::filesystem::file_size(dir / "screen.mov") / 2);
    QuickExportSettings q = allOff();
    q.mixAudio = true;
    EXPECT_THROW(QuickExportService().exportMovie(dir.path(), {}, q, {}),
                 QuickExportCompositor::CompositorError);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    EXPECT_THAT(names, ElementsAre("screen.mov"));
}

// Two exports of one folder at once take turns (they share the temporary file names).
TEST(QuickExportService, ExportsOfOneFolderTakeTurns) {
    test::TempDir dir;
    tm::makeMovie(dir / "screen.mov", movie(160, 90, 10, 1, {tone(440)}));
    std::mutex mutex;
    std::vector<std::string> events;
    auto run = [&](QuickExportSettings::Container container, const std::string& name) {
        QuickExportSettings q = allOff();
        q.mixAudio = true;
        q.container = container;
        return QuickExportService().exportMovie(dir.path(), {}, q, {}, [&](double, const std::string& text) {
            if (text == "Reading recording…" || text == "Quick Export complete") {
                std::lock_guard lock(mutex);
                events.push_back(name + " " + text);
            }
        });
    };
    QuickExportService::Result a, b;
    std::thread first([&] { a = run(QuickExportSettings::Container::mp4, "A"); });
    std::thread second([&] { b = run(QuickExportSettings::Container::mov, "B"); });
    first.join();
    second.join();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].substr(0, 1), events[1].substr(0, 1)) << "the exports overlapped";
    EXPECT_EQ(tm::probe(a.outputURL).count("audio"), 1);
    EXPECT_EQ(tm::probe(b.outputURL).count("audio"), 1);
    EXPECT_TRUE(leftovers(dir.path()).empty());
}

TEST(QuickExportService, ScreenBounds) {
    test::TempDir dir;
    const Size video{1920, 1080};
    const std::vector<Rect> screens{{{0, 0}, {1440, 900}}, {{1440, 0}, {1920, 1080}}};
    auto track = [](std::vector<Point> points) {
        CursorMetadata m;
        for (const Point& p : points) {
            CursorMetadata::CursorFrame f;
            f.position = p;
            m.frames.push_back(f);
        }
        return m;
    };
    // Nothing known: the movie's size at the origin.
    EXPECT_EQ(QuickExportService::resolveScreenBounds(dir.path(), std::nullopt, video, screens),
              (Rect{{0, 0}, {1920, 1080}}));
    // Positions within 50 points of the second screen: that screen.
    EXPECT_EQ(QuickExportService::resolveScreenBounds(dir.path(), track({{1400, 10}, {3000, 1120}}), video,
                                                      screens),
              screens[1]);
    // Spread over both screens: the box widened by 10 % and brought to the movie's aspect.
    const Rect spread =
        QuickExportService::resolveScreenBounds(dir.path(), track({{100, 100}, {3000, 500}}), video, screens);
    EXPECT_NEAR(spread.size.width, 3190, 1e-9);
    EXPECT_NEAR(spread.size.height, 3190 / (1920.0 / 1080), 1e-9);
    EXPECT_NEAR(spread.origin.x + spread.size.width / 2, 1550, 1e-9);
    EXPECT_NEAR(spread.origin.y + spread.size.height / 2, 300, 1e-9);
    // recording_info.json: the crop rectangle, else the screen bounds; a broken file is ignored.
    dir.write("recording_info.json", R"({"displayID": 1, "displayWidth": 1440, "displayHeight": 900,
        "screenBounds": [[0, 0], [1440, 900]]})");
    EXPECT_EQ(QuickExportService::resolveScreenBounds(dir.path(), std::nullopt, video, screens), screens[0]);
    dir.write("recording_info.json", R"({"displayID": 1, "displayWidth": 1440, "displayHeight": 900,
        "screenBounds": [[0, 0], [1440, 900]], "cropRect": [[10, 20], [300, 200]]})");
    EXPECT_EQ(QuickExportService::resolveScreenBounds(dir.path(), std::nullopt, video, screens),
              (Rect{{10, 20}, {300, 200}}));
    dir.write("recording_info.json", "{");
    EXPECT_EQ(QuickExportService::resolveScreenBounds(dir.path(), std::nullopt, video, screens),
              (Rect{{0, 0}, {1920, 1080}}));
}

TEST(QuickExportService, TheDesktopsScaleComesFromTheRecordingInfo) {
    test::TempDir dir;
    EXPECT_EQ(QuickExportService::recordedDisplayScale(dir.path()), 1);  // no file
    const std::string head = R"({"displayID": 1, "displayWidth": 2560, "displayHeight": 1440,
        "screenBounds": [[0, 0], [2560, 1440]])";
    dir.write("recording_info.json", head + "}");  // written before the scale was
    EXPECT_EQ(QuickExportService::recordedDisplayScale(dir.path()), 1);
    dir.write("recording_info.json", head + R"(, "displayScale": 2})");
    EXPECT_EQ(QuickExportService::recordedDisplayScale(dir.path()), 2);
    dir.write("recording_info.json", "{");
    EXPECT_EQ(QuickExportService::recordedDisplayScale(dir.path()), 1);
}

TEST(QuickExportService, WebcamMovieLookup) {
    test::TempDir dir;
    EXPECT_EQ(QuickExportService::webcamURL(dir.path()), std::nullopt);
    dir.write("webcam.mov", "x");
    EXPECT_EQ(QuickExportService::webcamURL(dir.path()), dir / "webcam.mov");
    dir.write("webcam_with_mic.mov", "x");
    EXPECT_EQ(QuickExportService::webcamURL(dir.path()), dir / "webcam_with_mic.mov");
}

}  // namespace
}  // namespace vistrel

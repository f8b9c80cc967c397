#include "core/capture/ScreenMovieSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "DecodedMovie.h"
#include "ScreenMovieFixtures.h"
#include "TempDir.h"
#include "core/capture/CaptureLog.h"
#include "core/platform/common/MonotonicClock.h"
#include "core/support/Log.h"

namespace vistrel {
namespace {

using test::solidFrame;

// A session writing a small movie into a folder of its own, set up as a recording's start does;
// `setUpError` is what the set-up reported.
struct SessionAtWork {
    static constexpr int kWidth = 64, kHeight = 36;
    test::TempDir dir;
    SerialQueue streamQueue{"test.stream"}, writerQueue{"test.writer"};
    std::atomic<bool> stopping{false}, paused{false};
    ScreenMovieSession session{streamQueue, writerQueue, stopping, paused};
    std::exception_ptr setUpError;

    SessionAtWork() {
        session.prepare(kWidth, kHeight);
        std::promise<std::exception_ptr> setUp;
        session.setUp(dir / "screen.mov", test::smallSettings(kWidth, kHeight), {},
                      [&](std::exception_ptr error) { setUp.set_value(error); });
        setUpError = setUp.get_future().get();
    }
};

// Whether the movie has its first frame is asked on the main thread when a recording stops. The
// writer queue may then be busy encoding the frames before the stop (seconds of work on a loaded
// machine): the answer must not wait for them, or the whole application stands still.
TEST(ScreenMovieSession, TellsWhetherTheFirstFrameIsWrittenWhileTheWriterIsBusy) {
    SessionAtWork work;
    ASSERT_EQ(work.setUpError, nullptr);
    ScreenMovieSession& session = work.session;
    SerialQueue &streamQueue = work.streamQueue, &writerQueue = work.writerQueue;
    constexpr int kWidth = SessionAtWork::kWidth, kHeight = SessionAtWork::kHeight;

    // Asked from another thread while the writer queue is held; a bounded wait for the answer,
    // then the queue goes on.
    auto answerWhileHeld = [&] {
        std::promise<void> release;
        writerQueue.async([released = release.get_future().share()] { released.wait(); });
        auto answer = std::async(std::launch::async, [&] { return session.firstFrameWritten(); });
        const bool answered = answer.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        release.set_value();
        const bool written = answer.get();
        writerQueue.sync([] {});
        return std::pair{answered, written};
    };

    // The writer is set up but has no frame yet.
    const auto beforeFrame = answerWhileHeld();
    EXPECT_TRUE(beforeFrame.first) << "the answer waited for the writer queue";
    EXPECT_FALSE(beforeFrame.second);

    session.handleFrame(solidFrame(kWidth, kHeight, platform::monotonicNanos(), 128, 128, 128));
    streamQueue.sync([] {});
    writerQueue.sync([] {});
    ASSERT_TRUE(session.firstFrameWritten());

    // The first frame is written; the writer is busy with later work.
    const auto afterFrame = answerWhileHeld();
    EXPECT_TRUE(afterFrame.first) << "the answer waited for the writer queue";
    EXPECT_TRUE(afterFrame.second);

    session.finishNow();
    streamQueue.sync([] {});
}

// A writer that falls behind (held here, as a starved encoder is) keeps the pictures that reach
// it spread over the time it was behind, the newest among them, rather than the first few of
// that time and nothing after; and the log says once, for the whole stretch, how many pictures
// were dropped and when.
TEST(ScreenMovieSession, AWriterBehindKeepsPicturesSpreadOverTheTimeAndSaysWhatItDropped) {
    SessionAtWork work;
    ASSERT_EQ(work.setUpError, nullptr);
    ScreenMovieSession& session = work.session;
    SerialQueue &streamQueue = work.streamQueue, &writerQueue = work.writerQueue;
    const std::filesystem::path& dir = work.dir.path();
    constexpr int kWidth = SessionAtWork::kWidth, kHeight = SessionAtWork::kHeight;
    std::mutex logMutex;
    std::vector<std::string> lines;
    const log::Sink previous = log::setSink([&](const log::Entry& entry) {
        std::lock_guard lock(logMutex);
        lines.push_back(entry.message);
    });

    // 40 pictures, 0.1 s apart, each a grey of its own, while the writer is held after the first.
    constexpr int kPictures = 40;
    const std::int64_t start = platform::monotonicNanos();
    auto grey = [](int i) { return static_cast<std::uint8_t>(20 + i * 5); };
    session.handleFrame(test::solidFrame(kWidth, kHeight, start, grey(0), grey(0), grey(0)));
    streamQueue.sync([] {});
    writerQueue.sync([] {});
    std::promise<void> release;
    writerQueue.async([released = release.get_future().share()] { released.wait(); });
    for (int i = 1; i < kPictures; ++i) {
        session.handleFrame(
            test::solidFrame(kWidth, kHeight, start + i * 100'000'000LL, grey(i), grey(i), grey(i)));
        streamQueue.sync([] {});
    }
    EXPECT_FALSE(session.acceptsFrame()) << "the stream reads every tick while the writer is behind";
    release.set_value();
    writerQueue.sync([] {});
    session.setStopTime(start + kPictures * 100'000'000LL);
    session.markFinished();
    std::promise<std::optional<std::string>> finished;
    session.finish([&](std::optional<std::string> error) { finished.set_value(error); });
    EXPECT_EQ(finished.get_future().get(), std::nullopt);
    streamQueue.sync([] {});
    log::setSink(previous);

    const test::DecodedMovie movie = test::decodeMovie(dir / "screen.mov");
    // The greys shown, in order, and where each first shows.
    std::vector<std::pair<int, double>> shown;
    for (const test::DecodedFrame& frame : movie.frames) {
        const int i = (frame.at(kWidth / 2, kHeight / 2).r - 20 + 2) / 5;
        if (shown.empty() || shown.back().first != i) shown.emplace_back(i, frame.time);
    }
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front().first, 0);
    EXPECT_EQ(shown.back().first, kPictures - 1) << "the newest picture was dropped";
    double longestStill = movie.duration - shown.back().second;
    for (std::size_t i = 1; i < shown.size(); ++i)
        longestStill = std::max(longestStill, shown[i].second - shown[i - 1].second);
    EXPECT_LE(longestStill, 1.0) << "the pictures kept bunch together";

    const auto behind = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("Screen writer behind from") != std::string::npos;
    });
    EXPECT_EQ(behind, 1);
    const auto line = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("Screen writer behind from") != std::string::npos;
    });
    ASSERT_NE(line, lines.end());
    const int kept = static_cast<int>(shown.size()) - 1;  // of the 39 sent while held
    EXPECT_NE(line->find(std::to_string(kPictures - 1 - kept) + " pictures dropped"), std::string::npos)
        << *line;
}

// The pictures taken before the stop that still wait for a writer behind when the stop comes are
// written: the movie shows the screen until the stop, not only until the writer's lag began.
TEST(ScreenMovieSession, PicturesWaitingForTheWriterAtTheStopAreWritten) {
    SessionAtWork work;
    ASSERT_EQ(work.setUpError, nullptr);
    ScreenMovieSession& session = work.session;
    SerialQueue &streamQueue = work.streamQueue, &writerQueue = work.writerQueue;
    const std::filesystem::path& dir = work.dir.path();
    constexpr int kWidth = SessionAtWork::kWidth, kHeight = SessionAtWork::kHeight;

    const std::int64_t start = platform::monotonicNanos();
    session.handleFrame(test::solidFrame(kWidth, kHeight, start, 40, 40, 40));
    streamQueue.sync([] {});
    writerQueue.sync([] {});
    std::promise<void> release;
    writerQueue.async([released = release.get_future().share()] { released.wait(); });
    session.handleFrame(test::solidFrame(kWidth, kHeight, start + 300'000'000, 200, 200, 200));
    streamQueue.sync([] {});
    // The stop, as the engine makes it: its time, the stopping flag, the inputs finished.
    session.setStopTime(start + 1'000'000'000);
    work.stopping = true;
    session.markFinished();
    release.set_value();
    std::promise<std::optional<std::string>> finished;
    session.finish([&](std::optional<std::string> error) { finished.set_value(error); });
    EXPECT_EQ(finished.get_future().get(), std::nullopt);
    streamQueue.sync([] {});

    const test::DecodedMovie movie = test::decodeMovie(dir / "screen.mov");
    ASSERT_FALSE(movie.frames.empty());
    EXPECT_GT(movie.frames.back().at(kWidth / 2, kHeight / 2).r, 150)
        << "the picture before the stop was lost";
    EXPECT_NEAR(movie.duration, 1.0, 0.15);
}

// Pictures taken ahead of a compositing manager show beneath our windows what the screen beside
// shows a moment later: the log says so once for each stretch of them, with its times and count.
// A stretch ends once a second has passed without one, or at the stop.
TEST(ScreenMovieSession, PicturesTakenAheadOfTheManagerAreLoggedOncePerStretch) {
    SessionAtWork work;
    ASSERT_EQ(work.setUpError, nullptr);
    ScreenMovieSession& session = work.session;
    SerialQueue &streamQueue = work.streamQueue, &writerQueue = work.writerQueue;
    constexpr int kWidth = SessionAtWork::kWidth, kHeight = SessionAtWork::kHeight;
    std::mutex logMutex;
    std::vector<std::string> lines;
    const log::Sink previous = log::setSink([&](const log::Entry& entry) {
        std::lock_guard lock(logMutex);
        if (entry.message.find("Beneath our windows from") != std::string::npos)
            lines.push_back(entry.message);
    });

    // One picture each 0.1 s: ahead at 0–0.4 s, as drawn up to 1.9 s (the stretch ends at 1.4 s),
    // ahead again at 2.0–2.2 s with a picture as drawn between (at 2.1 s) that does not end it,
    // then as drawn until the stop at 2.5 s.
    const auto ahead = [](int i) { return i <= 4 || i == 20 || i == 22; };
    const std::int64_t start = platform::monotonicNanos();
    for (int i = 0; i < 25; ++i) {
        platform::ScreenFrame frame = solidFrame(kWidth, kHeight, start + i * 100'000'000LL, 90, 90, 90);
        frame.composedAhead = ahead(i);
        session.handleFrame(std::move(frame));
        streamQueue.sync([] {});
        if (i == 19) {
            std::lock_guard lock(logMutex);
            EXPECT_EQ(lines.size(), 1u) << "the first stretch was not logged a second after it ended";
        }
    }
    session.setStopTime(start + 2'500'000'000LL);
    session.markFinished();
    std::promise<std::optional<std::string>> finished;
    session.finish([&](std::optional<std::string> error) { finished.set_value(error); });
    EXPECT_EQ(finished.get_future().get(), std::nullopt);
    streamQueue.sync([] {});
    writerQueue.sync([] {});
    log::setSink(previous);

    ASSERT_EQ(lines.size(), 2u);
    const auto seconds = [&](int i) { return capturelog::seconds(start + i * 100'000'000LL); };
    EXPECT_NE(lines[0].find("from " + seconds(0) + "s to " + seconds(4) + "s: 5 pictures taken before"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("from " + seconds(20) + "s to " + seconds(22) + "s: 2 pictures taken before"),
              std::string::npos)
        << lines[1];
}

}  // namespace
}  // namespace vistrel

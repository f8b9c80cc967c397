#include "core/capture/ScreenMovieSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "ScreenMovieFixtures.h"
#include "TempDir.h"
#include "core/platform/common/MonotonicClock.h"

namespace vistrel {
namespace {

using test::solidFrame;

// Whether the movie has its first frame is asked on the main thread when a recording stops. The
// writer queue may then be busy encoding the frames before the stop (seconds of work on a loaded
// machine): the answer must not wait for them, or the whole application stands still.
TEST(ScreenMovieSession, TellsWhetherTheFirstFrameIsWrittenWhileTheWriterIsBusy) {
    test::TempDir dir;
    SerialQueue streamQueue("test.stream"), writerQueue("test.writer");
    std::atomic<bool> stopping{false}, paused{false};
    ScreenMovieSession session(streamQueue, writerQueue, stopping, paused);
    constexpr int kWidth = 64, kHeight = 36;
    const ScreenMovieWriter::Settings settings = test::smallSettings(kWidth, kHeight);
    session.prepare(kWidth, kHeight);
    std::promise<std::exception_ptr> setUp;
    session.setUp(dir / "screen.mov", settings, {}, [&](std::exception_ptr error) { setUp.set_value(error); });
    ASSERT_EQ(setUp.get_future().get(), nullptr);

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

}  // namespace
}  // namespace vistrel

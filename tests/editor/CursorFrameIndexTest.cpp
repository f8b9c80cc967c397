#include "core/editor/CursorFrameIndex.h"

#include <gtest/gtest.h>

#include <random>

#include "CursorTestFrames.h"

namespace vistrel {
namespace {

using Frame = CursorMetadata::CursorFrame;
using test::cursorFrame;

// The samples strictly inside (from, to) in track order, by looking at every one.
std::vector<double> bruteForce(const std::vector<Frame>& frames, double from, double to) {
    std::vector<double> times;
    for (const Frame& f : frames) {
        if (f.timestamp > from && f.timestamp < to) times.push_back(f.timestamp);
    }
    return times;
}

std::vector<double> viaIndex(const CursorFrameIndex& index, double from, double to) {
    std::vector<Frame> scratch;
    std::vector<double> times;
    for (const Frame& f : index.between(from, to, scratch)) times.push_back(f.timestamp);
    return times;
}

TEST(CursorFrameIndexTest, FindsExactlyTheSamplesInsideASpanInTrackOrder) {
    // Timer samples at 120 Hz with event samples appended a little out of order, repeated
    // timestamps, and a few wild ones, checked against a full scan over many spans.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int round = 0; round < 20; ++round) {
        std::vector<Frame> frames;
        for (int i = 0; i < 400; ++i) {
            const double t = i / 120.0;
            frames.push_back(cursorFrame(t, 0, 0));
            if (unit(random) < 0.1) frames.push_back(cursorFrame(t - 0.002 * unit(random), 0, 0));  // earlier
            if (unit(random) < 0.05) frames.push_back(cursorFrame(t, 0, 0));  // repeated
            if (round % 5 == 0 && unit(random) < 0.01) frames.push_back(cursorFrame(4 * unit(random), 0, 0));
        }
        const CursorFrameIndex index(frames);
        for (int span = 0; span < 200; ++span) {
            const double from = -0.1 + 3.6 * unit(random);
            const double to = from + 1.2 * unit(random);
            ASSERT_EQ(viaIndex(index, from, to), bruteForce(frames, from, to)) << from << " " << to;
        }
        // Spans whose ends fall exactly on sample times leave those samples out.
        ASSERT_EQ(viaIndex(index, 1.0, 1.5), bruteForce(frames, 1.0, 1.5));
    }
}

TEST(CursorFrameIndexTest, EmptyTracksAndEmptySpans) {
    const std::vector<Frame> none;
    EXPECT_TRUE(viaIndex(CursorFrameIndex(none), -1, 1).empty());
    const std::vector<Frame> frames = {cursorFrame(0, 0, 0), cursorFrame(1, 0, 0), cursorFrame(2, 0, 0)};
    const CursorFrameIndex index(frames);
    EXPECT_TRUE(viaIndex(index, 1, 1).empty());
    EXPECT_TRUE(viaIndex(index, 2, 0).empty());
    EXPECT_TRUE(viaIndex(index, 0, 1).empty());
    EXPECT_EQ(viaIndex(index, 0.5, 5), (std::vector<double>{1, 2}));
}

}  // namespace
}  // namespace vistrel

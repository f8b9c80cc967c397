#include "core/editor/InteractionClassifier.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "CursorTestFrames.h"

namespace vistrel {
namespace {

using Frame = CursorMetadata::CursorFrame;

using test::cursorFrame;

// A click at 1 s at (500, 500), then `samples` samples spread evenly over the next 0.4 s that
// move in a straight line to (500 + dx, 500 + dy); one of them may show the I-beam.
CursorMetadata clickThenMove(int samples, double dx, double dy, bool iBeam = false) {
    CursorMetadata track;
    track.frames.push_back(cursorFrame(0.5, 500, 500));
    track.frames.push_back(cursorFrame(1, 500, 500, true));
    for (int i = 1; i <= samples; ++i) {
        const double share = static_cast<double>(i) / samples;
        track.frames.push_back(cursorFrame(1 + 0.4 * share, 500 + dx * share, 500 + dy * share, false,
                                           iBeam && i == 2 ? CursorType::iBeam : CursorType::arrow));
    }
    track.frames.push_back(cursorFrame(2, 500 + dx, 500 + dy));
    return track;
}

InteractionType classifyFirst(const CursorMetadata& track) {
    return InteractionClassifier{}.classify(0, track.clickEvents(), track.frames);
}

TEST(InteractionClassifierTest, TuningValues) {
    const InteractionClassifier classifier;
    EXPECT_EQ(classifier.lookAheadWindow, 0.5);
    EXPECT_EQ(classifier.doubleClickInterval, 0.35);
    EXPECT_EQ(classifier.movementThreshold, 30);
    EXPECT_EQ(classifier.directionRatio, 1.8);
}

TEST(InteractionClassifierTest, MovementAfterTheClickDecidesTheKind) {
    struct Case {
        const char* name;
        int samples;
        double dx, dy;
        bool iBeam;
        InteractionType expected;
    };
    const Case cases[] = {
        {"40 right, 0.5 down: dy ≤ 1, so the ratio is 40", 6, 40, -0.5, false,
         InteractionType::textSelection},
        {"20 right, 25 down: ratio 0.8", 6, 20, -25, false, InteractionType::simpleClick},
        {"40 up", 6, 0, 40, false, InteractionType::dropdownBrowse},
        {"100 left, 50 down: ratio 2", 6, -100, -50, false, InteractionType::textSelection},
        {"10 right, 60 down: ratio 1/6", 6, 10, -60, false, InteractionType::dropdownBrowse},
        {"25 right: within 30 points", 6, 25, 0, false, InteractionType::simpleClick},
        {"30 right exactly: not farther than 30", 6, 30, 0, false, InteractionType::simpleClick},
        {"an I-beam among the samples, even after a long move", 6, 300, 0, true,
         InteractionType::textFieldFocus},
        {"an I-beam with exactly four samples", 4, 0, 0, true, InteractionType::textFieldFocus},
        {"three samples say nothing, whatever the movement", 3, 300, 0, true, InteractionType::simpleClick},
        {"no samples at all", 0, 0, 0, false, InteractionType::simpleClick},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classifyFirst(clickThenMove(c.samples, c.dx, c.dy, c.iBeam)), c.expected) << c.name;
    }
}

TEST(InteractionClassifierTest, OnlySamplesStrictlyInsideTheLookAheadWindowCount) {
    // Samples exactly at the click time and exactly 0.5 s later are outside the window.
    CursorMetadata track;
    track.frames = {cursorFrame(1, 0, 0, true), cursorFrame(1, 0, 0),
                    cursorFrame(1.1, 20, 0),    cursorFrame(1.2, 40, 0),
                    cursorFrame(1.3, 60, 0),    cursorFrame(1.5, 80, 0, false, CursorType::iBeam)};
    EXPECT_EQ(classifyFirst(track), InteractionType::simpleClick);  // three inside
    track.frames.insert(track.frames.begin() + 5, cursorFrame(1.4, 80, 0));
    EXPECT_EQ(classifyFirst(track), InteractionType::textSelection);  // four inside, last at 80 right
}

TEST(InteractionClassifierTest, DoubleClicksNeedTheNextClickSoonAndClose) {
    struct Case {
        double secondTime, secondX;
        InteractionType expected;
    };
    const Case cases[] = {
        {1.2, 510, InteractionType::doubleClick},  // 0.2 s, 10 points
        {1.34, 519, InteractionType::doubleClick},
        {1.35, 510, InteractionType::simpleClick},  // not sooner than 0.35 s
        {1.2, 520, InteractionType::simpleClick},   // not closer than 20 points
    };
    for (const Case& c : cases) {
        CursorMetadata track;
        track.frames = {cursorFrame(1, 500, 500, true), cursorFrame(1.1, 500, 500),
                        cursorFrame(c.secondTime, c.secondX, 500, true)};
        const auto clicks = track.clickEvents();
        ASSERT_EQ(clicks.size(), 2u);
        EXPECT_EQ(InteractionClassifier{}.classify(0, clicks, track.frames), c.expected)
            << c.secondTime << " " << c.secondX;
        // The last click has no next click and too few samples after it.
        EXPECT_EQ(InteractionClassifier{}.classify(1, clicks, track.frames), InteractionType::simpleClick);
    }
}

TEST(InteractionClassifierTest, FramesOutOfOrderAreClassifiedLikeSortedOnes) {
    CursorMetadata track = clickThenMove(6, 0, 40);
    // A sample appended after its neighbour although taken a hair earlier.
    std::swap(track.frames[3], track.frames[4]);
    const auto clicks = track.clickEvents();
    EXPECT_EQ(InteractionClassifier{}.classify(0, clicks, track.frames), InteractionType::dropdownBrowse);
    // The last sample in track order decides the movement, not the latest in time.
    CursorMetadata late = clickThenMove(6, 0, 40);
    late.frames.insert(late.frames.end() - 1, cursorFrame(1.05, 500, 500));
    EXPECT_EQ(InteractionClassifier{}.classify(0, late.clickEvents(), late.frames),
              InteractionType::simpleClick);
}

TEST(InteractionClassifierTest, AClickIndexOutsideTheListIsRefused) {
    const CursorMetadata track = clickThenMove(6, 0, 40);
    EXPECT_THROW(InteractionClassifier{}.classify(1, track.clickEvents(), track.frames), std::out_of_range);
    EXPECT_THROW(InteractionClassifier{}.classify(0, {}, {}), std::out_of_range);
}

TEST(InteractionClassifierTest, RawTextsAreTheCaseNames) {
    const char* texts[] = {"simpleClick",    "doubleClick",    "textSelection",
                           "dropdownBrowse", "textFieldFocus", "dwell"};
    for (size_t i = 0; i < allInteractionTypes.size(); ++i) {
        EXPECT_EQ(rawValue(allInteractionTypes[i]), texts[i]);
        EXPECT_EQ(interactionTypeFromRawValue(texts[i]), allInteractionTypes[i]);
    }
    EXPECT_FALSE(interactionTypeFromRawValue("SimpleClick").has_value());
}

}  // namespace
}  // namespace vistrel

// The buffers kept ready for the next screen stream: a stream of the display they were made on
// takes them over and shows the screen as it is when it reads it, not as it was when they were
// made; a stream of larger pictures, or of another display, leaves them; once taken, they are
// made again when asked for.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "HeldScreenBuffers.h"
#include "PrivateDisplay.h"
#include "TestEnvironment.h"
#include "TestScreen.h"
#include "core/platform/x11/ScreenCapture.h"
#include "core/support/CaptureExclusion.h"

namespace vistrel {
namespace {

using namespace std::chrono_literals;

// A stream of `area` (pictures of `width` × `height`, the area's size unless given) that keeps the
// colour (0xRRGGBB) at the middle of the area in its last picture.
class Watched {
public:
    explicit Watched(const platform::PixelRect& area, int width = 0, int height = 0, bool leavesMarkedOut = false) {
        platform::ScreenStreamConfiguration configuration;
        if (leavesMarkedOut) configuration.exclusionProperty = capture_exclusion::kPropertyName;
        configuration.sourceRect = area;
        configuration.width = width ? width : area.width;
        configuration.height = height ? height : area.height;
        configuration.frameRate = 30;
        const int x = area.width / 2, y = area.height / 2;
        stream_ = platform::makeScreenStream(
            configuration,
            [this, x, y](platform::ScreenFrame frame) {
                if (frame.status != platform::FrameStatus::complete) return;
                const std::uint8_t* p = frame.pixels.get() + y * frame.stride + x * 4;
                std::lock_guard lock(mutex_);
                colour_ = static_cast<std::uint32_t>(p[2] << 16 | p[1] << 8 | p[0]);
            },
            {});
        stream_->start();
    }
    ~Watched() { stream_->stop(); }
    std::optional<std::uint32_t> colour() const {
        std::lock_guard lock(mutex_);
        return colour_;
    }
    bool waitForColour() const {
        return test::waitUntil([&] { return colour().has_value(); }, 20s);
    }

private:
    mutable std::mutex mutex_;
    std::optional<std::uint32_t> colour_;
    std::unique_ptr<platform::ScreenStream> stream_;
};

TEST(ScreenStandby, AStreamOfItsDisplayTakesTheBuffersAndShowsTheScreenAsItIsThen) {
    if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
    constexpr platform::PixelRect kArea{1500, 860, 64, 48};
    test::TestWindow window(kArea.x, kArea.y, kArea.width, kArea.height, 200, 30, 90);
    const auto standby = platform::makeScreenStandby();
    standby->keep(320, 200);
    ASSERT_TRUE(test::waitUntil([&] { return standby->ready(); }, 20s));
    // The buffers were written with the screen's top left: the picture is read anew.
    window.fill(30, 160, 60);

    {
        const Watched larger(kArea, 400, 200);
        ASSERT_TRUE(larger.waitForColour());
        EXPECT_EQ(*larger.colour(), 0x1ea03cu);
        EXPECT_TRUE(standby->ready()) << "pictures larger than the buffers kept: not taken";
    }
    {
        const Watched fitting(kArea);
        EXPECT_FALSE(standby->ready()) << "taken by a stream whose pictures fit";
        ASSERT_TRUE(fitting.waitForColour());
        EXPECT_EQ(*fitting.colour(), 0x1ea03cu);
        window.fill(90, 90, 220);
        EXPECT_TRUE(test::waitUntil([&] { return fitting.colour() == 0x5a5adcu; }, 20s)) << "and follows it";
    }
    standby->keep(320, 200);
    EXPECT_TRUE(test::waitUntil([&] { return standby->ready(); }, 20s)) << "made again";
    standby->keep(0, 0);
    EXPECT_TRUE(test::waitUntil([&] { return !standby->ready(); }, 20s)) << "let go";
}

// Letting go of the buffers frees them: the X server holds the pixmap no more and the shared
// segment is gone, whether the standby is asked for nothing or goes itself.
TEST(ScreenStandby, LettingGoFreesThePixmapAndTheSharedSegment) {
    if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
    constexpr int kWidth = 320, kHeight = 200;
    constexpr std::uint64_t kBytes = std::uint64_t{kWidth} * kHeight * 4;
    const auto held = [] { return test::heldScreenBuffers().value_or(test::HeldScreenBuffers{}); };
    ASSERT_TRUE(test::heldScreenBuffers()) << "the X server has no X-Resource extension";
    for (const bool byDestruction : {false, true}) {
        SCOPED_TRACE(byDestruction ? "the standby goes" : "asked for nothing");
        const test::HeldScreenBuffers before = held();
        auto standby = platform::makeScreenStandby();
        standby->keep(kWidth, kHeight);
        ASSERT_TRUE(test::waitUntil([&] { return standby->ready(); }, 20s));
        const test::HeldScreenBuffers kept = held();
        EXPECT_GE(kept.pixmapBytes, before.pixmapBytes + kBytes) << "a pixmap of a picture's size";
        EXPECT_GT(kept.sharedSegments, before.sharedSegments) << "a shared segment";

        if (byDestruction)
            standby.reset();
        else
            standby->keep(0, 0);
        EXPECT_TRUE(test::waitUntil(
            [&] {
                const test::HeldScreenBuffers now = held();
                return now.pixmapBytes <= before.pixmapBytes && now.pixmaps <= before.pixmaps &&
                       now.sharedSegments <= before.sharedSegments;
            },
            20s))
            << "still held: " << held().pixmaps << " pixmaps of " << held().pixmapBytes << " bytes, "
            << held().sharedSegments << " shared segments (before: " << before.pixmaps << ", "
            << before.pixmapBytes << ", " << before.sharedSegments << ")";
        if (standby) {
            EXPECT_FALSE(standby->ready());
        }
    }
}

// The picture composed where a kept-out window lies is composed in what the standby kept too:
// there the recorded window beneath shows.
TEST(ScreenStandby, APictureComposedBeneathAKeptOutWindowShowsWhatLiesBeneath) {
    if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
    constexpr platform::PixelRect kArea{1400, 700, 160, 120};
    test::TestWindow recorded(kArea.x + 20, kArea.y + 20, 120, 80, 40, 160, 60);
    test::TestWindow keptOut(kArea.x + 60, kArea.y + 40, 60, 40, 220, 30, 30, true);
    const auto standby = platform::makeScreenStandby();
    standby->keep(kArea.width, kArea.height);
    ASSERT_TRUE(test::waitUntil([&] { return standby->ready(); }, 20s));

    const Watched stream(kArea, 0, 0, true);
    EXPECT_FALSE(standby->ready()) << "taken";
    ASSERT_TRUE(stream.waitForColour());
    EXPECT_EQ(*stream.colour(), 0x28a03cu);
    recorded.fill(90, 90, 220);
    EXPECT_TRUE(test::waitUntil([&] { return stream.colour() == 0x5a5adcu; }, 20s)) << "and follows it";
}

TEST(ScreenStandby, BuffersKeptOnOneDisplayAreLeftToItsStreams) {
    if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
    constexpr platform::PixelRect kArea{100, 100, 64, 48};
    test::TestWindow onOurs(kArea.x, kArea.y, kArea.width, kArea.height, 200, 30, 90);
    const auto standby = platform::makeScreenStandby();
    standby->keep(320, 200);
    ASSERT_TRUE(test::waitUntil([&] { return standby->ready(); }, 20s));

    test::PrivateDisplay::Options options;
    options.width = 640;
    options.height = 480;
    test::PrivateDisplay other(options);
    ASSERT_FALSE(other.name().empty()) << other.error();
    {
        const test::DisplaySwitch onIt(other.name());
        EXPECT_FALSE(standby->ready()) << "kept for another display";
        test::TestWindow onOther(kArea.x, kArea.y, kArea.width, kArea.height, 40, 200, 200);
        const Watched stream(kArea);
        ASSERT_TRUE(stream.waitForColour());
        EXPECT_EQ(*stream.colour(), 0x28c8c8u) << "the picture is of the display the stream was made on";
    }
    EXPECT_TRUE(standby->ready()) << "left to the display they were made on";
}

}  // namespace
}  // namespace vistrel

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "TestEnvironment.h"
#include "TestScreen.h"
#include "core/platform/x11/ScreenCapture.h"

namespace vistrel {
namespace {

using namespace std::chrono_literals;

// The screen stream on the test X server: a tick that follows a change of the screen captures
// it (the change is never taken for an idle tick), and ticks of a still screen deliver idle
// frames without pixels.
TEST(ScreenStream, EveryChangeIsCapturedAndAStillScreenStaysIdle) {
    const auto display = test::xDisplay();
    if (!display) GTEST_SKIP() << "needs the X server of scripts/test";
    setenv("DISPLAY", display->c_str(), 1);
    constexpr int kLeft = 1500, kTop = 300, kSide = 64;
    test::TestWindow window(kLeft, kTop, kSide, kSide, 0, 0, 0);

    std::mutex mutex;
    std::vector<std::uint32_t> pictures;  // the window's colour in each complete frame
    platform::ScreenStreamConfiguration configuration;
    configuration.sourceRect = {kLeft - 16, kTop - 16, kSide + 32, kSide + 32};
    configuration.width = configuration.sourceRect.width;
    configuration.height = configuration.sourceRect.height;
    configuration.frameRate = 30;
    auto stream = platform::makeScreenStream(
        configuration,
        [&](platform::ScreenFrame frame) {
            if (frame.status != platform::FrameStatus::complete) {
                EXPECT_EQ(frame.pixels, nullptr);
                return;
            }
            const std::uint8_t* p =
                frame.pixels.get() + (16 + kSide / 2) * frame.stride + (16 + kSide / 2) * 4;
            std::lock_guard lock(mutex);
            pictures.push_back(static_cast<std::uint32_t>(p[2] << 16 | p[1] << 8 | p[0]));
        },
        {});
    auto count = [&] {
        std::lock_guard lock(mutex);
        return pictures.size();
    };
    stream->start();
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(count(), 1u) << "only the first tick of a still screen captures";

    std::vector<std::uint32_t> colours;
    for (int i = 1; i <= 12; ++i) {
        const int r = 20 * i, g = 255 - 20 * i, b = (i % 2) * 200;
        colours.push_back(static_cast<std::uint32_t>(r << 16 | g << 8 | b));
        window.fill(r, g, b);  // returns once the server has drawn it
        std::this_thread::sleep_for(150ms);
    }
    const std::size_t afterChanges = count();
    std::this_thread::sleep_for(600ms);
    stream->stop();
    EXPECT_EQ(count(), afterChanges) << "a still screen again: idle ticks";
    const auto statistics = stream->statistics();
    EXPECT_EQ(statistics.completeFrames, count());
    EXPECT_GT(statistics.idleFrames, 20u);

    // Every colour the window showed is in the captured pictures, in order.
    std::lock_guard lock(mutex);
    std::size_t next = 0;
    for (std::uint32_t picture : pictures)
        if (next < colours.size() && picture == colours[next]) ++next;
    EXPECT_EQ(next, colours.size()) << "changes captured: " << next << " of " << colours.size();
}

}  // namespace
}  // namespace vistrel

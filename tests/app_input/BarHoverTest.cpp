// The bar's controls are drawn hovered only while the pointer is over them, read on the screen
// itself (the real application on an X server of the test's own with openbox, at 1× and 2×). After
// a recording stopped with a click on Stop, the toolbar comes back in the recording bar's place and
// the bar then centres itself at its own width under the still pointer: only the control under the
// pointer may show its chip, none elsewhere; and once the pointer leaves the bar in one jump, no
// control shows one.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QThread>

#include "PrivateDisplay.h"
#include "RunningApp.h"
#include "ScreenAsSeen.h"
#include "TempDir.h"
#include "TestEnvironment.h"

namespace vistrel {
namespace {

using test::describe;

struct HoverCase {
    const char* name;
    int scale;
};

class BarHover : public ::testing::TestWithParam<HoverCase> {};

TEST_P(BarHover, OnlyTheControlUnderThePointerIsDrawnHoveredAfterAStopAndNoneOnceItLeaves) {
    const auto pulse = test::pulseServer();
    if (!test::xDisplay() || !pulse) GTEST_SKIP() << "needs the test environment (scripts/test)";
    const int scale = GetParam().scale;
    test::PrivateDisplay::Options options;
    options.width = 1920;
    options.height = 1080;
    options.windowManager = true;
    test::PrivateDisplay display(options);
    ASSERT_FALSE(display.name().empty()) << display.error();
    test::ScreenAsSeen screen(display.name(), false);
    ASSERT_TRUE(screen.connected());
    screen.paintDesktop(test::kDesktopColour);

    test::TempDir home;
    QProcessEnvironment extra = test::recordingHome(home.path(), *pulse);
    if (scale != 1) extra.insert("QT_SCALE_FACTOR", QString::number(scale));
    test::RunningApp app(display.name(), home.path(), {}, extra);
    ASSERT_TRUE(app.started());
    const QString bar = app.waitForWindow("Record");
    ASSERT_FALSE(bar.isEmpty()) << app.output().toStdString();
    const auto placed = [&](const QRect& g) {
        return g.x() == (options.width / scale - g.width() / scale) / 2 * scale &&
               g.y() == (test::bar::kFaceTop - test::bar::kRoomTop) * scale;
    };
    const std::optional<QRect> toolbar = app.waitForGeometry(bar, placed);
    ASSERT_TRUE(toolbar && placed(*toolbar)) << describe(toolbar);

    // A row across the face 6 points below its top: inside every control's chip (36 points high,
    // 5 below the face's top), above every symbol, caption and the close button's circle.
    const int row = (test::bar::kFaceTop + 6) * scale;
    const int left = toolbar->left() + test::bar::kRoomLeft * scale, right = toolbar->right() - 20 * scale;
    const auto readRow = [&] {
        std::vector<std::uint32_t> pixels;
        for (int x = left; x <= right; x += scale) pixels.push_back(screen.pixel(x, row));
        return pixels;
    };
    const QPoint away(5, options.height - 5);
    const auto waitFor = [](const std::function<bool()>& condition) {
        QElapsedTimer clock;
        clock.start();
        while (!condition() && clock.elapsed() < 20000) QThread::msleep(20);
        return condition();
    };
    // Where the row differs from `expected`, away from `skipAround` (none: everywhere).
    const auto differences = [&](const std::vector<std::uint32_t>& expected, std::optional<int> skipAround) {
        std::string where;
        const std::vector<std::uint32_t> now = readRow();
        for (std::size_t i = 0; i < now.size() && i < expected.size(); ++i) {
            const int x = left + static_cast<int>(i) * scale;
            if (skipAround && std::abs(x - *skipAround) <= 60 * scale) continue;
            if (now[i] != expected[i] && where.size() < 200) where += std::to_string(x) + " ";
        }
        return where;
    };

    // A first recording, so that the Export button looks as it will after the next one.
    const auto recordAndStop = [&] {
        const std::optional<QRect> idle = app.waitForGeometry(bar, placed);
        app.click(test::bar::recordButton(*idle, scale));
        const auto recordingFace = [&](const QRect& g) { return g.width() < idle->width() && placed(g); };
        const std::optional<QRect> recording = app.waitForGeometry(bar, recordingFace);
        if (!recording || !recordingFace(*recording)) return std::optional<QPoint>();
        const QPoint stop = test::bar::stopButton(*recording, scale);
        app.click(stop);
        const std::optional<QRect> back =
            app.waitForGeometry(bar, [&](const QRect& g) { return g.width() == idle->width() && placed(g); });
        if (!back || back->width() != idle->width()) return std::optional<QPoint>();
        return std::optional<QPoint>(stop);
    };
    ASSERT_TRUE(recordAndStop()) << app.output().toStdString();
    app.xdotool({"mousemove", QString::number(away.x()), QString::number(away.y())});
    // Nothing hovered: the row as it stays.
    std::vector<std::uint32_t> resting = readRow();
    ASSERT_TRUE(waitFor([&] {
        const std::vector<std::uint32_t> now = readRow();
        const bool still = now == resting;
        resting = now;
        return still;
    }));

    const std::optional<QPoint> pointer = recordAndStop();
    ASSERT_TRUE(pointer) << "the second recording did not start and stop\n" << app.output().toStdString();
    EXPECT_TRUE(waitFor([&] { return differences(resting, pointer->x()).empty(); }))
        << "chips drawn away from the pointer (at " << pointer->x() << "), at x " << differences(resting, pointer->x());

    app.xdotool({"mousemove", QString::number(away.x()), QString::number(away.y())});
    EXPECT_TRUE(waitFor([&] { return differences(resting, std::nullopt).empty(); }))
        << "chips drawn with the pointer off the bar, at x " << differences(resting, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Scales, BarHover, ::testing::Values(HoverCase{"Openbox", 1}, HoverCase{"OpenboxScaledTwice", 2}),
                         [](const ::testing::TestParamInfo<HoverCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vistrel

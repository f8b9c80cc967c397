// The bar's controls are drawn hovered only while the pointer is over them, read on the screen
// itself (the real application on an X server of the test's own with openbox, at 1× and 2×). After
// a recording stopped with a click on Stop, the toolbar comes back in the recording bar's place and
// the bar then centres itself at its own width under the still pointer: only the control under the
// pointer may show its chip, none elsewhere; and once the pointer leaves the bar in one jump, no
// control shows one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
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

void PrintTo(const HoverCase& c, std::ostream* out) { *out << c.name; }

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

    // A row across the face 6 points below its top, clear of its rounded ends: inside every
    // control's chip (36 points high, 5 below the face's top), above every symbol, caption,
    // divider and the close button's circle. Without a chip it is the face's colour throughout.
    const int row = (test::bar::kFaceTop + 6) * scale;
    const auto chipsAt = [&](const QRect& g, std::optional<int> skipAround) {
        std::vector<std::pair<int, std::uint32_t>> pixels;
        for (int x = g.left() + 36 * scale; x <= g.right() - 36 * scale; x += scale)
            if (!skipAround || std::abs(x - *skipAround) > 60 * scale)
                pixels.emplace_back(x, screen.pixel(x, row));
        std::map<std::uint32_t, int> counts;
        for (const auto& [x, colour] : pixels) ++counts[colour];
        std::uint32_t face = 0;
        int most = 0;
        for (const auto& [colour, count] : counts)
            if (count > most) std::tie(face, most) = std::tie(colour, count);
        std::string chips;
        for (const auto& [x, colour] : pixels)
            if (colour != face && chips.size() < 200) chips += std::to_string(x) + " ";
        return chips;
    };
    const auto waitFor = [](const std::function<bool()>& condition) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 20000) {
            if (condition()) return true;
            QThread::msleep(20);
        }
        return false;
    };

    app.click(test::bar::recordButton(*toolbar, scale));
    const auto recordingFace = [&](const QRect& g) { return g.width() < toolbar->width() && placed(g); };
    const std::optional<QRect> recording = app.waitForGeometry(bar, recordingFace);
    ASSERT_TRUE(recording && recordingFace(*recording))
        << "no recording bar after a click on Record: " << describe(recording) << "\n"
        << app.output().toStdString();
    const QPoint stop = test::bar::stopButton(*recording, scale);
    app.click(stop);
    const auto toolbarFace = [&](const QRect& g) { return g.width() == toolbar->width() && placed(g); };
    const std::optional<QRect> back = app.waitForGeometry(bar, toolbarFace);
    ASSERT_TRUE(back && toolbarFace(*back)) << "no toolbar after a click on Stop: " << describe(back) << "\n"
                                            << app.output().toStdString();
    EXPECT_TRUE(waitFor([&] { return chipsAt(*back, stop.x()).empty(); }))
        << "chips drawn away from the still pointer (at " << stop.x() << "), at x "
        << chipsAt(*back, stop.x());

    const QPoint away(5, options.height - 5);
    app.xdotool({"mousemove", QString::number(away.x()), QString::number(away.y())});
    EXPECT_TRUE(waitFor([&] { return chipsAt(*back, std::nullopt).empty(); }))
        << "chips drawn with the pointer off the bar, at x " << chipsAt(*back, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Scales, BarHover,
                         ::testing::Values(HoverCase{"Openbox", 1}, HoverCase{"OpenboxScaledTwice", 2}),
                         [](const ::testing::TestParamInfo<HoverCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vistrel

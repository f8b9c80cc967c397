// The export window's scrub bar on the test X server, driven as a user drives a movie player's
// (XTest through xdotool): a click anywhere in the bar seeks to that point, a drag of the handle
// seeks where it is dropped, the time following the handle while it is dragged and the picture
// showing the key picture at or before it (a movie player's quick picture: no decoding of the
// pictures between), the picture at the time itself once dropped; and with the keyboard on the bar
// Page Up and Page Down step a page (a hundredth of the movie), the arrow keys a step.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include "ExportTestSupport.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "designkit/OrvaneApplicationStyle.h"
#include "media/TestMedia.h"
#include "views/export/ExportSettingsModel.h"
#include "views/export/ExportSettingsState.h"
#include "views/export/ExportSettingsView.h"
#include "views/export/PreviewPlayer.h"

namespace vistrel::views {
namespace {

namespace fs = std::filesystem;
namespace tm = test::media;
using test::waitFor;

// One xdotool run: its moves reach the server before its clicks (on one connection). (--sync would
// wait for ever for a move to where the pointer is already.)
void xdotool(const std::string& display, const std::string& arguments) {
    const std::string command = "DISPLAY=" + display + " xdotool " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::string point(const QPoint& at) { return std::to_string(at.x()) + " " + std::to_string(at.y()); }

// Where the handle's centre stands (global) when the bar shows `value`.
QPoint handleCentreAt(QSlider& bar, int value) {
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = option.sliderValue = value;
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    const QRect handle =
        bar.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &bar);
    return bar.mapToGlobal(handle.center());
}

TEST(PreviewScrubX11Test, AClickSeeksToItsPointADragWhereItIsDroppedAndKeysStepByPages) {
    const auto display = test::xDisplay();
    if (!display || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the test X server";
    designkit::applyOrvaneApplicationStyle(*qApp);
    test::TempDir recordings;
    const fs::path folder = recordings / "Recording_Scrub";
    fs::create_directories(folder);
    tm::MovieSpec spec = test::smallScreenMovie(false);
    spec.seconds = 20;
    spec.frameTimes = {0, 5, 10, 15};
    spec.keyFrameInterval = 2;  // the pictures at 0 and 10 s are key pictures
    tm::makeMovie(folder / "screen.mov", spec);

    auto model = ExportSettingsModel::create(folder);
    ExportSettingsView view(model);
    view.setGeometry(40, 40, 900, 760);
    view.show();
    view.activateWindow();
    PreviewPlayer* player = view.player();
    ASSERT_TRUE(waitFor([&] { return view.isActiveWindow() && player->duration() > 0; }));
    auto* transport = view.findChild<PreviewTransport*>();
    ASSERT_NE(transport, nullptr);
    QSlider& bar = *transport->scrubBar();
    ASSERT_TRUE(waitFor([&] { return bar.isEnabled(); }));
    int shown = -1;  // the picture the preview shows (of the four)
    QObject::connect(player, &PreviewPlayer::frameReady, &view,
                     [&](const QImage& frame) { shown = test::pictureIndex(frame, 4); });
    const double duration = player->duration();
    // The position shown and the player's both stand at `value` (thousandths of the movie), or
    // within the pixel a click or drop lands on (`near`).
    const auto standsAt = [&](int value, int near = 0) {
        return std::abs(bar.value() - value) <= near &&
               std::abs(player->position() - duration * bar.value() / 1000.0) < 1e-6;
    };
    constexpr int kPixel = 2;

    // A click in the bar, far from the handle, puts the handle's centre there and seeks to it.
    xdotool(*display, "mousemove " + point(handleCentreAt(bar, 250)) + " click 1");
    ASSERT_TRUE(waitFor([&] { return standsAt(250, kPixel); }))
        << "at " << bar.value() << " (" << player->position() << " s) after a click at a quarter";
    xdotool(*display, "mousemove " + point(handleCentreAt(bar, 610)) + " click 1");
    ASSERT_TRUE(waitFor([&] { return standsAt(610, kPixel); })) << bar.value();

    // A drag of the handle: while it is held, the time shows where the handle stands and the key
    // picture at or before it shows; it seeks where it is dropped, showing the picture there.
    const auto pictureAt = [&](int value, int step = 1) {
        int picture = 0;
        for (int i = 0; i < static_cast<int>(spec.frameTimes.size()); i += step)
            if (spec.frameTimes[i] <= duration * value / 1000.0) picture = i;
        return picture;
    };
    const auto keyPictureAt = [&](int value) { return pictureAt(value, spec.keyFrameInterval); };
    xdotool(*display, "mousemove " + point(handleCentreAt(bar, 610)) + " mousedown 1");
    for (const int value : {650, 1000, 300, 400}) {
        xdotool(*display, "mousemove " + point(handleCentreAt(bar, value)));
        const auto timeShown = [&] {
            return transport->timeLabel()->text().startsWith(
                QString::fromStdString(formatDuration(duration * bar.value() / 1000.0) + " /"));
        };
        EXPECT_TRUE(waitFor([&] { return std::abs(bar.value() - value) <= kPixel && timeShown(); }))
            << "held at " << value << ": the bar at " << bar.value() << ", the time "
            << transport->timeLabel()->text().toStdString();
        EXPECT_TRUE(waitFor([&] { return shown == keyPictureAt(bar.value()); }))
            << "held at " << value << ": picture " << shown << " shows, not " << keyPictureAt(bar.value());
    }
    ASSERT_NE(keyPictureAt(400), pictureAt(400));
    xdotool(*display, "mouseup 1");
    ASSERT_TRUE(waitFor([&] { return standsAt(400, kPixel); })) << bar.value();
    EXPECT_TRUE(waitFor([&] { return shown == pictureAt(400); }))
        << "dropped: picture " << shown << " shows, not " << pictureAt(400);

    // With the keyboard on the bar: pages of a hundredth, steps of a thousandth.
    bar.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitFor([&] { return bar.hasFocus(); }));
    const int dropped = bar.value();
    const struct {
        const char* key;
        int value;
    } keys[] = {{"Page_Up", 10}, {"Page_Up", 20}, {"Page_Down", 10}, {"Right", 11}, {"Left", 10}};
    for (const auto& key : keys) {
        xdotool(*display, std::string("key ") + key.key);
        EXPECT_TRUE(waitFor([&] { return standsAt(dropped + key.value); }))
            << key.key << ": at " << bar.value() << ", " << player->position() << " s";
    }
}

}  // namespace
}  // namespace vistrel::views

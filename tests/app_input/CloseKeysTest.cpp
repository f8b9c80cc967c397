// The keys that close a window of the real application, typed through XTest on an X server of the
// test's own with openbox: Escape closes Settings (as it closes a popover and the feedback sheet),
// also while one of its controls holds the keyboard; Close Window (Ctrl+W) closes the feedback
// sheet as its Cancel does, and only the sheet: the bar it was shown over, and Settings open
// beside it, stay.
#include <gtest/gtest.h>

#include "PrivateDisplay.h"
#include "RunningApp.h"
#include "TempDir.h"
#include "TestEnvironment.h"

namespace vistrel {
namespace {

TEST(CloseKeys, EscapeClosesSettingsAndCloseWindowClosesTheFeedbackSheet) {
    const auto pulse = test::pulseServer();
    if (!test::xDisplay() || !pulse) GTEST_SKIP() << "needs the test environment (scripts/test)";
    test::PrivateDisplay::Options options;
    options.width = 1280;
    options.height = 800;
    options.windowManager = true;
    test::PrivateDisplay display(options);
    ASSERT_FALSE(display.name().empty()) << display.error();
    test::TempDir home;
    test::RunningApp app(display.name(), home.path(), {}, test::recordingHome(home.path(), *pulse));
    ASSERT_TRUE(app.started());
    const QString bar = app.waitForWindow("Record");
    ASSERT_FALSE(bar.isEmpty()) << app.output().toStdString();
    const auto openSettings = [&] {
        app.key(bar, "ctrl+comma");
        return app.waitForWindow("Settings");
    };

    // Escape in Settings, holding the keyboard itself, and with Tab on one of its controls.
    for (const int tabs : {0, 1, 2}) {
        const QString settings = openSettings();
        ASSERT_FALSE(settings.isEmpty()) << app.output().toStdString();
        for (int i = 0; i < tabs; ++i) app.key(settings, "Tab");
        app.key(settings, "Escape");
        EXPECT_TRUE(app.waitForWindowGone(settings)) << "Escape after " << tabs << " Tab left Settings open";
    }

    // Ctrl+W in the feedback sheet over the bar, with Settings open beside it.
    const QString settings = openSettings();
    ASSERT_FALSE(settings.isEmpty()) << app.output().toStdString();
    app.key(bar, "ctrl+question");
    const QString sheet = app.waitForWindow("Send Feedback");
    ASSERT_FALSE(sheet.isEmpty()) << app.output().toStdString();
    app.key(sheet, "ctrl+w");
    EXPECT_TRUE(app.waitForWindowGone(sheet)) << "Ctrl+W left the feedback sheet open";
    EXPECT_TRUE(app.windowsTitled("Record").contains(bar)) << "the bar went with the sheet";
    EXPECT_TRUE(app.windowsTitled("Settings").contains(settings)) << "Settings went with the sheet";
    // The bar takes the keyboard again: the sheet let go of it.
    app.key(bar, "ctrl+question");
    const QString again = app.waitForWindow("Send Feedback");
    ASSERT_FALSE(again.isEmpty()) << "no feedback sheet after the one Ctrl+W closed";
    app.key(again, "Escape");
    EXPECT_TRUE(app.waitForWindowGone(again));
}

}  // namespace
}  // namespace vistrel

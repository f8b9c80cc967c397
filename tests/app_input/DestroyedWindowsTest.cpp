// Windows of the real application that another client destroys (`xdotool windowclose`, an
// XDestroyWindow, as some desktop tools close windows), on an X server of the test's own with
// openbox: each is closed as if its user had closed it, and opening it again shows a new one —
// the export window after the next recording, the settings window from its command, an editor
// from the next launch that names its document.
#include <gtest/gtest.h>

#include <filesystem>

#include "PrivateDisplay.h"
#include "RunningApp.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "core/editor/OrvaneProject.h"

namespace vistrel {
namespace {

using test::describe;

TEST(DestroyedWindows, AWindowAnotherClientDestroysIsClosedAndOpensAnew) {
    const auto pulse = test::pulseServer();
    if (!test::xDisplay() || !pulse) GTEST_SKIP() << "needs the test environment (scripts/test)";
    test::PrivateDisplay::Options options;
    options.width = 1280;
    options.height = 800;
    options.windowManager = true;
    test::PrivateDisplay display(options);
    ASSERT_FALSE(display.name().empty()) << display.error();

    test::TempDir home;
    OrvaneProject project;
    project.clips.push_back(VideoClip::screenRecording("Screen", std::nullopt, 4));
    const std::filesystem::path document = home / "Demo.vistrel";
    saveProjectFile(project, document);
    const QProcessEnvironment extra = test::recordingHome(home.path(), *pulse);
    test::RunningApp app(display.name(), home.path(), {QString::fromStdString(document.string())}, extra);
    ASSERT_TRUE(app.started());
    const QString bar = app.waitForWindow("Record");
    ASSERT_FALSE(bar.isEmpty()) << app.output().toStdString();
    const auto placed = [&](const QRect& g) { return test::bar::placed(g, options.width); };
    const std::optional<QRect> toolbar = app.waitForGeometry(bar, placed);
    ASSERT_TRUE(toolbar && placed(*toolbar)) << describe(toolbar);

    const auto destroy = [&](const QString& title) {
        const QString window = app.waitForWindow(title);
        if (window.isEmpty()) return false;
        app.xdotool({"windowclose", window});
        return app.waitForWindowGone(window);
    };

    // A recording through the bar opens the export window.
    const auto record = [&] {
        const std::optional<QRect> idle = app.waitForGeometry(bar, placed);
        if (!idle) return false;
        app.click(test::bar::recordButton(*idle));
        const auto recordingFace = [&](const QRect& g) { return g.width() < idle->width() && placed(g); };
        if (!app.waitForGeometry(bar, recordingFace).has_value()) return false;
        const std::optional<QRect> recording = app.geometry(bar);
        if (!recording || !recordingFace(*recording)) return false;
        app.click(test::bar::stopButton(*recording));
        return true;
    };

    {
        SCOPED_TRACE("the export window");
        ASSERT_TRUE(record()) << app.output().toStdString();
        ASSERT_TRUE(destroy("Export to Final Cut Pro")) << app.output().toStdString();
        ASSERT_TRUE(record()) << app.output().toStdString();
        EXPECT_FALSE(app.waitForWindow("Export to Final Cut Pro").isEmpty())
            << "no export window after the next recording\n"
            << app.output().toStdString();
    }
    {
        SCOPED_TRACE("the settings window");
        app.key(bar, "ctrl+comma");
        ASSERT_TRUE(destroy("Settings")) << app.output().toStdString();
        app.key(bar, "ctrl+comma");
        EXPECT_FALSE(app.waitForWindow("Settings").isEmpty()) << app.output().toStdString();
    }
    {
        SCOPED_TRACE("an editor");
        ASSERT_TRUE(destroy("Demo")) << app.output().toStdString();
        // A second launch naming the document hands it to the running application.
        test::RunningApp again(display.name(), home.path(), {QString::fromStdString(document.string())},
                               extra);
        EXPECT_FALSE(app.waitForWindow("Demo").isEmpty()) << app.output().toStdString();
    }
}

}  // namespace
}  // namespace vistrel

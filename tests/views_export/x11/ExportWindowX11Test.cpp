// The export window on the test X server, driven with real pointer clicks (XTest through
// xdotool): a chip opens its tab, a webcam marker moves the webcam, the GIF export runs from
// its button and its result is offered.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>

#include "ExportTestSupport.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "media/TestMedia.h"
#include "views/export/ExportSettingsView.h"

namespace vistrel::views {
namespace {

namespace fs = std::filesystem;
namespace tm = test::media;
using test::waitFor;

QAbstractButton* button(QWidget* root, const QString& name) {
    for (auto* b : root->findChildren<QAbstractButton*>())
        if (b->accessibleName() == name && b->isVisible()) return b;
    return nullptr;
}

// A real click at the widget's centre, once the window's layout has settled.
void click(const std::string& display, QWidget* widget) {
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 150) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    const std::string command = "DISPLAY=" + display + " xdotool mousemove --sync " + std::to_string(at.x()) +
                                " " + std::to_string(at.y()) + " click 1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(ExportWindowX11Test, RealClicksDriveTheTabsTheOverlayAndAnExport) {
    const auto display = test::xDisplay();
    if (!display || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the test X server";
    test::TempDir recordings;
    const fs::path folder = recordings / "Recording_Clicks";
    fs::create_directories(folder);
    tm::makeMovie(folder / "screen.mov", test::smallScreenMovie(false));
    tm::makeMovie(folder / "webcam.mov", tm::MovieSpec{});

    auto model = ExportSettingsModel::create(folder);
    ExportSettingsView view(model);
    view.setGeometry(40, 40, 900, 760);
    view.show();
    ASSERT_TRUE(waitFor([&] { return view.isVisible() && model->state().duration > 0; }));
    ASSERT_TRUE(waitFor([&] { return button(&view, QStringLiteral("Webcam")) != nullptr; }));
    QCoreApplication::processEvents();

    // Opening a tab grows the window below the chips (the screen has room): the chips and the
    // preview stay where they were, so a second click at the same place finds the same chip.
    const int height = view.height();
    const QPoint zoomAt = button(&view, QStringLiteral("Zoom"))->mapToGlobal(QPoint(0, 0));
    const QPoint backgroundAt = button(&view, QStringLiteral("Background"))->mapToGlobal(QPoint(0, 0));
    const QSize previewSize = view.preview()->size();
    click(*display, button(&view, QStringLiteral("Zoom")));
    ASSERT_TRUE(waitFor([&] { return model->state().activeTab == ExportSettingsTab::zoom; }));
    ASSERT_TRUE(waitFor([&] { return view.height() == height + ExportSettingsView::panelAreaHeight; }));
    ASSERT_TRUE(waitFor([&] { return view.preview()->size() == previewSize; })) << "the preview keeps its size";
    EXPECT_EQ(button(&view, QStringLiteral("Zoom"))->mapToGlobal(QPoint(0, 0)), zoomAt);
    click(*display, button(&view, QStringLiteral("Background")));
    ASSERT_TRUE(waitFor([&] { return model->state().activeTab == ExportSettingsTab::background; }));
    EXPECT_EQ(button(&view, QStringLiteral("Background"))->mapToGlobal(QPoint(0, 0)), backgroundAt);
    EXPECT_EQ(view.preview()->size(), previewSize);
    click(*display, button(&view, QStringLiteral("Background")));
    ASSERT_TRUE(waitFor([&] { return !model->state().activeTab.has_value(); }));
    ASSERT_TRUE(waitFor([&] { return view.height() == height; })) << "closing gives the height back";
    ASSERT_TRUE(waitFor([&] { return view.preview()->size() == previewSize; }));

    click(*display, view.preview()->marker(WebcamPosition::topLeft));
    ASSERT_TRUE(waitFor([&] { return model->state().settings.webcamPosition == WebcamPosition::topLeft; }));

    click(*display, button(&view, QStringLiteral("Export as GIF")));
    ASSERT_TRUE(waitFor([&] { return view.gifRow() == BarRow::finished; }, 60000));
    EXPECT_TRUE(fs::exists(folder / "Recording_Clicks.gif"));
    EXPECT_NE(button(&view, QStringLiteral("Show in Folder")), nullptr);
}

}  // namespace
}  // namespace vistrel::views

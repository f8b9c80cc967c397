// The real application on the test X server, driven with the server's pointer and keyboard.
// It shares them with every other test that uses them, so it runs alone.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include "TempDir.h"
#include "TestEnvironment.h"
#include "WindowList.h"
#include "core/editor/OrvaneProject.h"

namespace vistrel {
namespace {

// xdotool's answer, one line per element.
QStringList xdotool(const QString& display, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    process.setProcessEnvironment(environment);
    process.start("xdotool", arguments);
    if (!process.waitForFinished(10000)) return {};
    return QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// The real application on the test X server: a document named on the command line opens in an
// editor window; a bar dragged with the X server's pointer moves its region and Ctrl+S saves it.
TEST(DocumentLaunch, ADocumentFromTheCommandLineIsEditedWithRealInputAndSaved) {
    const auto display = test::xDisplay();
    if (!display) GTEST_SKIP() << "needs the test X server (scripts/test)";
    const QString x = QString::fromStdString(*display);
    test::TempDir home;
    OrvaneProject project;
    project.clips.push_back(VideoClip::screenRecording("Screen", std::nullopt, 12));
    ZoomRegion region;
    region.startTime = 0;
    region.endTime = 6;
    region.zoomLevel = 2;
    project.zoomRegions = {region};
    const std::filesystem::path file = home / "Launch Demo.vistrel";
    saveProjectFile(project, file);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", x);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("HOME", QString::fromStdString(home.path().string()));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString((home / "config").string()));
    QProcess app;
    app.setProcessEnvironment(environment);
    app.start(VISTREL_APP_EXECUTABLE, {QString::fromStdString(file.string())});
    ASSERT_TRUE(app.waitForStarted(10000));
    const QString pid = QString::number(app.processId());

    QString editor;
    QStringList names;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000 && editor.isEmpty()) {
        names.clear();
        for (const std::uint32_t window : test::visibleWindowsOf(x.toStdString(), pid.toLong())) {
            const QString name = QString::fromStdString(test::windowName(x.toStdString(), window));
            names << name;
            if (name == "Launch Demo") editor = QString::number(window);
        }
        QThread::msleep(100);
    }
    ASSERT_FALSE(editor.isEmpty()) << names.join(", ").toStdString();
    EXPECT_TRUE(names.contains("Record")) << names.join(", ").toStdString();
    const auto visibleNames = [&] {
        QStringList shown;
        for (const std::uint32_t window : test::visibleWindowsOf(x.toStdString(), pid.toLong()))
            shown << QString::fromStdString(test::windowName(x.toStdString(), window));
        return shown;
    };
    const auto waitForNames = [&](const std::function<bool(const QStringList&)>& condition, int ms) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < ms && !condition(visibleNames())) QThread::msleep(100);
        return condition(visibleNames());
    };
    const auto edited = [](const QStringList& shown) { return shown.contains("Launch Demo*"); };

    // The zoom lane is the first below the 24-point ruler at the top of the window's 280-point
    // timeline, 40 points tall, so its middle is 44 points below the timeline's top; the
    // region's bar runs from x = 90 to at least the middle of the window's left part.
    // The drag is done when the title marks the edit. A window just shown may still be settling
    // when the first drag comes: then it is dragged again.
    for (int attempt = 0; attempt < 3 && !edited(visibleNames()); ++attempt) {
        const QStringList geometry = xdotool(x, {"getwindowgeometry", "--shell", editor});
        std::map<QString, int> g;
        for (const QString& line : geometry) g[line.section('=', 0, 0)] = line.section('=', 1).toInt();
        const int y = g["Y"] + g["HEIGHT"] - 280 + 44;
        const int from = g["X"] + 300;
        xdotool(x, {"mousemove", QString::number(from), QString::number(y), "mousedown", "1"});
        for (int dx = 10; dx <= 120; dx += 10) {
            xdotool(x, {"mousemove", QString::number(from + dx), QString::number(y)});
            QThread::msleep(20);
        }
        xdotool(x, {"mouseup", "1"});
        waitForNames(edited, 20000);
    }
    ASSERT_TRUE(edited(visibleNames())) << visibleNames().join(", ").toStdString();

    // SIGTERM with unsaved edits asks first; cancelling the question keeps the application.
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    const auto asking = [](const QStringList& shown) { return shown.contains("Unsaved Changes"); };
    ASSERT_TRUE(waitForNames(asking, 60000)) << visibleNames().join(", ").toStdString();
    EXPECT_EQ(app.state(), QProcess::Running);
    // The key goes to the question itself: shown a moment ago, it may not hold the keyboard yet.
    for (const std::uint32_t window : test::visibleWindowsOf(x.toStdString(), pid.toLong()))
        if (test::windowName(x.toStdString(), window) == "Unsaved Changes")
            xdotool(x, {"windowfocus", "--sync", QString::number(window)});
    xdotool(x, {"key", "Escape"});
    EXPECT_TRUE(waitForNames([&](const QStringList& shown) { return !asking(shown); }, 60000));
    EXPECT_FALSE(app.waitForFinished(500)) << "the cancelled quit ended the application";
    EXPECT_TRUE(visibleNames().contains("Launch Demo*")) << visibleNames().join(", ").toStdString();
    // There is no window manager to give the editor the keyboard back; --sync returns once the
    // server has moved the focus, so the key below reaches the editor after its focus.
    xdotool(x, {"windowfocus", "--sync", editor});

    xdotool(x, {"key", "ctrl+s"});
    OrvaneProject saved;
    clock.restart();
    do {
        QThread::msleep(100);
        saved = readProjectFile(file);
    } while (saved.zoomRegions[0].startTime == 0 && clock.elapsed() < 60000);
    ASSERT_EQ(saved.zoomRegions.size(), 1u);
    EXPECT_GT(saved.zoomRegions[0].startTime, 0.5);
    EXPECT_NEAR(saved.zoomRegions[0].endTime - saved.zoomRegions[0].startTime, 6, 1e-9);
    EXPECT_EQ(saved.zoomRegions[0].id, region.id);

    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    const bool finished = app.waitForFinished(20000);
    if (!finished) app.kill();  // still asking about unsaved edits: never leave it behind
    EXPECT_TRUE(finished);
    EXPECT_EQ(app.exitCode(), 0);
}

}  // namespace
}  // namespace vistrel

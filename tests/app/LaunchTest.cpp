#include <gtest/gtest.h>

#include <csignal>
#include "TempDir.h"
#include "TestEnvironment.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

namespace vistrel {
namespace {

TEST(Launch, SelfTestArgumentRunsWithoutADisplayAndReportsTheMissingLibrarySide) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    for (const QStringList& arguments :
         {QStringList{"--test-fcpxml-migration"}, QStringList{"-v", "--test-fcpxml-migration", "x"}}) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(VISTREL_APP_EXECUTABLE, arguments);
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1);
        const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n');
        ASSERT_GE(lines.size(), 5);
        EXPECT_EQ(lines[0], "🧪 Running FCPXML Migration Test...");
        EXPECT_EQ(lines[1], QString(50, '='));
        EXPECT_EQ(lines[2], "❌ FCPXML Migration Test FAILED");
        EXPECT_EQ(lines[3], "   Differences found: 1");
        EXPECT_TRUE(lines[4].startsWith("   1. Failed to generate new XML: ")) << lines[4].toStdString();
    }
}

TEST(Launch, WithoutADisplayTheApplicationFailsInsteadOfRunningTheSelfTest) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("QT_QPA_PLATFORM", "xcb");
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(VISTREL_APP_EXECUTABLE, {"--test-fcpxml-migration=yes"});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_NE(process.exitCode(), 0);
    EXPECT_FALSE(
        QString::fromUtf8(process.readAllStandardOutput()).contains("Running FCPXML Migration Test"));
}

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

TEST(Launch, StartsWithTheRecorderBarAloneAndQuitsCleanlyOnTerminate) {
    const auto display = test::xDisplay();
    if (!display) GTEST_SKIP() << "needs the test X server (scripts/test)";
    test::TempDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromStdString(*display));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("HOME", QString::fromStdString(home.path().string()));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString((home / "config").string()));
    QProcess app;
    app.setProcessEnvironment(environment);
    app.start(VISTREL_APP_EXECUTABLE, {});
    ASSERT_TRUE(app.waitForStarted(10000));
    const QString pid = QString::number(app.processId());

    QStringList windows;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 15000) {
        windows = xdotool(QString::fromStdString(*display), {"search", "--onlyvisible", "--pid", pid});
        if (!windows.isEmpty()) break;
        QThread::msleep(100);
    }
    QThread::msleep(500);  // anything else the launch would open has appeared by now
    windows = xdotool(QString::fromStdString(*display), {"search", "--onlyvisible", "--pid", pid});
    ASSERT_EQ(windows.size(), 1) << windows.join(' ').toStdString();
    EXPECT_EQ(xdotool(QString::fromStdString(*display), {"getwindowname", windows[0]}),
              QStringList{"Record"});
    const QStringList geometry = xdotool(QString::fromStdString(*display), {"getwindowgeometry", windows[0]});
    ASSERT_GE(geometry.size(), 2);
    EXPECT_TRUE(geometry[1].contains(QRegularExpression(",33 "))) << geometry[1].toStdString();

    // A second launch hands over to the running application and ends; still one bar.
    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(VISTREL_APP_EXECUTABLE, {});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    QThread::msleep(300);
    EXPECT_EQ(xdotool(QString::fromStdString(*display), {"search", "--onlyvisible", "--pid", pid}).size(), 1);

    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(20000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
}

}  // namespace
}  // namespace vistrel

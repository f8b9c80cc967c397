#include <gtest/gtest.h>
#include <QProcess>
#include <QProcessEnvironment>

#ifdef VISTREL_APP_EXECUTABLE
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

}  // namespace
}  // namespace vistrel
#endif

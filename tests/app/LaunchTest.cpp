#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "TestEnvironment.h"
#include "WindowList.h"
#include "core/editor/OrvaneProject.h"
#include "core/export/selftest/XMLComparator.h"
#include "core/support/AtomicFile.h"
#include "cutlane/xml/XmlNode.h"
#include "media/TestMedia.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>
#include <QThread>

namespace vistrel {
namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Launch, SelfTestArgumentPassesWithoutADisplayOrSoundServerAndLeavesTwoValidDocuments) {
    test::TempDir tmp;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    environment.insert("PULSE_SERVER", QString::fromStdString("unix:" + (tmp / "no-sound-server").string()));
    environment.insert("TMPDIR", QString::fromStdString(tmp.path().string()));
    const std::filesystem::path legacy = tmp / "fcpxml_legacy.fcpxml";
    const std::filesystem::path library = tmp / "fcpxml_new.fcpxml";
    for (const QStringList& arguments :
         {QStringList{"--test-fcpxml-migration"}, QStringList{"-v", "--test-fcpxml-migration", "x"}}) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(VISTREL_APP_EXECUTABLE, arguments);
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardOutput().toStdString();
        EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()),
                  QString("🧪 Running FCPXML Migration Test...\n") + QString(50, '=') +
                      "\n✅ FCPXML Migration Test PASSED\n"
                      "   Legacy and new implementations produce identical output\n"
                      "   Reference XML saved to: " +
                      QString::fromStdString(legacy.string()) + "\n");
    }

    // Both documents are valid FCPXML 1.11, and the library's is its own text, not a copy.
    QProcess xmllint;
    xmllint.setProcessChannelMode(QProcess::MergedChannels);
    xmllint.start(
        "xmllint",
        {"--noout", "--nonet", "--dtdvalid", QString::fromStdString(test::fcpxmlDtd("1.11").string()),
         QString::fromStdString(legacy.string()), QString::fromStdString(library.string())});
    ASSERT_TRUE(xmllint.waitForFinished(30000));
    EXPECT_EQ(xmllint.exitCode(), 0);
    EXPECT_EQ(xmllint.readAll().toStdString(), "");
    const std::string legacyText = readFile(legacy);
    const std::string libraryText = readFile(library);
    EXPECT_NE(libraryText, legacyText);
    EXPECT_NE(libraryText.find("<!DOCTYPE fcpxml>"), std::string::npos);
    EXPECT_NE(libraryText.find("\n    <resources>"), std::string::npos) << "pretty printed";

    const auto legacyDocument = cutlane::xml::Document::parse(legacyText);
    const auto libraryDocument = cutlane::xml::Document::parse(libraryText);
    std::vector<std::string> differences;
    XMLComparator::compareElements(legacyDocument.root(), libraryDocument.root(), "", differences, 0.0001);
    EXPECT_EQ(differences, std::vector<std::string>{});
}

// Under a file-size limit (ulimit -f) with SIGXFSZ at its default action, a write past the limit
// fails as a write to a full disk does, instead of the signal ending the process: the self-test's
// first document (well over 1 KiB) cannot be written, and the report says which file and why.
TEST(Launch, AWritePastTheFileSizeLimitFailsWithItsCauseInsteadOfEndingTheProcess) {
    test::TempDir tmp;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    environment.insert("TMPDIR", QString::fromStdString(tmp.path().string()));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setChildProcessModifier([] {
        ::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 1024;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    process.start(VISTREL_APP_EXECUTABLE, {"--test-fcpxml-migration"});
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << "ended by a signal";
    EXPECT_EQ(process.exitCode(), 1);
    const std::string output = process.readAllStandardOutput().toStdString();
    EXPECT_NE(output.find("❌ FCPXML Migration Test FAILED"), std::string::npos) << output;
    EXPECT_NE(output.find("Failed to write legacy XML: Cannot write the new contents of " +
                          (tmp / "fcpxml_legacy.fcpxml").string() + ": File too large"),
              std::string::npos)
        << output;
    // The failed write left nothing behind.
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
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
    // A busy machine can keep it waiting for the X server a long while.
    if (!process.waitForFinished(60000)) return {};
    return QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// The visible windows of process `pid`, as xdotool's window ids.
QStringList visibleWindows(const QString& display, const QString& pid) {
    QStringList windows;
    for (const std::uint32_t window : test::visibleWindowsOf(display.toStdString(), pid.toLong()))
        windows << QString::number(window);
    return windows;
}

// The names of the visible windows of process `pid`.
QStringList windowNames(const QString& display, const QString& pid) {
    QStringList names;
    for (const std::uint32_t window : test::visibleWindowsOf(display.toStdString(), pid.toLong()))
        names << QString::fromStdString(test::windowName(display.toStdString(), window));
    return names;
}

// Waits until the process has written `text` to its standard output (`written` gathers what it
// wrote so far); false when it had not after `ms`.
bool waitForOutput(QProcess& process, QByteArray& written, const QString& text, int ms = 60000) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        written += process.readAllStandardOutput();
        if (QString::fromUtf8(written).contains(text)) return true;
        if (clock.elapsed() >= ms) return false;
        process.waitForReadyRead(100);
    }
}

// Waits until a visible window of `pid` has the name; false when none had it after `ms`.
bool waitForWindow(const QString& display, const QString& pid, const QString& name, int ms = 60000) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (windowNames(display, pid).contains(name)) return true;
        QThread::msleep(100);
    }
    return false;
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
    while (clock.elapsed() < 60000) {
        windows = visibleWindows(QString::fromStdString(*display), pid);
        if (!windows.isEmpty()) break;
        QThread::msleep(100);
    }
    QThread::msleep(500);  // anything else the launch would open has appeared by now
    windows = visibleWindows(QString::fromStdString(*display), pid);
    ASSERT_EQ(windows.size(), 1) << windows.join(' ').toStdString();
    EXPECT_EQ(windowNames(QString::fromStdString(*display), pid), QStringList{"Record"});
    // The visible bar (the window's shape: without a compositor the window keeps room for a
    // shadow around it, outside its shape) begins 33 points below the top of the screen.
    const QStringList geometry = xdotool(QString::fromStdString(*display), {"getwindowgeometry", windows[0]});
    ASSERT_GE(geometry.size(), 2);
    const QRegularExpressionMatch position = QRegularExpression(",(\\d+) ").match(geometry[1]);
    ASSERT_TRUE(position.hasMatch()) << geometry[1].toStdString();
    QProcess xwininfo;
    xwininfo.setProcessEnvironment(environment);
    xwininfo.start("xwininfo", {"-shape", "-id", windows[0]});
    ASSERT_TRUE(xwininfo.waitForFinished(10000));
    const QString shape = QString::fromUtf8(xwininfo.readAllStandardOutput());
    const QRegularExpressionMatch extents =
        QRegularExpression("Window shape extents: +\\d+x\\d+\\+-?\\d+\\+(-?\\d+)").match(shape);
    ASSERT_TRUE(extents.hasMatch()) << shape.toStdString();
    EXPECT_EQ(position.captured(1).toInt() + extents.captured(1).toInt(), 33) << geometry[1].toStdString();

    // A second launch hands over to the running application and ends; still one bar.
    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(VISTREL_APP_EXECUTABLE, {});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // The running application has taken the launch in (it answers before it acts on it).
    QByteArray written;
    EXPECT_TRUE(waitForOutput(app, written, "Another launch handed over to this one"))
        << written.toStdString();
    EXPECT_EQ(visibleWindows(QString::fromStdString(*display), pid).size(), 1);

    // A launch naming a project document (a double-click on it in the file manager) hands it to
    // the running application, which opens it in an editor window.
    OrvaneProject project;
    project.name = "Handed Over";
    saveProjectFile(project, home / "Handed Over.vistrel");
    QProcess third;
    third.setProcessEnvironment(environment);
    third.setWorkingDirectory(QString::fromStdString(home.path().string()));
    third.start(VISTREL_APP_EXECUTABLE, {"Handed Over.vistrel"});
    ASSERT_TRUE(third.waitForFinished(60000));
    EXPECT_EQ(third.exitCode(), 0);
    // The editor window may be shown a moment before its title names the document: wait for the
    // title itself.
    EXPECT_TRUE(waitForWindow(QString::fromStdString(*display), pid, "Handed Over"))
        << windowNames(QString::fromStdString(*display), pid).join(", ").toStdString();

    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(20000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
}

// Documents named on the command line open in the running application whether it was started
// with them or a later launch hands them over (from another working directory, relative
// paths): an editor window for a project, the alert for a file that is none. SIGTERM ends the
// application while the alert is up.
TEST(Launch, DocumentsOfAFirstOrASecondLaunchOpenAndTerminateEndsTheAlert) {
    const auto display = test::xDisplay();
    if (!display) GTEST_SKIP() << "needs the test X server (scripts/test)";
    const QString x = QString::fromStdString(*display);
    for (const bool handedOver : {false, true}) {
        SCOPED_TRACE(handedOver ? "second launch" : "first launch");
        test::TempDir home;
        OrvaneProject project;
        project.clips.push_back(VideoClip::screenRecording("Screen", std::nullopt, 12));
        home.write("Projects/damaged.vistrel", "\xff\xd8\xff\xe0 JFIF");
        saveProjectFile(project, home / "Projects/Good Demo.vistrel");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", x);
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("HOME", QString::fromStdString(home.path().string()));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString((home / "config").string()));
        const QStringList documents{"Good Demo.vistrel", "damaged.vistrel"};

        QProcess app;
        app.setProcessEnvironment(environment);
        app.setWorkingDirectory(
            QString::fromStdString((handedOver ? home.path() : home / "Projects").string()));
        app.start(VISTREL_APP_EXECUTABLE, handedOver ? QStringList{} : documents);
        ASSERT_TRUE(app.waitForStarted(10000));
        const QString pid = QString::number(app.processId());
        ASSERT_TRUE(waitForWindow(x, pid, "Record"));
        QElapsedTimer sinceLaunch;
        sinceLaunch.start();
        if (handedOver) {
            QProcess second;
            second.setProcessEnvironment(environment);
            second.setWorkingDirectory(QString::fromStdString((home / "Projects").string()));
            second.start(VISTREL_APP_EXECUTABLE, documents);
            ASSERT_TRUE(second.waitForFinished(60000));
            EXPECT_EQ(second.exitCode(), 0);
        }
        EXPECT_TRUE(waitForWindow(x, pid, "Good Demo")) << windowNames(x, pid).join(", ").toStdString();
        EXPECT_TRUE(waitForWindow(x, pid, "The document “damaged.vistrel” could not be opened."))
            << windowNames(x, pid).join(", ").toStdString();
        std::printf("alert shown %lld ms after the %s\n", static_cast<long long>(sinceLaunch.elapsed()),
                    handedOver ? "second launch" : "first window");

        ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
        const bool finished = app.waitForFinished(60000);
        const QString shown = finished ? QString() : windowNames(x, pid).join(", ");
        if (!finished) {
            app.kill();  // never leave it behind
            app.waitForFinished(10000);
        }
        EXPECT_TRUE(finished) << "SIGTERM left the application running with: " << shown.toStdString() << "\n"
                              << app.readAllStandardOutput().toStdString()
                              << app.readAllStandardError().toStdString();
        EXPECT_EQ(app.exitCode(), 0);
    }
}

// Starts an export child that runs a quick export of `folder` with the cursor burnt in and the
// audio mixed down, and stops it once its temporary files and its movie are being written; false
// when it did not get there.
bool startExportThatWrites(QProcess& child, const std::filesystem::path& folder) {
    child.start(VISTREL_EXPORT_CHILD, {"quick-temporaries", QString::fromStdString(folder.string()), "stop"});
    if (!child.waitForStarted(10000)) return false;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 120000 && child.state() == QProcess::Running) {
        while (child.canReadLine())
            if (child.readLine().trimmed() == "writing") return true;
        child.waitForReadyRead(1000);
    }
    return false;
}

// What an export leaves in a recording folder while it runs or once it was killed: the quick
// export's temporary files and the hidden partial files.
std::vector<std::string> exportFilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("quickexport_tmp_") || name.find(".partial") != std::string::npos)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A quick export killed with SIGKILL leaves its temporary files and its hidden partial movie; the
// next launch of the application removes them, even when nobody opens the export window, while
// the files of an export that still runs in another process stay, and so do a user's files named
// like an export's.
TEST(Launch, TheLaunchRemovesWhatKilledExportsLeftAndKeepsARunningExportsFiles) {
    const auto display = test::xDisplay();
    if (!display) GTEST_SKIP() << "needs the test X server (scripts/test)";
    test::TempDir home;
    const std::filesystem::path recordings = home / "Recordings";
    for (const char* name : {"Killed", "Running"}) {
        std::filesystem::create_directories(recordings / name);
        test::media::MovieSpec screen;
        screen.seconds = 3;
        screen.audio.push_back({});
        test::media::makeMovie(recordings / name / "screen.mov", screen);
        writeFileAtomically(
            recordings / name / "cursor.json",
            R"({"frames": [)"
            R"({"timestamp": 0, "position": [10, 20], "type": "arrow", "isClicking": false}, )"
            R"({"timestamp": 3, "position": [130, 80], "type": "arrow", "isClicking": false}]})");
    }
    QProcess killed;
    ASSERT_TRUE(startExportThatWrites(killed, recordings / "Killed"))
        << killed.readAllStandardError().toStdString();
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished(10000));
    const std::vector<std::string> left = exportFilesIn(recordings / "Killed");
    ASSERT_GE(left.size(), 3u) << "the two temporary files and the movie's partial file";
    const std::vector<std::string> usersFiles{".holiday.2024-12.partial.mov", ".myclip.4242-0.partial.mp4",
                                              "quickexport_tmp_audio.m4a"};
    for (const std::string& name : usersFiles) writeFileAtomically(recordings / "Killed" / name, "mine");
    QProcess running;
    ASSERT_TRUE(startExportThatWrites(running, recordings / "Running"))
        << running.readAllStandardError().toStdString();
    const std::vector<std::string> runningFiles = exportFilesIn(recordings / "Running");

    {
        QSettings settings(QString::fromStdString((home / "config/Orvane/OrvaneVistrel.conf").string()),
                           QSettings::IniFormat);
        settings.setValue("OrvaneVistrel.SaveLocation", QString::fromStdString(recordings.string()));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromStdString(*display));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("HOME", QString::fromStdString(home.path().string()));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString((home / "config").string()));
    environment.insert("VISTREL_DEBUG_LOG", "1");  // the clean-up's closing line is a detail
    QProcess app;
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(VISTREL_APP_EXECUTABLE, {});
    ASSERT_TRUE(app.waitForStarted(10000));
    QByteArray written;
    EXPECT_TRUE(waitForOutput(app, written, "Looked for files of unfinished exports in 2 recordings"))
        << written.toStdString();
    EXPECT_THAT(exportFilesIn(recordings / "Killed"), ::testing::UnorderedElementsAreArray(usersFiles))
        << "only the user's files stay";
    for (const std::string& name : usersFiles)
        EXPECT_EQ(written.toStdString().find((recordings / "Killed" / name).string()), std::string::npos)
            << name << " was named in the log";
    EXPECT_EQ(exportFilesIn(recordings / "Running"), runningFiles);
    for (const std::string& name : left)
        EXPECT_NE(written.toStdString().find("🧹 Removed a file of an export that did not finish: " +
                                             (recordings / "Killed" / name).string()),
                  std::string::npos)
            << name;

    running.kill();
    running.waitForFinished(10000);
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    if (!app.waitForFinished(60000)) {
        app.kill();
        app.waitForFinished(10000);
    }
}

}  // namespace
}  // namespace vistrel

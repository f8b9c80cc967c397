// Files handed to the desktop: "Show in Folder" through the freedesktop file manager interface
// over a private session bus (a real dbus-daemon), else the folder opened with xdg-open; "Play"
// and "Open in Final Cut Pro" through xdg-open, run for real in a desktop set up by the test
// (its own XDG folders, with or without an application for the files). What fails comes back
// as one sentence, which the export window shows in an alert; each call says when it has ended,
// which is what the tests wait for.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMessageBox>
#include <QStringList>
#include <QUrl>

#include "ExportTestSupport.h"
#include "PrivateBus.h"
#include "TempDir.h"
#include "core/support/Log.h"
#include "views/components/DesktopOpener.h"
#include "views/export/ExportSettingsView.h"

namespace vistrel::views {
namespace {

namespace fs = std::filesystem;

// A file manager on the bus: remembers what it was asked to show.
class FakeFileManager : public QDBusVirtualObject {
public:
    QStringList shown;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("ShowItems")) return false;
        shown = message.arguments().value(0).toStringList();
        connection.send(message.createReply());
        return true;
    }
};

// Environment variables set for a while and put back afterwards.
class ScopedEnvironment {
public:
    void set(const char* name, const std::optional<std::string>& value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// A desktop of the test's own for xdg-open: no desktop environment, its own XDG folders and,
// when asked, one application for GIF pictures and folders that writes what it was given to
// `opened`. Nothing of the machine's own is reachable: where xdg-open finds no application in
// the XDG folders it falls back to the mailcap files (run-mailcap: ImageMagick's `display` for
// a GIF), then to mimeopen, then to every web browser it knows; a machine with those installed
// would otherwise start them on the test's screen, and xdg-open would wait for them.
struct TestDesktop {
    test::TempDir dir;
    ScopedEnvironment environment;
    fs::path opened = dir / "opened.txt";

    explicit TestDesktop(bool withApplication) {
        const fs::path data = dir / "data";
        const fs::path config = dir / "config";
        fs::create_directories(data / "applications");
        fs::create_directories(config);
        fs::create_directories(dir / "none");
        if (withApplication) {
            const fs::path viewer =
                dir.write("viewer.sh", "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened.string() + "'\n");
            chmod(viewer.c_str(), 0755);
            dir.write("data/applications/vistrel-test-viewer.desktop",
                      "[Desktop Entry]\nType=Application\nName=Test Viewer\nExec=" + viewer.string() +
                          " %f\nMimeType=image/gif;inode/directory;\n");
            dir.write("config/mimeapps.list",
                      "[Default Applications]\nimage/gif=vistrel-test-viewer.desktop\n"
                      "inode/directory=vistrel-test-viewer.desktop\n");
        }
        environment.set("XDG_DATA_HOME", data.string());
        environment.set("XDG_CONFIG_HOME", config.string());
        environment.set("XDG_DATA_DIRS", (dir / "none").string());
        environment.set("XDG_CONFIG_DIRS", (dir / "none").string());
        for (const char* name :
             {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
              "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "LXQT_SESSION_CONFIG", "DESKTOP"})
            environment.set(name, std::nullopt);
        // No mailcap rule (the only mailcap file run-mailcap reads is an empty one) and no web
        // browser: a browser list naming none that exists replaces xdg-open's own list.
        environment.set("MAILCAPS", dir.write("mailcap", "").string());
        environment.set("BROWSER", "vistrel-test-no-browser");
        // Nor a session bus, where xdg-open asks for a GNOME session and would hand the file to
        // `gio open` (libdbus would even start a bus of its own for a display without one). The
        // test's own connection to its private bus is made before, and stays.
        environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "no-bus").string());
        // xdg-open asks for a display before it looks for applications; it never connects to it.
        if (!std::getenv("DISPLAY")) environment.set("DISPLAY", ":0");
    }
    std::string openedPath() const { return fs::exists(opened) ? test::readFile(opened) : std::string(); }
};

// What one desktop call ended with: the failure's sentence, if any, and whether it has ended.
struct Outcome {
    bool failed = false;
    QString sentence;
    bool ended = false;
    OpenFailed failure() {
        return [this](const QString& text) {
            failed = true;
            sentence = text;
        };
    }
    OpenEnded end() {
        return [this] { ended = true; };
    }
};

// Waits until the desktop call has ended: xdg-open (and the application it ran in the foreground)
// has exited, or the file manager has answered. A busy machine may take long to run xdg-open and
// what it starts: the bound is only there to end a test that would otherwise hang.
bool waitForTheEnd(const Outcome& outcome) {
    return test::waitFor([&] { return outcome.ended; }, 300000);
}

TEST(FileActionsTest, RevealAsksTheFileManagerElseOpensTheFolderElseSaysWhy) {
    // The test's own session bus, on which no file manager of the machine's can be started.
    const test::PrivateBus bus(test::PrivateBus::Type::session);
    ASSERT_FALSE(bus.address().empty()) << bus.error();
    ScopedEnvironment environment;
    environment.set("DBUS_SESSION_BUS_ADDRESS", bus.address());
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());

    test::TempDir folder;
    const fs::path gif = folder.write("Recording_A/Recording_A.gif", "GIF89a");
    {
        TestDesktop desktop(true);
        QDBusConnection service =
            QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "filemanager");
        FakeFileManager manager;
        ASSERT_TRUE(service.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        Outcome outcome;
        revealInFileManager(gif, outcome.failure(), outcome.end());
        ASSERT_TRUE(waitForTheEnd(outcome));
        EXPECT_EQ(manager.shown,
                  QStringList{QUrl::fromLocalFile(QString::fromStdString(gif.string())).toString()});
        EXPECT_FALSE(outcome.failed) << outcome.sentence.toStdString();
        EXPECT_EQ(desktop.openedPath(), "") << "the folder was opened too";
        service.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        service.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        QDBusConnection::disconnectFromBus("filemanager");
    }
    {
        // No file manager on the bus: the folder that holds the file goes to its application.
        TestDesktop desktop(true);
        Outcome outcome;
        revealInFileManager(gif, outcome.failure(), outcome.end());
        ASSERT_TRUE(waitForTheEnd(outcome));
        EXPECT_EQ(desktop.openedPath(), (folder / "Recording_A").string());
        EXPECT_FALSE(outcome.failed) << outcome.sentence.toStdString();
    }
    {
        // Nor an application for folders: that is said, naming the file and its folder.
        TestDesktop desktop(false);
        Outcome outcome;
        revealInFileManager(gif, outcome.failure(), outcome.end());
        ASSERT_TRUE(waitForTheEnd(outcome));
        ASSERT_TRUE(outcome.failed);
        EXPECT_EQ(outcome.sentence,
                  "“Recording_A.gif” cannot be shown: no file manager answered, and no application is set "
                  "up to open its folder “Recording_A”.");
    }
}

TEST(FileActionsTest, OpenHandsTheFileToItsApplicationOrSaysWhyNot) {
    test::TempDir folder;
    const fs::path gif = folder.write("Recording_A/Recording_A.gif", "GIF89a");
    {
        TestDesktop desktop(true);
        Outcome outcome;
        openWithDefaultApplication(gif, outcome.failure(), outcome.end());
        ASSERT_TRUE(waitForTheEnd(outcome));
        EXPECT_EQ(desktop.openedPath(), gif.string());
        EXPECT_FALSE(outcome.failed) << outcome.sentence.toStdString();
    }
    {
        // What xdg-open says on its error output (a line for each browser it looks for, then why
        // it gave up) goes to our log at the debug level, not to the terminal.
        TestDesktop desktop(false);
        std::vector<log::Entry> entries;
        const log::Sink previous = log::setSink([&](const log::Entry& e) { entries.push_back(e); });
        testing::internal::CaptureStderr();
        Outcome outcome;
        openWithDefaultApplication(gif, outcome.failure(), outcome.end());
        const bool ended = waitForTheEnd(outcome);
        const bool failed = outcome.failed;
        const std::string terminal = testing::internal::GetCapturedStderr();
        log::setSink(previous);
        ASSERT_TRUE(ended);
        ASSERT_TRUE(failed);
        EXPECT_EQ(terminal.find("xdg-open"), std::string::npos) << terminal;
        const auto said = std::find_if(entries.begin(), entries.end(), [](const log::Entry& e) {
            return e.message.starts_with("xdg-open: ") &&
                   e.message.find("no method available") != std::string::npos;
        });
        ASSERT_NE(said, entries.end());
        EXPECT_EQ(said->level, log::Level::debug);
    }
    struct Case {
        fs::path file;
        bool withPath;  // false: xdg-open cannot be found
        QString sentence;
    };
    const Case cases[] = {
        {gif, true, "No application is set up to open “Recording_A.gif”."},
        {folder / "Recording_A/Recording_A.fcpxml", true,
         "“Recording_A.fcpxml” is no longer there, so it cannot be opened."},
        {gif, false,
         "No application is set up to open “Recording_A.gif”: the desktop's opener, xdg-open, is not "
         "installed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence.toStdString());
        TestDesktop desktop(false);
        if (!c.withPath) desktop.environment.set("PATH", (desktop.dir / "none").string());
        Outcome outcome;
        openWithDefaultApplication(c.file, outcome.failure(), outcome.end());
        ASSERT_TRUE(waitForTheEnd(outcome));
        ASSERT_TRUE(outcome.failed);
        EXPECT_EQ(outcome.sentence, c.sentence);
    }
}

// The export window shows what failed in an alert over itself, naming the file with its path.
TEST(FileActionsTest, TheWindowShowsAFailureInAnAlert) {
    test::TempDir folder;
    const fs::path gif = folder.write("Recording_A/Recording_A.gif", "GIF89a");
    test::media::makeMovie(folder / "Recording_A/screen.mov", test::smallScreenMovie(false));
    auto saved = ExportSettingsView::fileActions();
    ExportSettingsView::fileActions().reveal = [](const fs::path&, OpenFailed failed) {
        failed(QStringLiteral("No application is set up to open “Recording_A.gif”."));
    };
    auto model = ExportSettingsModel::create(folder / "Recording_A");
    ExportSettingsView view(model);
    view.show();
    model->update([&](ExportSettingsState& s) { s.gifExportResultURL = gif; });
    QAbstractButton* reveal = nullptr;
    for (auto* button : view.findChildren<QAbstractButton*>())
        if (button->accessibleName() == QStringLiteral("Show in Folder") && button->isVisible())
            reveal = button;
    ASSERT_NE(reveal, nullptr);
    reveal->click();
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(test::waitFor([&] {
        alert = view.window()->findChild<QMessageBox*>();
        return alert && alert->isVisible();
    }));
    EXPECT_EQ(alert->text(), QStringLiteral("No application is set up to open “Recording_A.gif”."));
    EXPECT_EQ(alert->informativeText(), QString::fromStdString(gif.string()));
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    alert->accept();
    ExportSettingsView::fileActions() = saved;
}

}  // namespace
}  // namespace vistrel::views

#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMenu>
#include <QMenuBar>
#include <QPixmapCache>
#include <QScreen>
#include <QTest>

#include "MemoryReleaseWatch.h"
#include "SettingsSandbox.h"
#include "TempDir.h"
#include "app/OrvaneVistrelApp.h"
#include "core/editor/OrvaneProject.h"
#include "core/services/NotificationCenter.h"
#include "views/editor/EditorView.h"
#include "views/export/FCPExportView.h"
#include "views/feedback/FeedbackSheet.h"
#include "views/recorder/RecorderView.h"
#include "views/settings/SettingsView.h"

namespace vistrel {
namespace {

// Records every application notification posted while it exists.
struct PostedNotifications {
    QObject context;
    QStringList names;
    PostedNotifications() {
        for (const QString& name : {NotificationName::startRecording, NotificationName::stopRecording,
                                    NotificationName::exportVideo, NotificationName::exportFCPXML,
                                    NotificationName::recordingCompleted, NotificationName::openExportView,
                                    NotificationName::showFeedbackSheet}) {
            NotificationCenter::defaultCenter().addObserver(
                name, &context, [this, name](const QVariantMap& info) {
                    EXPECT_TRUE(info.isEmpty()) << name.toStdString();
                    names << name;
                });
        }
    }
};

void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

class AppShellTest : public testing::Test {
protected:
    test::SettingsSandbox sandbox;
    test::TempDir recordings;
    int updateChecks = 0;
    int quits = 0;
    std::unique_ptr<OrvaneVistrelApp> app;

    void SetUp() override {
        OrvaneVistrelApp::Services services;
        services.recordings.recordingsFolder = [this] { return recordings.path(); };
        services.checkForUpdates = [this] { ++updateChecks; };
        services.quit = [this] { ++quits; };
        app = std::make_unique<OrvaneVistrelApp>(std::move(services));
    }
    void TearDown() override {
        app.reset();
        flushDeletes();
    }
};

TEST_F(AppShellTest, WindowsHaveTheirIdentifiersTitlesAndSizes) {
    QWidget* recorder = app->openWindow("recorder");
    ASSERT_NE(recorder, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder->windowTitle(), "Record");
    EXPECT_TRUE(recorder->isVisible());

    QWidget* exporter = app->openWindow("export");
    ASSERT_NE(qobject_cast<views::FCPExportView*>(exporter), nullptr);
    EXPECT_EQ(exporter->windowTitle(), "Export to Final Cut Pro");
    // 950 × 700 as far as the room below the bar holds it (this test's screen is 800 points wide).
    const QRect area = exporter->screen()->availableGeometry();
    const QRect room = area.adjusted(0, recorder->frameGeometry().bottom() + 1 - area.top(), 0, 0);
    EXPECT_EQ(exporter->size(), QSize(950, 700).boundedTo(room.size()));
    EXPECT_TRUE(room.contains(exporter->geometry()));

    QWidget* settings = app->openWindow("settings");
    ASSERT_NE(qobject_cast<views::SettingsView*>(settings), nullptr);
    EXPECT_EQ(settings->width(), 380);

    EXPECT_EQ(app->openWindow("editor"), nullptr);
}

TEST_F(AppShellTest, WindowsAreSingleInstanceAndBuiltAnewAfterClosing) {
    for (const char* id : {"recorder", "export", "settings"}) {
        QWidget* first = app->openWindow(id);
        QCoreApplication::processEvents();
        EXPECT_EQ(app->openWindow(id), first) << id;
        int visible = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            visible += w->isVisible() && w->windowTitle() == first->windowTitle();
        EXPECT_EQ(visible, 1) << id;
        first->close();
        flushDeletes();
        EXPECT_EQ(app->window(id), nullptr) << id;
        QWidget* second = app->openWindow(id);
        ASSERT_NE(second, nullptr);
        EXPECT_TRUE(second->isVisible() || QString(id) == "recorder") << id;
    }
}

// What the style drew into the shared pixmap cache for a window is keyed to that window's palette:
// once the window is gone nobody asks for it again, so closing it empties the cache (an export
// window after each recording would otherwise leave its sliders' pictures behind).
TEST_F(AppShellTest, AClosedWindowLeavesNothingInThePixmapCache) {
    for (const char* id : {"export", "settings"}) {
        QWidget* window = app->openWindow(id);
        ASSERT_NE(window, nullptr);
        window->grab();  // drawn as on screen: the style fills the cache
        ASSERT_TRUE(QPixmapCache::insert(QStringLiteral("drawn while it showed"), QPixmap(40, 40))) << id;
        window->close();
        flushDeletes();
        ASSERT_EQ(app->window(id), nullptr) << id;
        QPixmap left;
        EXPECT_FALSE(QPixmapCache::find(QStringLiteral("drawn while it showed"), &left)) << id;
    }
}

// What a closed window's previews and exports freed goes back to the system, released on a thread
// of its own: a release walks every heap, which the main thread's frames must not wait for.
TEST_F(AppShellTest, AClosedWindowsMemoryGoesBackOffTheMainThread) {
    const std::filesystem::path document = recordings / "Tutorial.vistrel";
    OrvaneProject project;
    project.clips.push_back(VideoClip::screenRecording("Screen", std::nullopt, 4));
    saveProjectFile(project, document);
    for (const char* id : {"export", "settings", "editor"}) {
        QWidget* window = std::string_view(id) == "editor"
                              ? static_cast<QWidget*>(app->openDocument(document))
                              : app->openWindow(id);
        ASSERT_NE(window, nullptr) << id;
        const test::MemoryReleases before = test::memoryReleases();
        window->close();
        flushDeletes();
        QDeadlineTimer limit(std::chrono::seconds(30));
        while (test::memoryReleases().count == before.count && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const test::MemoryReleases after = test::memoryReleases();
        EXPECT_GT(after.count, before.count) << id << ": nothing was released";
        EXPECT_EQ(after.onCaller, before.onCaller) << id << ": the main thread released it";
    }
}

TEST_F(AppShellTest, MenusHaveTheirCommandsShortcutsAndOrder) {
    QStringList menus;
    for (QAction* menu : app->menuBar()->actions()) menus << menu->text();
    EXPECT_EQ(menus, (QStringList{"Orvane Vistrel", "File", "Recording", "Export", "Help"}));

    struct Case {
        const char* menu;
        QStringList items;  // "-" is a separator
    };
    const Case cases[] = {
        {"Orvane Vistrel", {"Settings…", "Check for Updates…", "-", "Quit Orvane Vistrel"}},
        {"File", {"New Recording", "-", "New Project", "-", "Open…", "Close Window", "Save"}},
        {"Recording", {"Start Recording", "Stop Recording"}},
        {"Export", {"Export Video...", "Export to Final Cut Pro..."}},
        {"Help", {"Send Feedback…"}},
    };
    for (const auto& c : cases) {
        QMenu* menu = nullptr;
        for (QAction* action : app->menuBar()->actions()) {
            if (action->text() == c.menu) menu = action->menu();
        }
        ASSERT_NE(menu, nullptr) << c.menu;
        QStringList items;
        for (QAction* item : menu->actions()) items << (item->isSeparator() ? QString("-") : item->text());
        EXPECT_EQ(items, c.items) << c.menu;
    }

    const std::pair<const char*, const char*> shortcuts[] = {
        {"New Recording", "Ctrl+N"},
        {"New Project", "Ctrl+Shift+N"},
        {"Open…", "Ctrl+O"},
        {"Close Window", "Ctrl+W"},
        {"Save", "Ctrl+S"},
        {"Start Recording", "Ctrl+Shift+R"},
        {"Stop Recording", "Ctrl+."},
        {"Export Video...", "Ctrl+E"},
        {"Export to Final Cut Pro...", "Ctrl+Shift+E"},
        {"Send Feedback…", "Ctrl+?"},
        {"Check for Updates…", ""},
        {"Settings…", "Ctrl+,"},
        {"Quit Orvane Vistrel", "Ctrl+Q"},
    };
    for (const auto& [text, keys] : shortcuts) {
        QAction* command = app->command(text);
        ASSERT_NE(command, nullptr) << text;
        EXPECT_EQ(command->shortcut().toString(QKeySequence::PortableText), keys) << text;
        EXPECT_EQ(command->shortcutContext(), Qt::ApplicationShortcut) << text;
        EXPECT_TRUE(command->isEnabled()) << text;
    }
}

TEST_F(AppShellTest, CommandsPostTheirNotificationsWithoutUserInformation) {
    const std::pair<const char*, QString> posting[] = {
        {"Start Recording", NotificationName::startRecording},
        {"Stop Recording", NotificationName::stopRecording},
        {"Export Video...", NotificationName::exportVideo},
        {"Export to Final Cut Pro...", NotificationName::exportFCPXML},
        {"Send Feedback…", NotificationName::showFeedbackSheet},
    };
    for (const auto& [text, name] : posting) {
        PostedNotifications posted;
        app->command(text)->trigger();
        EXPECT_EQ(posted.names, QStringList{name}) << text;
    }
}

TEST_F(AppShellTest, SendFeedbackShowsTheSheetOverTheRecorder) {
    QWidget* recorder = app->openWindow("recorder");
    ASSERT_NE(recorder, nullptr);
    QCoreApplication::processEvents();
    app->command("Send Feedback…")->trigger();
    auto sheets = recorder->findChildren<views::FeedbackSheet*>();
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets[0]->herkunft(), "Recorder");
    EXPECT_TRUE(sheets[0]->isVisible());
    EXPECT_TRUE(sheets[0]->text().isEmpty());
    app->command("Send Feedback…")->trigger();  // the open sheet is brought forward
    EXPECT_EQ(recorder->findChildren<views::FeedbackSheet*>().size(), 1);
    auto* bar = qobject_cast<views::RecorderView*>(recorder);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->model().showFeedbackSheet());
    sheets[0]->reject();
    flushDeletes();
    EXPECT_TRUE(recorder->findChildren<views::FeedbackSheet*>().isEmpty());
    EXPECT_FALSE(bar->model().showFeedbackSheet()) << "the recorder's flag goes back with the sheet";
}

TEST_F(AppShellTest, NewProjectDoesNothingAndNewRecordingOpensTheRecorder) {
    PostedNotifications posted;
    const auto windowsBefore = QApplication::topLevelWidgets().size();
    app->command("New Project")->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(posted.names.isEmpty());
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);

    EXPECT_EQ(app->window("recorder"), nullptr);
    app->command("New Recording")->trigger();
    QWidget* recorder = app->window("recorder");
    ASSERT_NE(recorder, nullptr);
    app->command("New Recording")->trigger();
    EXPECT_EQ(app->window("recorder"), recorder);
}

TEST_F(AppShellTest, UpdatesSettingsAndQuitGoThroughTheirServices) {
    app->command("Check for Updates…")->trigger();
    EXPECT_EQ(updateChecks, 1);
    app->command("Quit Orvane Vistrel")->trigger();
    EXPECT_EQ(quits, 1);
    app->command("Settings…")->trigger();
    EXPECT_NE(app->window("settings"), nullptr);
}

TEST_F(AppShellTest, ShortcutsWorkFromAnyWindowOfTheApplication) {
    QWidget* exporter = app->openWindow("export");
    exporter->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(exporter));
    PostedNotifications posted;
    QTest::keyClick(exporter, Qt::Key_E, Qt::ControlModifier);
    QTest::keyClick(exporter, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(posted.names, (QStringList{NotificationName::exportVideo, NotificationName::startRecording}));
}

}  // namespace
}  // namespace vistrel

// Project documents in editor windows: File → Open…, the same file brought forward, unreadable
// files reported, Save writing the edits, and a document named on the command line.
#include <gtest/gtest.h>

#include <csignal>
#include <map>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include "SettingsSandbox.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "app/OrvaneVistrelApp.h"
#include "core/editor/OrvaneProject.h"
#include "views/editor/EditorView.h"
#include "views/editor/ProjectDocument.h"

namespace vistrel {
namespace {

class DocumentSceneTest : public testing::Test {
protected:
    void SetUp() override {
        OrvaneVistrelApp::Services services;
        services.recordings.recordingsFolder = [this] { return folder.path(); };
        services.chooseDocument = [this] { return chosen; };
        services.reportError = [this](const QString& title, const QString& detail) {
            errors << title + " " + detail;
        };
        services.quit = [this] { ++quits; };
        app = std::make_unique<OrvaneVistrelApp>(std::move(services));
        OrvaneProject project;
        project.name = "Tutorial";
        project.clips.push_back(VideoClip::screenRecording("Screen", std::nullopt, 30));
        saveProjectFile(project, file);
    }
    void TearDown() override {
        for (views::EditorView* editor : app->editorWindows())
            editor->askToSave = [](views::EditorView*) { return views::EditorView::UnsavedChoice::discard; };
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    test::SettingsSandbox sandbox;
    test::TempDir folder;
    std::filesystem::path file = folder / "Tutorial.vistrel";
    std::optional<std::filesystem::path> chosen;
    QStringList errors;
    int quits = 0;
    std::unique_ptr<OrvaneVistrelApp> app;
};

TEST_F(DocumentSceneTest, OpenShowsTheDocumentOnceAndSaveWritesTheEdits) {
    chosen = file;
    app->command("Open…")->trigger();
    ASSERT_EQ(app->editorWindows().size(), 1);
    views::EditorView* editor = app->editorWindows().front();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->windowTitle(), "Tutorial[*]");
    EXPECT_EQ(editor->document()->project().name, "Tutorial");
    EXPECT_TRUE(editor->actions().contains(app->command("Save"))) << "the menu commands work in the editor";

    EXPECT_EQ(app->openDocument(folder / "." / "Tutorial.vistrel"), editor) << "one window per file";
    EXPECT_EQ(app->editorWindows().size(), 1);

    OrvaneProject edited = editor->document()->project();
    edited.name = "Tutorial, edited";
    editor->document()->setProject(edited);
    EXPECT_TRUE(editor->isWindowModified());
    editor->activateWindow();
    QApplication::setActiveWindow(editor);
    app->command("Save")->trigger();
    EXPECT_FALSE(editor->document()->isModified());
    EXPECT_EQ(readProjectFile(file).name, "Tutorial, edited");

    chosen.reset();  // a cancelled dialog opens nothing
    app->command("Open…")->trigger();
    EXPECT_EQ(app->editorWindows().size(), 1);
}

TEST_F(DocumentSceneTest, UnreadableDocumentsAreReportedAndOpenNothing) {
    const auto notJson = folder.write("Broken.vistrel", "{\"name\": ");
    std::filesystem::create_directories(folder / "Folder.vistrel");
    for (const auto& path : {notJson, folder / "Missing.vistrel", folder / "Folder.vistrel"}) {
        errors.clear();
        EXPECT_EQ(app->openDocument(path), nullptr) << path;
        ASSERT_EQ(errors.size(), 1) << path;
        EXPECT_TRUE(errors[0].startsWith(QStringLiteral("The document “%1” could not be opened.")
                                             .arg(QString::fromStdString(path.filename().string()))))
            << errors[0].toStdString();
    }
    EXPECT_TRUE(app->editorWindows().isEmpty());
}

TEST_F(DocumentSceneTest, AFailedSaveKeepsTheEditsAndTheFile) {
    views::EditorView* editor = app->openDocument(file);
    ASSERT_NE(editor, nullptr);
    OrvaneProject edited = editor->document()->project();
    edited.zoomRegions.push_back({});
    edited.zoomRegions.back().zoomLevel = std::nan("");  // cannot be written
    editor->document()->setProject(edited);
    EXPECT_THROW(editor->document()->save(), json::EncodingError);
    EXPECT_TRUE(editor->document()->isModified());
    EXPECT_TRUE(readProjectFile(file).zoomRegions.empty());
}

TEST_F(DocumentSceneTest, QuittingAsksAboutUnsavedEditsAndStopsWhenADocumentStaysOpen) {
    views::EditorView* editor = app->openDocument(file);
    ASSERT_NE(editor, nullptr);
    OrvaneProject edited = editor->document()->project();
    edited.name = "Unsaved";
    editor->document()->setProject(edited);
    int asked = 0;
    auto answer = views::EditorView::UnsavedChoice::cancel;
    editor->askToSave = [&](views::EditorView*) {
        ++asked;
        return answer;
    };
    app->command("Quit Orvane Vistrel")->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(quits, 0) << "the user kept the document open";
    EXPECT_TRUE(editor->isVisible());

    answer = views::EditorView::UnsavedChoice::save;
    app->command("Quit Orvane Vistrel")->trigger();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(readProjectFile(file).name, "Unsaved");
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
    while (clock.elapsed() < 15000 && editor.isEmpty()) {
        names.clear();
        for (const QString& window : xdotool(x, {"search", "--onlyvisible", "--pid", pid})) {
            const QStringList name = xdotool(x, {"getwindowname", window});
            names << name;
            if (name == QStringList{"Launch Demo"}) editor = window;
        }
        QThread::msleep(100);
    }
    ASSERT_FALSE(editor.isEmpty()) << names.join(", ").toStdString();
    EXPECT_TRUE(names.contains("Record")) << names.join(", ").toStdString();
    QThread::msleep(500);

    // The zoom lane's middle is 68 points above the bottom of the window's 280-point timeline;
    // the region's bar runs from x = 90 to at least the middle of the window's left part.
    const QStringList geometry = xdotool(x, {"getwindowgeometry", "--shell", editor});
    std::map<QString, int> g;
    for (const QString& line : geometry) g[line.section('=', 0, 0)] = line.section('=', 1).toInt();
    const int y = g["Y"] + g["HEIGHT"] - 280 + 68;
    const int from = g["X"] + 300;
    xdotool(x, {"mousemove", QString::number(from), QString::number(y), "mousedown", "1"});
    for (int dx = 10; dx <= 120; dx += 10) {
        xdotool(x, {"mousemove", QString::number(from + dx), QString::number(y)});
        QThread::msleep(20);
    }
    xdotool(x, {"mouseup", "1"});
    QThread::msleep(300);
    xdotool(x, {"key", "ctrl+s"});
    OrvaneProject saved;
    clock.restart();
    do {
        QThread::msleep(100);
        saved = readProjectFile(file);
    } while (saved.zoomRegions[0].startTime == 0 && clock.elapsed() < 10000);
    ASSERT_EQ(saved.zoomRegions.size(), 1u);
    EXPECT_GT(saved.zoomRegions[0].startTime, 0.5);
    EXPECT_NEAR(saved.zoomRegions[0].endTime - saved.zoomRegions[0].startTime, 6, 1e-9);
    EXPECT_EQ(saved.zoomRegions[0].id, region.id);

    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(20000));
    EXPECT_EQ(app.exitCode(), 0);
}

}  // namespace
}  // namespace vistrel

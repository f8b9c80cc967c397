// Project documents in editor windows: File → Open…, the same file brought forward, unreadable
// files reported, Save writing the edits, quitting with unsaved edits, Ctrl+W closing windows.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QTest>

#include "SettingsSandbox.h"
#include "TempDir.h"
#include "app/OrvaneVistrelApp.h"
#include "core/editor/OrvaneProject.h"
#include "views/editor/EditorState.h"
#include "views/editor/EditorView.h"
#include "views/editor/ProjectDocument.h"
#include "views/feedback/FeedbackSheet.h"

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

TEST_F(DocumentSceneTest, TheFeedbackButtonShowsTheSheetFromTheEditor) {
    views::EditorView* editor = app->openDocument(file);
    ASSERT_NE(editor, nullptr);
    QAbstractButton* button = nullptr;
    for (auto* candidate : editor->findChildren<QAbstractButton*>())
        if (candidate->accessibleName() == "Send Feedback…") button = candidate;
    ASSERT_NE(button, nullptr);
    button->click();
    const auto sheets = editor->findChildren<views::FeedbackSheet*>();
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets[0]->herkunft(), "Editor");
    EXPECT_TRUE(editor->state()->showFeedbackSheet());
    sheets[0]->reject();
    EXPECT_FALSE(editor->state()->showFeedbackSheet()) << "closing the sheet sets the flag back";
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
        EXPECT_FALSE(errors[0].contains("json.exception")) << "the parser's text goes to the log only";
    }
    errors.clear();
    app->openDocument(notJson);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(
        errors[0].endsWith("The project file “Broken.vistrel” is damaged: it cannot be read past line 1."))
        << errors[0].toStdString();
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

// Ctrl+W, the desktop's close-window key, closes the window that has it: the export and settings
// windows at once, an editor with unsaved edits after asking as its close does (kept open when
// the user cancels). The bar stays.
TEST_F(DocumentSceneTest, CtrlWClosesTheEditorExportAndSettingsWindows) {
    const auto pressCtrlW = [](QWidget* window) {
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    };
    for (const char* id : {"export", "settings"}) {
        SCOPED_TRACE(id);
        QWidget* window = app->openWindow(id);
        ASSERT_NE(window, nullptr);
        QPointer<QWidget> watched = window;
        pressCtrlW(window);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(!watched || !watched->isVisible());
        EXPECT_EQ(app->window(id), nullptr);
    }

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
    pressCtrlW(editor);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(editor->isVisible()) << "the user kept the document open";
    answer = views::EditorView::UnsavedChoice::discard;
    QPointer<views::EditorView> watched = editor;
    pressCtrlW(editor);
    EXPECT_EQ(asked, 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(!watched || !watched->isVisible());
    EXPECT_TRUE(app->editorWindows().isEmpty());
}

}  // namespace
}  // namespace vistrel

// Project files that do not open and saves that fail: one sentence for the user that says
// what is wrong and where, the reader's own text kept for the log; a read-only file is never
// replaced and a save keeps the file's permissions.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <system_error>

#include "TempDir.h"
#include "core/capture/CaptureEngine.h"
#include "core/support/AtomicFile.h"
#include "core/support/Json.h"
#include "views/components/Alert.h"
#include "views/editor/EditorView.h"
#include "views/editor/ProjectDocument.h"

namespace vistrel::views {
namespace {

std::string projectText() {
    OrvaneProject project;
    project.name = "Demo";
    project.clips.push_back(VideoClip::screenRecording("Screen", std::nullopt, 30));
    return projectFileBytes(project);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(ProjectDocumentOpen, AnUnreadableFileIsToldInOneSentence) {
    test::TempDir dir;
    const std::string good = projectText();
    // Three lines of a project and no more: the reader stops at the end of the third.
    std::string cut = good.substr(0, good.find('\n', good.find('\n', good.find('\n') + 1) + 1));
    struct Case {
        const char* file;
        std::string bytes;
        std::string sentence;
        std::string logged;  // a piece of the reader's own text, kept for the log
    };
    const Case cases[] = {
        {"binary.vistrel", "\xff\xd8\xff\xe0 JFIF", "“binary.vistrel” is not a Vistrel project.",
         "parse error"},
        {"cursor.vistrel", R"({"frames": [], "version": 1})", "“cursor.vistrel” is not a Vistrel project.",
         "no value associated with key"},
        {"list.vistrel", "[1, 2, 3]", "“list.vistrel” is not a Vistrel project.", "expected an object"},
        {"empty.vistrel", "", "“empty.vistrel” is not a Vistrel project.", "parse error"},
        {"cut.vistrel", cut, "The project file “cut.vistrel” is damaged: it cannot be read past line 3.",
         "parse error"},
        {"noid.vistrel", replaced(good, "\"cameraKeyframes\"", "\"keyframes\""),
         "The project file “noid.vistrel” is damaged: “cameraKeyframes” is missing.",
         "cameraKeyframes: no value associated with key"},
        {"badclip.vistrel", replaced(good, "\"type\" : \"screen\"", "\"type\" : \"hologram\""),
         "The project file “badclip.vistrel” is damaged: “clips[0].type” does not hold a valid value.",
         "clips[0].type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto path = dir.write(c.file, c.bytes);
        try {
            ProjectDocument::open(path);
            ADD_FAILURE() << "opened";
        } catch (const ProjectOpenError& e) {
            EXPECT_EQ(std::string(e.what()), c.sentence);
            EXPECT_NE(e.detail().find(c.logged), std::string::npos) << e.detail();
        }
    }
}

TEST(ProjectDocumentOpen, MissingFilesAndFoldersAreToldPlainly) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "Folder.vistrel");
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {dir / "Missing.vistrel", "There is no file “" + (dir / "Missing.vistrel").string() + "”."},
        {dir / "Folder.vistrel", "“Folder.vistrel” is a folder or a device, not a project file."},
    };
    for (const auto& [path, sentence] : cases) {
        try {
            ProjectDocument::open(path);
            ADD_FAILURE() << "opened " << path;
        } catch (const ProjectOpenError& e) {
            EXPECT_EQ(std::string(e.what()), sentence);
        }
    }
}

class ProjectDocumentSave : public testing::Test {
protected:
    void SetUp() override { path = dir.write("Demo.vistrel", projectText()); }
    std::filesystem::perms mode() const { return std::filesystem::status(path).permissions(); }
    test::TempDir dir;
    std::filesystem::path path;
};

TEST_F(ProjectDocumentSave, AReadOnlyFileIsRefusedWithTheSaveErrorAndKept) {
    std::filesystem::permissions(path, static_cast<std::filesystem::perms>(0444));
    const std::string before = test::readFile(path);
    auto editor =
        std::make_unique<EditorView>(ProjectDocument::open(path).release(), &CaptureEngine::shared());
    OrvaneProject edited = editor->document()->project();
    edited.name = "Edited";
    editor->document()->setProject(edited);
    QStringList reports;
    editor->reportSaveError = [&](const QString& title, const QString& text) { reports << title << text; };
    EXPECT_FALSE(editor->save());
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[0], "Could Not Save “Demo”");
    EXPECT_EQ(reports[1],
              "“Demo.vistrel” is read-only, so it was left as it was. Make the file writable and save "
              "again. Your changes are still open in the editor.");
    EXPECT_TRUE(editor->document()->isModified());
    EXPECT_EQ(test::readFile(path), before);
    EXPECT_EQ(mode(), static_cast<std::filesystem::perms>(0444));
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    editor.reset();
}

// The alert itself (no test hook): wide enough for the window manager to show its title whole
// in the title bar, where a box sized by its wrapped sentence alone had it cut in the middle.
TEST_F(ProjectDocumentSave, TheReadOnlyAlertIsWideEnoughForItsWholeTitle) {
    const auto p3 = dir.write("P3.vistrel", projectText());
    std::filesystem::permissions(p3, static_cast<std::filesystem::perms>(0444));
    auto editor = std::make_unique<EditorView>(ProjectDocument::open(p3).release(), &CaptureEngine::shared());
    OrvaneProject edited = editor->document()->project();
    edited.name = "Edited";
    editor->document()->setProject(edited);
    QString title, label;
    int width = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        title = box->windowTitle();
        width = box->width();
        if (auto* text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) label = text->text();
        box->accept();
    });
    watch.start(10);
    EXPECT_FALSE(editor->save());
    EXPECT_EQ(title, QStringLiteral("Could Not Save “P3”"));
    EXPECT_EQ(label, title);
    EXPECT_GE(width, views::alertWidth(title, editor->screen()));
    EXPECT_GE(width, views::kAlertMinimumWidth);
    std::filesystem::permissions(p3,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(ProjectDocumentSave, ASaveKeepsTheFilesPermissions) {
    for (const int bits : {0600, 0640, 0664}) {
        const auto perms = static_cast<std::filesystem::perms>(bits);
        std::filesystem::permissions(path, perms);
        auto document = ProjectDocument::open(path);
        OrvaneProject edited = document->project();
        edited.name = "Saved " + std::to_string(bits);
        document->setProject(edited);
        document->save();
        EXPECT_EQ(mode(), perms) << std::oct << bits;
        EXPECT_EQ(readProjectFile(path).name, edited.name);
    }
}

TEST(ProjectDocumentSaveText, EverySentenceBeginsInCapitalsAndNamesTheFile) {
    const std::filesystem::path file = "/projects/Demo.vistrel";
    const std::string sentences[] = {
        saveFailureSentence(AtomicWriteError(AtomicWriteError::Step::createTemporary, EACCES, file), file),
        saveFailureSentence(AtomicWriteError(AtomicWriteError::Step::createTemporary, ENOENT, file), file),
        saveFailureSentence(AtomicWriteError(AtomicWriteError::Step::write, ENOSPC, file), file),
        saveFailureSentence(AtomicWriteError(AtomicWriteError::Step::replace, EISDIR, file), file),
        saveFailureSentence(json::EncodingError("nan"), file),
    };
    // The cause is the system's own wording, in the user's language (the suite runs in German).
    EXPECT_EQ(sentences[0], "You may not write in the folder “/projects” (" +
                                std::generic_category().message(EACCES) +
                                "), so “Demo.vistrel” was left as it was.");
    for (const std::string& sentence : sentences) {
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(sentence[0])) || sentence.rfind("“", 0) == 0)
            << sentence;
        EXPECT_NE(sentence.find("“Demo.vistrel”"), std::string::npos) << sentence;
        EXPECT_EQ(sentence.back(), '.') << sentence;
    }
}

}  // namespace
}  // namespace vistrel::views

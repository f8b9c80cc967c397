// Recordings whose screen movie cannot be played, as the export window shows them: real movies
// written and then broken as a crash or a full disk leaves them (empty, cut before their index,
// holding an index but none of its pictures), no picture track, no movie at all. The list says
// that such a recording cannot be played, its first load selects the newest recording that can
// be, and the preview of a broken one shows why, with no spinner turning for ever.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include "ExportTestSupport.h"
#include "SettingsSandbox.h"
#include "TempDir.h"
#include "media/TestMedia.h"
#include "views/components/OrvaneSpinner.h"
#include "views/export/ExportSettingsModel.h"
#include "views/export/ExportSettingsView.h"
#include "views/export/FCPExportView.h"
#include "views/export/PreviewPlayer.h"
#include "views/export/RecordingFacts.h"

namespace vistrel::views {
namespace {

namespace fs = std::filesystem;
namespace tm = test::media;
using test::waitFor;

// A second of a small screen movie, its index at the end (as a recording is written) or at the
// front.
void writeScreenMovie(const fs::path& movie, bool indexFirst = false) {
    tm::MovieSpec spec = test::smallScreenMovie(true);
    spec.fastStart = indexFirst;
    tm::makeMovie(movie, spec);
}

// The movie cut to `bytes`, as a process that died while writing it leaves it.
void cutMovie(const fs::path& movie, std::uintmax_t bytes) { fs::resize_file(movie, bytes); }

// The movie cut before its index: the pictures' bytes are there, nothing says where they are.
void writeMovieCutBeforeItsIndex(const fs::path& movie) {
    writeScreenMovie(movie);
    cutMovie(movie, fs::file_size(movie) / 2);
}

// The movie cut right after its index, which lists pictures the file no longer holds.
void writeMovieCutAfterItsIndex(const fs::path& movie) {
    writeScreenMovie(movie, true);
    std::ifstream in(movie, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto data = bytes.find("mdat");
    ASSERT_NE(data, std::string::npos);
    cutMovie(movie, data + 4);
}

// Whether the preview's picture area shows light text: the sentence (the spinner is in the
// accent colour, a picture of the test movies in colours of their own).
bool showsText(ExportPreviewArea& preview) {
    const QImage image = preview.grab().toImage();
    const QRect middle = preview.previewRect().toRect().adjusted(20, 20, -20, -20);
    int light = 0;
    for (int y = middle.top(); y < middle.bottom(); ++y)
        for (int x = middle.left(); x < middle.right(); ++x) {
            const QColor c =
                image.pixelColor(x * image.width() / preview.width(), y * image.height() / preview.height());
            light += c.red() > 200 && c.green() > 200 && c.blue() > 200 ? 1 : 0;
        }
    return light > 40;
}

// The preview says why the recording cannot be played, and no spinner turns.
void expectUnplayable(ExportSettingsView& view, const std::string& reason) {
    ExportPreviewArea& preview = *view.preview();
    const QString sentence = QString::fromStdString("This recording cannot be played. " + reason + ".");
    EXPECT_TRUE(waitFor([&] { return preview.accessibleDescription() == sentence; }))
        << "the preview says \"" << preview.accessibleDescription().toStdString() << "\", not \""
        << sentence.toStdString() << "\"";
    auto* spinner = preview.findChild<OrvaneSpinner*>();
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isHidden()) << "a spinner turns for a movie that will never come";
    EXPECT_TRUE(showsText(preview)) << "the sentence is not drawn";
}

TEST(UnplayableRecording, TheListSaysWhichCannotBePlayedAndItsFirstLoadSelectsTheNewestThatCan) {
    test::SettingsSandbox sandbox;
    test::TempDir recordings;
    const fs::path playable = recordings / "Recording_2025-03-01T09-00-00Z";
    const fs::path cut = recordings / "Recording_2025-03-02T09-00-00Z";
    const fs::path empty = recordings / "Recording_2025-03-03T09-00-00Z";
    for (const fs::path& folder : {playable, cut, empty}) fs::create_directories(folder);
    writeScreenMovie(playable / "screen.mov");
    writeMovieCutBeforeItsIndex(cut / "screen.mov");
    std::ofstream(empty / "screen.mov").close();

    // As after a launch: the window opens with nothing selected, and Show Recordings loads the list.
    FCPExportView window({[&] { return recordings.path(); }, loadPlayableDuration});
    window.show();
    QTest::mouseClick(window.showRecordingsButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return window.selectedRecordingURL().has_value(); }));
    EXPECT_EQ(window.selectedRecordingURL(), playable) << "the newest recording that can be played";
    const std::vector<RecordingRow*> rows = window.browser()->rows();
    ASSERT_EQ(rows.size(), 3u);
    const std::vector<std::pair<fs::path, QString>> listed = {
        {empty, "Cannot be played"}, {cut, "Cannot be played"}, {playable, "0:01"}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(listed[i].first.filename().string());
        EXPECT_EQ(rows[i]->recording().url, listed[i].first);
        EXPECT_TRUE(rows[i]->accessibleName().endsWith(QStringLiteral(", ") + listed[i].second))
            << rows[i]->accessibleName().toStdString();
        EXPECT_EQ(rows[i]->isSelected(), listed[i].first == playable);
    }
    ASSERT_NE(window.settingsView(), nullptr);
    EXPECT_TRUE(waitFor([&] { return window.settingsView()->player()->duration() > 0; }));

    // A click on a broken recording's row: its preview says why it cannot be played.
    const struct {
        RecordingRow* row;
        fs::path movie;
    } broken[] = {{rows[0], empty / "screen.mov"}, {rows[1], cut / "screen.mov"}};
    for (const auto& b : broken) {
        SCOPED_TRACE(b.movie.string());
        QTest::mouseClick(b.row, Qt::LeftButton);
        ASSERT_EQ(window.selectedRecordingURL(), b.movie.parent_path());
        ASSERT_NE(window.settingsView(), nullptr);
        expectUnplayable(*window.settingsView(),
                         "Could not open " + b.movie.string() + ": Invalid data found when processing input");
    }
}

TEST(UnplayableRecording, ThePreviewSaysWhyTheMovieCannotBePlayed) {
    test::SettingsSandbox sandbox;
    struct Case {
        const char* name;
        std::function<void(const fs::path& movie)> write;
        std::function<std::string(const fs::path& movie)> reason;
    };
    const Case cases[] = {
        {"an empty movie", [](const fs::path& movie) { std::ofstream(movie).close(); },
         [](const fs::path& movie) {
             return "Could not open " + movie.string() + ": Invalid data found when processing input";
         }},
        {"an index without its pictures", writeMovieCutAfterItsIndex,
         [](const fs::path& movie) {
             return "The movie " + movie.string() + " is damaged: it ends after 0 of its 10 frames";
         }},
        {"no picture track",
         [](const fs::path& movie) {
             tm::MovieSpec sound = test::smallScreenMovie(true);
             sound.video = false;
             tm::makeMovie(movie, sound);
         },
         [](const fs::path& movie) { return "The movie has no video track: " + movie.string(); }},
        {"no movie", [](const fs::path&) {},
         [](const fs::path& movie) { return "There is no screen.mov in " + movie.parent_path().string(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir recordings;
        const fs::path folder = recordings / "Recording_2025-03-01T09-00-00Z";
        fs::create_directories(folder);
        c.write(folder / "screen.mov");
        ExportSettingsView view(ExportSettingsModel::create(folder));
        view.resize(900, 800);
        view.show();
        expectUnplayable(view, c.reason(folder / "screen.mov"));
    }
}

}  // namespace
}  // namespace vistrel::views

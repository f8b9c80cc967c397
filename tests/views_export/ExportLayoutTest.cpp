// The export settings view's rows as laid out: a failed run's sentence is shown whole.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <QCoreApplication>

#include "ExportTestSupport.h"
#include "TempDir.h"
#include "media/TestMedia.h"
#include "views/export/ExportSettingsView.h"
#include "views/export/ExportSettingsWidgets.h"

namespace vistrel::views {
namespace {

namespace fs = std::filesystem;
using test::waitFor;

// Every visible sentence label under `root` that shows `text`.
std::vector<SentenceLabel*> sentencesShowing(QWidget* root, const QString& text) {
    std::vector<SentenceLabel*> found;
    for (auto* label : root->findChildren<SentenceLabel*>())
        if (label->isVisible() && label->text() == text) found.push_back(label);
    return found;
}

// A failure names what failed, the path and the cause; the sentence is longer than a bar's
// width and its path has no space to break at. Each of the three bars shows all of it, on as
// many lines as it needs, inside the view, with nothing left to a tooltip.
TEST(ExportLayoutTest, AFailedRunShowsItsWholeSentenceWrapped) {
    test::TempDir recordings;
    const fs::path folder = recordings / "Recording_2025-03-14T09-26-53Z";
    fs::create_directories(folder);
    test::media::makeMovie(folder / "screen.mov", test::smallScreenMovie(false));
    auto model = ExportSettingsModel::create(folder);
    ExportSettingsView view(model);
    view.resize(900, 800);
    view.show();
    ASSERT_TRUE(waitFor([&] { return model->state().duration > 0; }));

    const std::string sentence = "Cannot write the new contents of " + (folder / folder.filename()).string() +
                                 ".fcpxml: No space left on device";
    model->update([&](ExportSettingsState& s) {
        s.errorMessage = sentence;
        s.gifErrorMessage = sentence;
        s.quickSettings.isEnabled = true;
        s.quickErrorMessage = sentence;
    });
    const QString text = QString::fromStdString(sentence);
    ASSERT_TRUE(waitFor([&] { return sentencesShowing(&view, text).size() == 3; }))
        << "the GIF bar, the quick export and the timeline bar each show the sentence";
    // The layouts take the new rows in over the next turns of the event loop.
    const auto laidOut = [&] {
        for (SentenceLabel* label : sentencesShowing(&view, text))
            if (label->height() < label->heightForWidth(label->width())) return false;
        return true;
    };
    EXPECT_TRUE(waitFor(laidOut, 5000));
    for (SentenceLabel* label : sentencesShowing(&view, text)) {
        EXPECT_GT(label->lineCount(label->width()), 1) << "wrapped, not cut";
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "every line has room";
        EXPECT_TRUE(label->toolTip().isEmpty()) << "nothing only in a tooltip";
        EXPECT_EQ(label->accessibleName(), text);
        const QRect inView(label->mapTo(&view, QPoint(0, 0)), label->size());
        EXPECT_TRUE(view.rect().contains(inView)) << inView.x() << "," << inView.y();
    }
}

}  // namespace
}  // namespace vistrel::views

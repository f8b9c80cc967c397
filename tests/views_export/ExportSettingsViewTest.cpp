// The export settings view driven through its controls, found by their accessible names.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

#include "ExportTestSupport.h"
#include "FailingFolders.h"
#include "TempDir.h"
#include "media/TestMedia.h"
#include "views/components/OrvaneToggle.h"
#include "views/export/ExportSettingsView.h"
#include "views/export/ExportSettingsWidgets.h"
#include "views/export/PreviewPlayer.h"

namespace vistrel::views {
namespace {

namespace fs = std::filesystem;
namespace tm = test::media;
using test::waitFor;

template <class T = QWidget>
T* named(QWidget* root, const QString& name) {
    for (T* w : root->findChildren<T*>())
        if (w->accessibleName() == name && w->isVisible()) return w;
    return nullptr;
}

// What a folder holds, sorted.
std::vector<fs::path> entriesOfFolder(const fs::path& folder) {
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(folder)) entries.push_back(entry.path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

class ExportSettingsViewTest : public testing::Test {
protected:
    test::TempDir recordings;
    fs::path folder;
    std::shared_ptr<ExportSettingsModel> model;
    std::unique_ptr<ExportSettingsView> view;

    void open(bool webcam) {
        folder = recordings / "Recording_View";
        fs::create_directories(folder);
        tm::makeMovie(folder / "screen.mov", test::smallScreenMovie(true));
        if (webcam) {
            tm::MovieSpec cam;
            cam.seconds = 0.5;
            tm::makeMovie(folder / "webcam.mov", cam);
        }
        recordings.write("Recording_View/cursor.json", "{\"frames\":[]}");
        model = ExportSettingsModel::create(folder);
        view = std::make_unique<ExportSettingsView>(model);
        view->resize(900, 800);
        view->show();
        ASSERT_TRUE(waitFor([&] { return model->state().duration > 0; }));
    }
};

TEST_F(ExportSettingsViewTest, AChipOpensItsTabAndASecondClickClosesIt) {
    open(false);
    EXPECT_EQ(view->panel(), nullptr);
    // No webcam movie: no Webcam chip; the Quality chip is labelled with the preset.
    EXPECT_EQ(named(view.get(), QStringLiteral("Webcam")), nullptr);
    ASSERT_NE(named(view.get(), QStringLiteral("Max")), nullptr);

    QTest::mouseClick(named(view.get(), QStringLiteral("Zoom")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return view->panel() != nullptr; }));
    EXPECT_EQ(model->state().activeTab, ExportSettingsTab::zoom);
    EXPECT_NE(named(view.get(), QStringLiteral("Enable auto-zoom on clicks")), nullptr);
    EXPECT_EQ(named(view.get(), QStringLiteral("Blur")), nullptr);  // Transform: no Blur row

    // Another chip switches; the Quality tab's choice relabels its chip.
    QTest::mouseClick(named(view.get(), QStringLiteral("Max")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return model->state().activeTab == ExportSettingsTab::quality; }));
    auto* quality = named<OrvaneSegmentedControl>(view.get(), QStringLiteral("Quality"));
    ASSERT_NE(quality, nullptr);
    QTest::mouseClick(quality, Qt::LeftButton, {}, quality->segmentRect(1).center().toPoint());
    EXPECT_EQ(model->state().qualityPreset, ExportQualityPreset::social);
    ASSERT_TRUE(waitFor([&] { return named(view.get(), QStringLiteral("Social")) != nullptr; }));

    QTest::mouseClick(named(view.get(), QStringLiteral("Social")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return view->panel() == nullptr; }));
    EXPECT_EQ(model->state().activeTab, std::nullopt);
}

// A tab closed or switched while its panel still fades in: the panel leaves and the area goes,
// with nothing of the first panel's entrance left running (it would touch the opacity effect that
// the leave replaced and deleted).
TEST_F(ExportSettingsViewTest, ATabClosedOrSwitchedWhileItFadesInLeavesCleanly) {
    open(false);
    const auto chipTop = [&] { return view->chipBar()->mapTo(view.get(), QPoint(0, 0)).y(); };
    // Where the chips stand with a tab open, once its entrance is over.
    model->update([](ExportSettingsState& s) { s.activeTab = ExportSettingsTab::zoom; });
    ASSERT_TRUE(waitFor([&] { return view->panel()->graphicsEffect() == nullptr; }));
    QCoreApplication::processEvents();
    const int chipsWithTab = chipTop();
    model->update([](ExportSettingsState& s) { s.activeTab = std::nullopt; });
    ASSERT_TRUE(waitFor([&] { return !view->panelArea()->isVisible(); }));

    for (int round = 0; round < 3; ++round) {
        model->update([](ExportSettingsState& s) { s.activeTab = ExportSettingsTab::zoom; });
        ASSERT_NE(view->panel(), nullptr);
        model->update([](ExportSettingsState& s) { s.activeTab = ExportSettingsTab::background; });
        model->update([](ExportSettingsState& s) { s.activeTab = std::nullopt; });
        EXPECT_EQ(view->panel(), nullptr);
        ASSERT_TRUE(waitFor([&] { return !view->panelArea()->isVisible(); }));
    }
    model->update([](ExportSettingsState& s) { s.activeTab = ExportSettingsTab::zoom; });
    model->update([](ExportSettingsState& s) { s.activeTab = ExportSettingsTab::captions; });
    QWidget* captions = view->panel();
    ASSERT_NE(captions, nullptr);
    // Once the entrance is over the panel stands at the top of its area, the chips where they were.
    ASSERT_TRUE(waitFor([&] { return captions->graphicsEffect() == nullptr; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(captions->y(), 0);
    EXPECT_EQ(chipTop(), chipsWithTab);
}

// Switching tabs moves nothing: the panel area keeps its height whatever the tab holds, so the
// chip bar and the preview stay put; with no tab open the preview reaches down to the bars.
TEST_F(ExportSettingsViewTest, SwitchingTabsMovesNeitherThePreviewNorTheChips) {
    open(false);
    const auto chipTop = [&] { return view->chipBar()->mapTo(view.get(), QPoint(0, 0)).y(); };
    const auto gifTop = [&] {
        return named(view.get(), QStringLiteral("Export as GIF"))->mapTo(view.get(), QPoint(0, 0)).y();
    };
    ASSERT_NE(named(view.get(), QStringLiteral("Export as GIF")), nullptr);
    const int gapWithoutTab = gifTop() - (chipTop() + view->chipBar()->height());
    EXPECT_LT(gapWithoutTab, 30) << "no empty gap between the chips and the bars";

    // A panel's entrance is over when its fading effect goes; the layout then takes its last
    // margins in.
    const auto entranceOver = [&] {
        if (!waitFor([&] { return view->panel() != nullptr && view->panel()->graphicsEffect() == nullptr; }))
            return false;
        QCoreApplication::processEvents();
        return true;
    };
    QTest::mouseClick(named(view.get(), QStringLiteral("Zoom")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return view->panel() != nullptr && view->panelArea()->isVisible(); }));
    ASSERT_TRUE(entranceOver());
    const int chipsWithTab = chipTop();
    const QSize previewWithTab = view->preview()->size();
    EXPECT_EQ(view->panelArea()->height(), ExportSettingsView::panelAreaHeight);
    for (const char* tab : {"Background", "Captions", "Max", "Cursor", "Zoom"}) {
        QTest::mouseClick(named(view.get(), QString::fromLatin1(tab)), Qt::LeftButton);
        ASSERT_TRUE(entranceOver()) << tab;
        EXPECT_EQ(chipTop(), chipsWithTab) << tab;
        EXPECT_EQ(view->preview()->size(), previewWithTab) << tab;
        EXPECT_EQ(view->panelArea()->height(), ExportSettingsView::panelAreaHeight) << tab;
    }
    // Closing lets the panel leave, then the area goes and the bars follow the chips again once
    // the layouts have taken that in.
    QTest::mouseClick(named(view.get(), QStringLiteral("Zoom")), Qt::LeftButton);
    EXPECT_EQ(view->panel(), nullptr);
    ASSERT_TRUE(waitFor([&] { return !view->panelArea()->isVisible(); }));
    const auto gap = [&] { return gifTop() - (chipTop() + view->chipBar()->height()); };
    EXPECT_TRUE(waitFor([&] { return gap() == gapWithoutTab; })) << gap() << " instead of " << gapWithoutTab;
}

TEST_F(ExportSettingsViewTest, TabsWriteTheOptionsAndShowTheirDependentRows) {
    open(false);
    model->update([](ExportSettingsState& s) { s.activeTab = ExportSettingsTab::captions; });
    auto* generate = named<OrvaneToggle>(view.get(), QStringLiteral("Generate captions"));
    ASSERT_NE(generate, nullptr);
    EXPECT_EQ(named(view.get(), QStringLiteral("Language")), nullptr);
    QTest::mouseClick(generate, Qt::LeftButton, {}, generate->switchRect().center().toPoint());
    EXPECT_TRUE(model->state().settings.includeCaptions);
    auto* language = named<QComboBox>(view.get(), QStringLiteral("Language"));
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(language->currentText(), QStringLiteral("English (US)"));
    language->setCurrentIndex(2);
    emit language->activated(2);
    EXPECT_EQ(model->state().settings.captionLocale, "de-DE");
    // No German model is installed: the tab says so (and asks for no permission).
    EXPECT_EQ(named(view.get(), QStringLiteral("Allow…")), nullptr);
    EXPECT_TRUE(view->findChild<WarningLine*>(QStringLiteral("speechModelMissing"))->isVisible());

    model->update([](ExportSettingsState& s) { s.activeTab = ExportSettingsTab::cursor; });
    auto* include = named<OrvaneToggle>(view.get(), QStringLiteral("Include cursor overlay"));
    ASSERT_NE(include, nullptr);
    EXPECT_NE(named(view.get(), QStringLiteral("Smoothing")), nullptr);
    QTest::mouseClick(include, Qt::LeftButton, {}, include->switchRect().center().toPoint());
    EXPECT_FALSE(model->state().settings.includeCursorVideo);
    EXPECT_EQ(named(view.get(), QStringLiteral("Smoothing")), nullptr);  // hidden, value kept
    EXPECT_EQ(model->state().settings.cursorSmoothing, CursorSmoothingLevel::cinematic);

    model->update([](ExportSettingsState& s) { s.activeTab = ExportSettingsTab::background; });
    auto* style = named<OrvaneSegmentedControl>(view.get(), QStringLiteral("Background style"));
    ASSERT_NE(style, nullptr);
    QTest::mouseClick(style, Qt::LeftButton, {}, style->segmentRect(1).center().toPoint());
    EXPECT_EQ(model->state().settings.backgroundStyle, BackgroundStyle::solidColor);
    EXPECT_NE(named(view.get(), QStringLiteral("Color")), nullptr);
}

// What the Captions tab says about speech recognition, for a language whose model is missing,
// for one whose model is here, and for a platform that withholds the permission.
TEST_F(ExportSettingsViewTest, TheCaptionsTabNamesAMissingModelAndWhereItGoes) {
    open(false);
    model->update([](ExportSettingsState& s) {
        s.activeTab = ExportSettingsTab::captions;
        s.settings.includeCaptions = true;
        s.settings.captionLocale = "en-GB";
    });
    auto* missing = view->findChild<WarningLine*>(QStringLiteral("speechModelMissing"));
    ASSERT_NE(missing, nullptr);
    ASSERT_TRUE(missing->isVisible());
    const std::string expected =
        "The speech model for English (UK) is missing. Install it in " +
        model->state().speechModelLocation.folder.string() +
        (model->state().speechModelLocation.setByEnvironment
             ? " (in the folder VISTREL_SPEECH_MODEL_DIR names)."
             : ", or set VISTREL_SPEECH_MODEL_DIR to the folder that holds your speech models.");
    EXPECT_EQ(missing->text().toStdString(), expected);
    // Shown whole: every line of it fits the label.
    QLabel* label = nullptr;  // the text's label (the other one holds the symbol)
    for (auto* l : missing->findChildren<QLabel*>())
        if (l->pixmap().isNull()) label = l;
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().toStdString(), expected);
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    EXPECT_EQ(named(view.get(), QStringLiteral("Allow…")), nullptr);
    EXPECT_EQ(named(view.get(), QStringLiteral("Speech recognition permission required")), nullptr);

    if (ExportSettingsModel::speechAvailable("en-US")) {
        model->update([](ExportSettingsState& s) { s.settings.captionLocale = "en-US"; });
        EXPECT_FALSE(missing->isVisible());
        bool allowed = false;
        for (auto* l : view->findChildren<QLabel*>())
            allowed |= l->isVisible() && l->text() == QStringLiteral("Speech recognition allowed");
        EXPECT_TRUE(allowed);
    }

    // A platform that asks the user: the permission line and its button, no model line.
    model->update([](ExportSettingsState& s) { s.speechAuthorized = false; });
    EXPECT_FALSE(missing->isVisible());
    EXPECT_NE(named(view.get(), QStringLiteral("Allow…")), nullptr);
    EXPECT_NE(named(view.get(), QStringLiteral("Speech recognition permission required")), nullptr);
}

TEST_F(ExportSettingsViewTest, TheWebcamOverlaysClickPicksTheCorner) {
    open(true);
    ASSERT_TRUE(model->state().hasWebcam);  // webcam.mov counts
    QAbstractButton* topLeft = view->preview()->marker(WebcamPosition::topLeft);
    ASSERT_NE(topLeft, nullptr);
    EXPECT_EQ(topLeft->accessibleName(), QStringLiteral("Move webcam to Top Left"));
    // The marker sits at the centre of its square on the 16:9 preview.
    const QRectF preview = view->preview()->previewRect();
    const QPointF expected =
        preview.topLeft() + webcamSquare(WebcamPosition::topLeft, preview.size(), 0.15).center();
    EXPECT_NEAR(topLeft->geometry().center().x(), expected.x(), 1.5);
    EXPECT_NEAR(topLeft->geometry().center().y(), expected.y(), 1.5);
    QTest::mouseClick(topLeft, Qt::LeftButton);
    EXPECT_EQ(model->state().settings.webcamPosition, WebcamPosition::topLeft);
    QTest::mouseClick(view->preview()->marker(WebcamPosition::bottomCenter), Qt::LeftButton);
    EXPECT_EQ(model->state().settings.webcamPosition, WebcamPosition::bottomCenter);
    EXPECT_TRUE(waitFor([&] { return !model->webcamThumbnail().isNull(); }));
}

TEST_F(ExportSettingsViewTest, BarsShowTheirRowsAndTheStartRules) {
    open(false);
    std::vector<fs::path> revealed, opened;
    auto saved = ExportSettingsView::fileActions();
    ExportSettingsView::fileActions() = {[&](const fs::path& p, auto) { revealed.push_back(p); },
                                         [&](const fs::path& p, auto) { opened.push_back(p); }};

    // The quick export's switch opens its section.
    auto* quick = named<OrvaneToggle>(
        view.get(), QStringLiteral("Quick Export — finished video file, no Final Cut Pro needed"));
    ASSERT_NE(quick, nullptr);
    QTest::mouseClick(quick, Qt::LeftButton, {}, quick->switchRect().center().toPoint());
    ASSERT_TRUE(model->state().quickSettings.isEnabled);
    auto* cursor = named<QuickOptionBox>(view.get(), QStringLiteral("Cursor"));
    ASSERT_NE(cursor, nullptr);
    EXPECT_TRUE(cursor->isEnabled());  // this recording has a cursor track
    auto* webcam = named<QuickOptionBox>(view.get(), QStringLiteral("Webcam"));
    ASSERT_NE(webcam, nullptr);
    EXPECT_FALSE(webcam->isEnabled());  // but no webcam movie
    EXPECT_TRUE(webcam->toolTip().endsWith(QStringLiteral("\n\nNot available for this recording.")));

    // A running timeline export disables the other two starts.
    model->update([](ExportSettingsState& s) { s.isExporting = true; });
    EXPECT_EQ(view->timelineRow(), BarRow::running);
    EXPECT_FALSE(named<QAbstractButton>(view.get(), QStringLiteral("Export as GIF"))->isEnabled());
    EXPECT_FALSE(named<QAbstractButton>(view.get(), QStringLiteral("Export video file"))->isEnabled());
    model->update([](ExportSettingsState& s) {
        s.isExporting = false;
        s.errorMessage = "Could not determine video duration";
    });
    EXPECT_EQ(view->timelineRow(), BarRow::failed);
    QTest::mouseClick(named<QAbstractButton>(view.get(), QStringLiteral("Retry")), Qt::LeftButton);
    EXPECT_EQ(view->timelineRow(), BarRow::idle);

    // A real GIF run from its button, then its result's reveal.
    QTest::mouseClick(named<QAbstractButton>(view.get(), QStringLiteral("Export as GIF")), Qt::LeftButton);
    EXPECT_EQ(view->gifRow(), BarRow::running);
    ASSERT_TRUE(waitFor([&] { return view->gifRow() == BarRow::finished; }));
    QTest::mouseClick(named<QAbstractButton>(view.get(), QStringLiteral("Show in Folder")), Qt::LeftButton);
    ASSERT_EQ(revealed.size(), 1u);
    EXPECT_EQ(revealed[0], folder / "Recording_View.gif");

    // The idle timeline bar reveals the folder itself.
    QTest::mouseClick(named<QAbstractButton>(view.get(), QStringLiteral("Folder")), Qt::LeftButton);
    ASSERT_EQ(revealed.size(), 2u);
    EXPECT_EQ(revealed[1], folder);
    ExportSettingsView::fileActions() = saved;
}

// A GIF the recording folder cannot take (a read-only folder; for the superuser a read-only mount
// of it): the GIF bar's failed row says which file could not be created and why, whole, with its
// Retry; nothing is left in the folder.
TEST_F(ExportSettingsViewTest, AGIFIntoAReadOnlyFolderSaysWhichFileAndWhy) {
    open(false);
    const test::ReadOnlyFolder readOnly(folder);
    if (!readOnly.failure().empty()) GTEST_SKIP() << readOnly.failure();
    const std::vector<fs::path> before = entriesOfFolder(folder);
    QTest::mouseClick(named<QAbstractButton>(view.get(), QStringLiteral("Export as GIF")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return view->gifRow() == BarRow::failed; }, 60000));
    const std::string sentence = "Could not create the GIF file: Could not create " +
                                 (folder / "Recording_View.gif").string() + ": " + readOnly.cause();
    EXPECT_EQ(model->state().gifErrorMessage.value_or(""), sentence);
    std::vector<SentenceLabel*> shown;
    for (auto* label : view->findChildren<SentenceLabel*>())
        if (label->isVisible() && label->text().toStdString() == sentence) shown.push_back(label);
    EXPECT_EQ(shown.size(), 1u) << "the GIF bar shows the sentence";
    EXPECT_NE(named<QAbstractButton>(view.get(), QStringLiteral("Retry")), nullptr);
    EXPECT_EQ(entriesOfFolder(folder), before);
}

// The percentage read-outs of the sliders and of the GIF bar drop the fraction, after mending the
// binary product's error: 0.29 × 100 is 28.999… and 2.3 × 100 is 229.999….
TEST_F(ExportSettingsViewTest, PercentageReadOutsTruncate) {
    open(true);
    // The read-out beside a slider: the label that follows it in its row.
    const auto readout = [&](const QString& slider) -> QString {
        QWidget* control = named(view.get(), slider);
        if (!control) return QStringLiteral("no slider ") + slider;
        const QRect at = control->geometry();
        QLabel* nearest = nullptr;
        for (auto* label : control->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
            const QRect r = label->geometry();
            if (!label->isVisible() || r.left() < at.right() || r.bottom() < at.top() ||
                r.top() > at.bottom())
                continue;
            if (!nearest || r.left() < nearest->geometry().left()) nearest = label;
        }
        return nearest ? nearest->text() : QStringLiteral("no read-out beside ") + slider;
    };
    struct Case {
        ExportSettingsTab tab;
        const char* slider;  // the slider's name, or null for the GIF bar's progress
        double value;
        const char* shown;
    };
    const Case cases[] = {
        {ExportSettingsTab::webcam, "Webcam size", 0.15, "15%"},
        {ExportSettingsTab::webcam, "Webcam size", 0.29, "29%"},
        {ExportSettingsTab::webcam, "Webcam size", 0.426, "42%"},
        {ExportSettingsTab::zoom, "Scale", 2.3, "230%"},
        {ExportSettingsTab::zoom, "Scale", 1.2, "120%"},
        {ExportSettingsTab::zoom, "Blur", 0.07, "7%"},
        {ExportSettingsTab::zoom, "Blur", 0.29, "29%"},
        {ExportSettingsTab::zoom, "Darken", 0.98, "98%"},
        {ExportSettingsTab::zoom, "Darken", 0.999, "99%"},
        {ExportSettingsTab::zoom, nullptr, 0.29, "Exporting GIF… 29%"},
        {ExportSettingsTab::zoom, nullptr, 0.426, "Exporting GIF… 42%"},
        {ExportSettingsTab::zoom, nullptr, 0.999, "Exporting GIF… 99%"},
        {ExportSettingsTab::zoom, nullptr, 1.0, "Exporting GIF… 100%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.slider ? c.slider : "GIF bar") + " " + std::to_string(c.value));
        const std::string slider = c.slider ? c.slider : "";
        model->update([&](ExportSettingsState& s) {
            s.activeTab = c.tab;
            s.settings.includeZoomRegions = true;
            s.settings.zoomEffectType = ZoomEffectType::callout;  // shows Blur and Darken
            if (slider == "Webcam size") s.settings.webcamScale = c.value;
            if (slider == "Scale") s.settings.zoomLevel = c.value;
            if (slider == "Blur") s.settings.backgroundBlur = c.value;
            if (slider == "Darken") s.settings.backgroundDarken = c.value;
            s.isExportingGIF = !c.slider;
            s.gifExportProgress = c.value;
        });
        QCoreApplication::processEvents();
        if (c.slider) {
            EXPECT_EQ(readout(QString::fromUtf8(c.slider)), QString::fromUtf8(c.shown));
        } else {
            ASSERT_EQ(view->gifRow(), BarRow::running);
            bool shown = false;
            for (auto* label : view->findChildren<QLabel*>())
                shown |= label->isVisible() && label->text() == QString::fromUtf8(c.shown);
            EXPECT_TRUE(shown);
        }
    }
}

TEST_F(ExportSettingsViewTest, ThePreviewPlaysTheMovieToItsEnd) {
    open(false);
    PreviewPlayer* player = view->player();
    ASSERT_TRUE(waitFor([&] { return player->duration() > 0; }));
    EXPECT_FALSE(player->isPlaying());
    auto* play = named<QAbstractButton>(view.get(), QStringLiteral("Play"));
    ASSERT_NE(play, nullptr);
    int frames = 0;
    QObject::connect(player, &PreviewPlayer::frameReady, [&](const QImage& frame) {
        ++frames;
        EXPECT_EQ(frame.size(), QSize(320, 180));
    });
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_TRUE(player->isPlaying());
    ASSERT_TRUE(waitFor([&] { return !player->isPlaying(); }, 15000));
    // The pictures were shown at the movie's pace, not as fast as they decode.
    EXPECT_GE(clock.elapsed(), 700);
    EXPECT_GE(frames, 8);
    EXPECT_NEAR(player->position(), player->duration(), 0.15);

    // A seek while paused shows the picture there.
    const int before = frames;
    player->seek(0.5);
    ASSERT_TRUE(waitFor([&] { return frames > before; }));
    EXPECT_NEAR(player->position(), 0.5, 0.11);
    EXPECT_FALSE(player->isPlaying());
}

}  // namespace
}  // namespace vistrel::views

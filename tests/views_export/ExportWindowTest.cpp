#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "ExportTestSupport.h"
#include "SettingsSandbox.h"
#include "TempDir.h"
#include "core/services/NotificationCenter.h"
#include "designkit/OrvaneFloatingPanel.h"
#include "designkit/OrvaneSplitShell.h"
#include "designkit/OrvaneTooltip.h"
#include "views/export/ExportSettingsWidgets.h"
#include "views/export/FCPExportView.h"

namespace vistrel::views {
namespace {

namespace fs = std::filesystem;

const char* const kOlder = "Recording_2025-03-04T09-15-30Z";
const char* const kNewer = "Recording_2025-05-01T12-00-00Z";

RecordingSources sourcesFor(const fs::path& folder) {
    return {[folder] { return folder; }, [](const fs::path&) -> std::optional<double> { return 3725.0; }};
}

using test::waitFor;

std::vector<std::string> rowNames(const RecordingBrowserView& browser) {
    std::vector<std::string> names;
    for (auto* row : browser.rows()) names.push_back(row->recording().name);
    return names;
}

class ExportWindowTest : public testing::Test {
protected:
    test::SettingsSandbox sandbox;
    test::TempDir recordings;
    void addRecording(const char* name, bool webcam = false) const {
        recordings.write(std::string(name) + "/screen.mov", "movie");
        if (webcam) recordings.write(std::string(name) + "/webcam.mov", "movie");
    }
};

TEST_F(ExportWindowTest, BrowserShowsLoadingThenTheRecordingsNewestFirstAndSelectsTheNewest) {
    addRecording(kOlder);
    addRecording(kNewer, true);
    recordings.write("notes.txt", "a plain file");
    RecordingBrowserView browser(sourcesFor(recordings.path()));
    QSignalSpy selections(&browser, &RecordingBrowserView::selectionChanged);
    browser.show();
    EXPECT_EQ(browser.currentPage(), browser.loadingPage());
    ASSERT_TRUE(waitFor([&] { return !browser.isLoading(); }));
    EXPECT_EQ(browser.currentPage(), browser.listPage());
    EXPECT_EQ(rowNames(browser), (std::vector<std::string>{kNewer, kOlder}));
    EXPECT_TRUE(browser.rows()[0]->recording().hasWebcam);
    EXPECT_EQ(browser.rows()[0]->recording().formattedDuration(), "62:05");
    ASSERT_EQ(selections.count(), 1);
    EXPECT_EQ(selections.at(0).at(0).toString().toStdString(), (recordings / kNewer).string());
    EXPECT_TRUE(browser.rows()[0]->isSelected());
    EXPECT_FALSE(browser.rows()[1]->isSelected());
}

TEST_F(ExportWindowTest, ALaterLoadKeepsTheSelectionEvenWhenItsFolderIsGone) {
    addRecording(kOlder);
    RecordingBrowserView browser(sourcesFor(recordings.path()));
    browser.show();
    ASSERT_TRUE(waitFor([&] { return !browser.isLoading(); }));
    ASSERT_EQ(browser.selectedRecording(), recordings / kOlder);

    addRecording(kNewer);
    browser.loadRecordings();
    ASSERT_TRUE(waitFor([&] { return !browser.isLoading(); }));
    EXPECT_EQ(rowNames(browser), (std::vector<std::string>{kNewer, kOlder}));
    EXPECT_EQ(browser.selectedRecording(), recordings / kOlder)
        << "a newer recording does not move the selection";

    fs::remove_all(recordings / kOlder);
    browser.loadRecordings();
    ASSERT_TRUE(waitFor([&] { return !browser.isLoading(); }));
    EXPECT_EQ(rowNames(browser), (std::vector<std::string>{kNewer}));
    EXPECT_EQ(browser.selectedRecording(), recordings / kOlder);
    EXPECT_FALSE(browser.rows()[0]->isSelected());
}

TEST_F(ExportWindowTest, EmptyAndMissingFoldersShowTheEmptyState) {
    for (const fs::path& folder : {recordings.path(), recordings / "not-yet-created"}) {
        testing::internal::CaptureStdout();
        RecordingBrowserView browser(sourcesFor(folder));
        browser.show();
        ASSERT_TRUE(waitFor([&] { return !browser.isLoading(); }));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(browser.currentPage(), browser.emptyPage());
        QStringList texts;
        for (auto* label : browser.emptyPage()->findChildren<QLabel*>()) texts << label->text();
        EXPECT_EQ(texts, (QStringList{"No recordings yet", "Complete a recording to see it here"}));
        EXPECT_FALSE(browser.selectedRecording());
        const bool missing = folder != recordings.path();
        EXPECT_EQ(out.find("Error loading recordings: ") != std::string::npos, missing) << out;
    }
}

TEST_F(ExportWindowTest, RowsAreBuiltAsTheListScrolls) {
    for (int i = 0; i < 100; ++i) {
        recordings.write("Recording_2025-01-01T00-00-" + std::string(i < 10 ? "0" : "") +
                             std::to_string(i % 60) + "Z" + (i >= 60 ? "x" : "") + "/screen.mov",
                         "movie");
    }
    RecordingBrowserView browser(sourcesFor(recordings.path()));
    browser.resize(260, 400);
    browser.show();
    ASSERT_TRUE(waitFor([&] { return !browser.isLoading(); }));
    waitFor([] { return false; }, 100);
    EXPECT_EQ(browser.recordings().size(), 100u);
    EXPECT_EQ(browser.rows().size(), RecordingBrowserView::rowBatch) << "only what is near the view";

    auto* bar = static_cast<QScrollArea*>(browser.listPage())->verticalScrollBar();
    for (int turn = 0; turn < 10 && browser.rows().size() < 100; ++turn) {
        bar->setValue(bar->maximum());
        waitFor([] { return false; }, 50);
    }
    EXPECT_EQ(browser.rows().size(), 100u);
    EXPECT_EQ(rowNames(browser).front(), browser.recordings().front().name) << "rows keep the list's order";
    EXPECT_EQ(rowNames(browser).back(), browser.recordings().back().name);
}

TEST_F(ExportWindowTest, ATallViewBuildsRowsUntilItIsFull) {
    for (int i = 0; i < 50; ++i) recordings.write("R" + std::to_string(i) + "/screen.mov", "movie");
    RecordingBrowserView browser(sourcesFor(recordings.path()));
    browser.resize(260, 3000);  // taller than the first batch of rows
    browser.show();
    ASSERT_TRUE(waitFor([&] { return !browser.isLoading(); }));
    EXPECT_TRUE(waitFor([&] { return browser.rows().size() == 50; }));
}

TEST_F(ExportWindowTest, ClickingARowSelectsItAndHoverIsTracked) {
    addRecording(kOlder);
    addRecording(kNewer);
    RecordingBrowserView browser(sourcesFor(recordings.path()));
    browser.resize(260, 400);
    browser.show();
    ASSERT_TRUE(waitFor([&] { return !browser.isLoading(); }));
    QSignalSpy selections(&browser, &RecordingBrowserView::selectionChanged);
    RecordingRow* older = browser.rows()[1];
    QTest::mouseClick(older, Qt::LeftButton, {},
                      QPoint(older->width() - 4, older->height() / 2));  // on the spacer
    ASSERT_EQ(selections.count(), 1);
    EXPECT_EQ(selections.at(0).at(0).toString().toStdString(), (recordings / kOlder).string());
    EXPECT_TRUE(older->isSelected());
    EXPECT_FALSE(browser.rows()[0]->isSelected());

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(browser.rows()[0], &enter);
    EXPECT_TRUE(browser.rows()[0]->isHovered());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(browser.rows()[0], &leave);
    EXPECT_FALSE(browser.rows()[0]->isHovered());
}

TEST_F(ExportWindowTest, ABrowserClosedDuringALoadIsLeftAlone) {
    addRecording(kOlder);
    std::atomic<int> probes{0};
    auto* browser = new RecordingBrowserView({[this] { return recordings.path(); },
                                              [&probes](const fs::path&) -> std::optional<double> {
                                                  std::this_thread::sleep_for(std::chrono::milliseconds(200));
                                                  ++probes;
                                                  return 1.0;
                                              }});
    browser->show();
    delete browser;
    ASSERT_TRUE(waitFor([&] { return probes == 1; }));
    waitFor([] { return false; }, 100);  // the finished load arrives with nobody to take it
}

TEST_F(ExportWindowTest, OpensWithNothingSelectedAndTheSidebarHidden) {
    addRecording(kOlder);
    FCPExportView view(sourcesFor(recordings.path()));
    view.show();
    EXPECT_EQ(view.size(), QSize(950, 700));
    EXPECT_TRUE(view.isSidebarCollapsed());
    EXPECT_TRUE(view.shell()->isSidebarCollapsed());
    EXPECT_EQ(view.headerTitle()->fullText(), "No Recording Selected");
    EXPECT_EQ(view.headerTitle()->text(), "No Recording Selected") << "whole where the header holds it";
    EXPECT_TRUE(view.placeholder()->isVisible());
    EXPECT_EQ(view.detail(), nullptr);
    EXPECT_EQ(view.sidebarToggle()->helpText(), "Show Recordings");
    EXPECT_FALSE(view.sidebarToggle()->isActive());
    EXPECT_FALSE(view.browser()->isVisible()) << "a hidden sidebar does not load";
}

TEST_F(ExportWindowTest, ShowRecordingsLoadsTheBrowserWhichSelectsTheNewest) {
    addRecording(kOlder);
    addRecording(kNewer);
    FCPExportView view(sourcesFor(recordings.path()));
    view.show();
    QTest::mouseClick(view.showRecordingsButton(), Qt::LeftButton);
    EXPECT_FALSE(view.isSidebarCollapsed());
    ASSERT_TRUE(waitFor([&] { return view.selectedRecordingURL().has_value(); }));
    EXPECT_EQ(view.selectedRecordingURL(), recordings / kNewer);
    EXPECT_EQ(view.headerTitle()->fullText(), kNewer);
    ASSERT_NE(view.detail(), nullptr);
    EXPECT_TRUE(waitFor([&] { return view.detail()->isVisible(); }));
    EXPECT_EQ(view.sidebarToggle()->helpText(), "Hide Recordings");
    EXPECT_TRUE(view.sidebarToggle()->isActive());

    // Hiding and showing again builds the list anew; the selection stays.
    view.toggleSidebar();
    view.toggleSidebar();
    ASSERT_TRUE(waitFor([&] { return !view.browser()->isLoading(); }));
    EXPECT_EQ(view.selectedRecordingURL(), recordings / kNewer);
}

TEST_F(ExportWindowTest, OpenExportViewSelectsTheFolderItNamesAndIgnoresAnythingElse) {
    FCPExportView view(sourcesFor(recordings.path()));
    auto& center = NotificationCenter::defaultCenter();
    center.post(NotificationName::openExportView, {});
    center.post(NotificationName::openExportView, {{"url", QString("/tmp/x")}});
    center.post(NotificationName::openExportView, {{"url", QUrl("https://example.com/x")}});
    EXPECT_FALSE(view.selectedRecordingURL());
    const fs::path folder = recordings / kNewer;  // not listed anywhere: selected all the same
    center.post(NotificationName::openExportView,
                {{"url", QUrl::fromLocalFile(QString::fromStdString(folder.string()))}});
    EXPECT_EQ(view.selectedRecordingURL(), folder);
    EXPECT_EQ(view.headerTitle()->fullText(), kNewer);
    EXPECT_TRUE(view.isSidebarCollapsed()) << "the sidebar keeps its state";
}

TEST_F(ExportWindowTest, TheObserverGoesWithTheWindow) {
    auto* view = new FCPExportView(sourcesFor(recordings.path()));
    const int before = NotificationCenter::defaultCenter().observerCount();
    delete view;
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(), before - 1);
    NotificationCenter::defaultCenter().post(NotificationName::openExportView,
                                             {{"url", QUrl::fromLocalFile("/tmp/Recording_x")}});
}

TEST_F(ExportWindowTest, ColoursFollowTheAppearanceSettings) {
    QSettings settings;
    settings.setValue("windowGlassDarkness", 0.95);
    settings.setValue("orvaneSidebarDarknessDelta", 0.05);
    settings.setValue("orvaneSidebarColorHex", "");
    FCPExportView view(sourcesFor(recordings.path()));
    EXPECT_NEAR(view.appearance().sidebarOpacity(), 0.9, 1e-12);

    settings.setValue("orvaneSidebarDarknessDelta", 1.2);
    designkit::OrvaneAppearance::shared().notifyChanged();
    EXPECT_EQ(view.appearance().sidebarOpacity(), 0.0) << "never negative";

    settings.setValue("orvaneSidebarColorHex", "#zzzzzz");
    settings.setValue("orvaneBaseColorHex", "#102030");
    designkit::OrvaneAppearance::shared().notifyChanged();
    EXPECT_EQ(view.appearance().sidebarOpacity(), 0.95);
    EXPECT_EQ(view.appearance().sidebarColor(), *designkit::Color::fromHex("#102030"));
}

}  // namespace
}  // namespace vistrel::views

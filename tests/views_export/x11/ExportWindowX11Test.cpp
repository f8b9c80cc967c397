// The export window on the test X server, driven with real pointer clicks and keys (XTest
// through xdotool): a chip opens its tab, a webcam marker moves the webcam, the GIF export runs
// from its button and its result is offered; Tab shows where the keyboard is, the recordings
// beside the recording included.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QScreen>
#include <QSlider>
#include <QUrl>

#include "ExportTestSupport.h"
#include "FocusRingPixels.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "core/editor/CursorMetadata.h"
#include "core/services/NotificationCenter.h"
#include "designkit/OrvaneApplicationStyle.h"
#include "designkit/OrvaneButton.h"
#include "designkit/OrvaneFloatingPanel.h"
#include "designkit/OrvaneFocusRing.h"
#include "media/TestMedia.h"
#include "views/components/OrvaneSegmentedControl.h"
#include "views/export/ExportSettingsView.h"
#include "views/export/FCPExportView.h"
#include "views/export/PreviewPlayer.h"
#include "views/export/RecordingBrowserView.h"

namespace vistrel::views {
namespace {

namespace fs = std::filesystem;
namespace tm = test::media;
using test::waitFor;

QAbstractButton* button(QWidget* root, const QString& name) {
    for (auto* b : root->findChildren<QAbstractButton*>())
        if (b->accessibleName() == name && b->isVisible()) return b;
    return nullptr;
}

// A real click at the widget's centre, once the window's layout has settled.
void click(const std::string& display, QWidget* widget) {
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 150) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    const std::string command = "DISPLAY=" + display + " xdotool mousemove --sync " + std::to_string(at.x()) +
                                " " + std::to_string(at.y()) + " click 1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(ExportWindowX11Test, RealClicksDriveTheTabsTheOverlayAndAnExport) {
    const auto display = test::xDisplay();
    if (!display || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the test X server";
    test::TempDir recordings;
    const fs::path folder = recordings / "Recording_Clicks";
    fs::create_directories(folder);
    tm::makeMovie(folder / "screen.mov", test::smallScreenMovie(false));
    tm::makeMovie(folder / "webcam.mov", tm::MovieSpec{});

    auto model = ExportSettingsModel::create(folder);
    ExportSettingsView view(model);
    view.setGeometry(40, 40, 900, 760);
    view.show();
    ASSERT_TRUE(waitFor([&] { return view.isVisible() && model->state().duration > 0; }));
    ASSERT_TRUE(waitFor([&] { return button(&view, QStringLiteral("Webcam")) != nullptr; }));
    QCoreApplication::processEvents();

    // Opening a tab grows the window below the chips (the screen has room): the chips and the
    // preview stay where they were, so a second click at the same place finds the same chip.
    const int height = view.height();
    const QPoint zoomAt = button(&view, QStringLiteral("Zoom"))->mapToGlobal(QPoint(0, 0));
    const QPoint backgroundAt = button(&view, QStringLiteral("Background"))->mapToGlobal(QPoint(0, 0));
    const QSize previewSize = view.preview()->size();
    click(*display, button(&view, QStringLiteral("Zoom")));
    ASSERT_TRUE(waitFor([&] { return model->state().activeTab == ExportSettingsTab::zoom; }));
    ASSERT_TRUE(waitFor([&] { return view.height() == height + ExportSettingsView::panelAreaHeight; }));
    ASSERT_TRUE(waitFor([&] { return view.preview()->size() == previewSize; }))
        << "the preview keeps its size";
    EXPECT_EQ(button(&view, QStringLiteral("Zoom"))->mapToGlobal(QPoint(0, 0)), zoomAt);
    click(*display, button(&view, QStringLiteral("Background")));
    ASSERT_TRUE(waitFor([&] { return model->state().activeTab == ExportSettingsTab::background; }));
    EXPECT_EQ(button(&view, QStringLiteral("Background"))->mapToGlobal(QPoint(0, 0)), backgroundAt);
    EXPECT_EQ(view.preview()->size(), previewSize);
    click(*display, button(&view, QStringLiteral("Background")));
    ASSERT_TRUE(waitFor([&] { return !model->state().activeTab.has_value(); }));
    ASSERT_TRUE(waitFor([&] { return view.height() == height; })) << "closing gives the height back";
    ASSERT_TRUE(waitFor([&] { return view.preview()->size() == previewSize; }));

    click(*display, view.preview()->marker(WebcamPosition::topLeft));
    ASSERT_TRUE(waitFor([&] { return model->state().settings.webcamPosition == WebcamPosition::topLeft; }));

    click(*display, button(&view, QStringLiteral("Export as GIF")));
    ASSERT_TRUE(waitFor([&] { return view.gifRow() == BarRow::finished; }, 60000));
    EXPECT_TRUE(fs::exists(folder / "Recording_Clicks.gif"));
    EXPECT_NE(button(&view, QStringLiteral("Show in Folder")), nullptr);
}

// Settles the window's layout (a resize or a move reaches the window on the next turns).
void settle(int ms = 300) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The preview's frame and the transport row below it, in the view's coordinates: the play
// button and the scrubber never reach into the frame.
void expectTransportBelowThePreview(ExportSettingsView& view, const char* when) {
    auto* transport = view.findChild<PreviewTransport*>();
    ASSERT_NE(transport, nullptr);
    const QRectF frame = view.preview()->previewRect().translated(view.preview()->mapTo(&view, QPoint(0, 0)));
    for (QWidget* part :
         {static_cast<QWidget*>(transport->playButton()), static_cast<QWidget*>(transport->scrubBar())})
        EXPECT_GE(part->mapTo(&view, QPoint(0, 0)).y(), frame.bottom()) << when;
}

// A window near the screen's bottom: opening a tab lifts it instead of shrinking the preview,
// and neither the quick export's rows nor its warnings squeeze anything below its own height.
TEST(ExportWindowX11Test, NearTheScreensBottomATabLiftsTheWindowAndNoRowIsSqueezed) {
    const auto display = test::xDisplay();
    if (!display || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the test X server";
    test::TempDir recordings;
    const fs::path folder = recordings / "Recording_Low";
    fs::create_directories(folder);
    tm::makeMovie(folder / "screen.mov", test::smallScreenMovie(false));
    recordings.write("Recording_Low/cursor.json", "{\"frames\":[]}");

    auto model = ExportSettingsModel::create(folder);
    ExportSettingsView view(model);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    view.setGeometry(40, available.bottom() + 1 - 20 - 700, 900, 700);  // 20 pixels of room below
    view.show();
    ASSERT_TRUE(waitFor([&] { return view.isVisible() && model->state().duration > 0; }));
    model->update([](ExportSettingsState& s) { s.quickSettings.isEnabled = true; });
    settle();
    const QSize previewSize = view.preview()->size();
    const QRect before = view.geometry();
    expectTransportBelowThePreview(view, "quick export on");

    click(*display, button(&view, QStringLiteral("Zoom")));
    ASSERT_TRUE(waitFor([&] { return view.panelArea()->isVisible(); }));
    ASSERT_TRUE(waitFor([&] {
        return view.height() == before.height() + ExportSettingsView::panelAreaHeight;
    })) << view.height();
    settle();
    EXPECT_EQ(view.preview()->size(), previewSize) << "the preview keeps its size";
    EXPECT_LE(view.frameGeometry().bottom(), available.bottom()) << "the window stays on the screen";
    EXPECT_LT(view.y(), before.y()) << "lifted: too little room below";
    expectTransportBelowThePreview(view, "tab open");

    // A finished quick export with warnings and the MOV container chosen.
    model->update([&](ExportSettingsState& s) {
        s.quickSettings.container = QuickExportSettings::Container::mov;
        s.quickExportResultURL = folder / "Recording_Low_QuickExport.mov";
        s.quickExportWarnings = {"No captions were burnt in — No speech was recognized in the recording.",
                                 "No captions were burnt in — no speech was transcribed."};
    });
    settle();
    OrvaneSegmentedControl* container = nullptr;
    for (auto* control : view.findChildren<OrvaneSegmentedControl*>())
        if (control->accessibleName() == QStringLiteral("Container") && control->isVisible())
            container = control;
    ASSERT_NE(container, nullptr);
    EXPECT_GE(container->height(), container->sizeHint().height()) << "the MP4/MOV control is not cut";
    EXPECT_LE(container->segmentRect(1).right(), container->width()) << "the selected MOV pill is not cut";
    const QRect containerInView(container->mapTo(&view, QPoint(0, 0)), container->size());
    EXPECT_TRUE(view.rect().contains(containerInView));
    EXPECT_LE(view.frameGeometry().bottom(), available.bottom());
    expectTransportBelowThePreview(view, "warnings shown");

    // Closing the tab gives back what it took, and the window returns down.
    const QRect withTab = view.geometry();
    click(*display, button(&view, QStringLiteral("Zoom")));
    ASSERT_TRUE(waitFor([&] { return !view.panelArea()->isVisible(); }));
    ASSERT_TRUE(waitFor([&] {
        return view.height() == withTab.height() - ExportSettingsView::panelAreaHeight;
    })) << view.height()
        << " after " << withTab.height() << "; least " << view.minimumSizeHint().height();
    settle();
    EXPECT_GT(view.y(), withTab.y());
}

// Counts the Tab presses the application receives (each once, however far it travels up).
class TabCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Tab && !key->isAutoRepeat() && key->timestamp() != last_) {
                last_ = key->timestamp();
                ++count;
            }
        }
        return false;
    }

private:
    quint64 last_ = 0;
};

// Shows the export window and opens the recording in `folder` in it, as the recorder bar does.
void showRecording(FCPExportView& window, const fs::path& folder) {
    window.setGeometry(40, 40, 950, 700);
    window.show();
    window.activateWindow();
    NotificationCenter::defaultCenter().post(
        NotificationName::openExportView,
        {{QStringLiteral("url"), QUrl::fromLocalFile(QString::fromStdString(folder.string()))}});
}

// The export window with a recording: it opens with the keyboard on no control; each Tab draws
// the ring round the control it reaches, and a click on a chip opens its tab without a ring.
TEST(ExportWindowX11Test, TabDrawsARingAroundTheFocusedControlAndAClickedChipShowsNone) {
    const auto display = test::xDisplay();
    if (!display || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the test X server";
    designkit::applyOrvaneApplicationStyle(*qApp);
    test::TempDir recordings;
    const fs::path folder = recordings / "Recording_Keys";
    fs::create_directories(folder);
    tm::makeMovie(folder / "screen.mov", test::smallScreenMovie(false));
    tm::makeMovie(folder / "webcam.mov", tm::MovieSpec{});

    FCPExportView window(
        {[&] { return recordings.path(); }, [](const fs::path&) -> std::optional<double> { return 1.0; }});
    showRecording(window, folder);
    ASSERT_TRUE(
        waitFor([&] { return window.isActiveWindow() && button(&window, QStringLiteral("Webcam")); }));
    settle();
    EXPECT_EQ(qobject_cast<QAbstractButton*>(QApplication::focusWidget()), nullptr)
        << "a new window's keyboard is on no control";
    // The pointer away from every control, so that no hover look changes a pixel round them.
    const QPoint away = window.mapToGlobal(QPoint(window.width() / 2, 20));
    ASSERT_EQ(std::system(("DISPLAY=" + *display + " xdotool mousemove --sync " + std::to_string(away.x()) +
                           " " + std::to_string(away.y()))
                              .c_str()),
              0);
    settle();
    const QImage before = window.grab().toImage();

    TabCounter tabs;
    qApp->installEventFilter(&tabs);
    std::set<QWidget*> ringed;
    for (int tab = 1; tab <= 10; ++tab) {
        ASSERT_EQ(std::system(("DISPLAY=" + *display + " xdotool key Tab").c_str()), 0);
        ASSERT_TRUE(waitFor([&] { return tabs.count == tab; }));
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        ASSERT_TRUE(waitFor([&] { return designkit::showsFocusRing(focus); }))
            << "Tab " << tab << ": no ring on " << focus->metaObject()->className() << " "
            << focus->accessibleName().toStdString();
        const QImage focused = window.grab().toImage();
        const QRect frame = test::frameInWindow(*focus);
        EXPECT_GT(test::changedBandPixels(before, focused, frame), 0) << "Tab " << tab;
        EXPECT_GE(test::ringColouredPixels(focused, frame), frame.height())
            << focus->accessibleName().toStdString();
        ringed.insert(focus);
    }
    qApp->removeEventFilter(&tabs);
    EXPECT_GE(ringed.size(), 6u) << "Tab walks from control to control";

    // A click on a chip opens its tab; the chip shows no ring, and none is left anywhere.
    QAbstractButton* zoom = button(&window, QStringLiteral("Zoom"));
    click(*display, zoom);
    auto* detail = window.findChild<ExportSettingsView*>();
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(waitFor([&] { return detail->panelArea()->isVisible(); }));
    settle();
    EXPECT_FALSE(designkit::showsFocusRing(zoom));
    EXPECT_NE(QApplication::focusWidget(), zoom);
    EXPECT_EQ(test::ringColouredPixels(window.grab().toImage(), test::frameInWindow(*zoom)), 0);
    auto* ring = window.findChild<QWidget*>(QStringLiteral("orvaneFocusRing"));
    EXPECT_TRUE(!ring || !ring->isVisible());
}

// A menu that Tab reaches shows the kit's ring all round it, and its keys choose: Up in the cursor
// tab's "Mode" menu writes the mode above. The recordings toggle, pressed with Space, keeps the
// keyboard while the sidebar opens and closes.
TEST(ExportWindowX11Test, TabReachesTheMenusWithTheRingAndTheirKeysChoose) {
    const auto display = test::xDisplay();
    if (!display || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the test X server";
    designkit::applyOrvaneApplicationStyle(*qApp);
    test::TempDir recordings;
    const fs::path folder = recordings / "Recording_Menus";
    fs::create_directories(folder);
    tm::makeMovie(folder / "screen.mov", test::smallScreenMovie(false));
    CursorMetadata track;  // the cursor tab shows for a recording with a cursor track
    track.frames.resize(2);
    track.frames[1].timestamp = 0.5;
    track.write(folder / "cursor.json");

    FCPExportView window(
        {[&] { return recordings.path(); }, [](const fs::path&) -> std::optional<double> { return 1.0; }});
    showRecording(window, folder);
    ASSERT_TRUE(
        waitFor([&] { return window.isActiveWindow() && button(&window, QStringLiteral("Cursor")); }));
    click(*display, button(&window, QStringLiteral("Cursor")));
    auto* detail = window.findChild<ExportSettingsView*>();
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(waitFor([&] { return detail->model().state().activeTab == ExportSettingsTab::cursor; }));
    ASSERT_TRUE(waitFor([&] { return detail->panelArea()->isVisible(); }));
    settle();

    TabCounter tabs;
    qApp->installEventFilter(&tabs);
    const auto tabTo = [&](const QString& name) {
        for (int tab = 1; tab <= 60; ++tab) {
            const int before = tabs.count;
            if (std::system(("DISPLAY=" + *display + " xdotool key Tab").c_str()) != 0) return false;
            if (!waitFor([&] { return tabs.count > before; })) return false;
            QWidget* focus = QApplication::focusWidget();
            if (focus && focus->accessibleName() == name) return true;
        }
        return false;
    };
    ASSERT_TRUE(tabTo(QStringLiteral("Mode")));
    QWidget* mode = QApplication::focusWidget();
    ASSERT_TRUE(waitFor([&] { return designkit::showsFocusRing(mode); }));
    settle();
    const QRect frame = test::frameInWindow(*mode);
    EXPECT_GE(test::ringColouredPixels(window.grab().toImage(), frame), frame.width() + frame.height());
    ASSERT_EQ(detail->model().state().settings.cursorRenderMode, CursorRenderMode::embedInContainer);
    ASSERT_EQ(std::system(("DISPLAY=" + *display + " xdotool key Up").c_str()), 0);
    EXPECT_TRUE(waitFor(
        [&] { return detail->model().state().settings.cursorRenderMode == CursorRenderMode::overlay; }));
    EXPECT_EQ(QApplication::focusWidget(), mode);

    ASSERT_TRUE(tabTo(QStringLiteral("Show Recordings")));
    for (const bool collapsed : {false, true}) {
        ASSERT_EQ(std::system(("DISPLAY=" + *display + " xdotool key space").c_str()), 0);
        ASSERT_TRUE(waitFor([&] { return window.isSidebarCollapsed() == collapsed; }));
        EXPECT_TRUE(waitFor([&] {
            return QApplication::focusWidget() == window.sidebarToggle() &&
                   designkit::showsFocusRing(window.sidebarToggle());
        })) << (collapsed ? "closed" : "opened");
    }
    qApp->removeEventFilter(&tabs);
}

// Presses `key` on the test X server and waits until the application has received it.
class KeyPresses : public QObject {
public:
    explicit KeyPresses(std::string display) : display_(std::move(display)) {
        qApp->installEventFilter(this);
    }
    ~KeyPresses() override { qApp->removeEventFilter(this); }

    bool press(const std::string& key) {
        const int before = count_;
        if (std::system(("DISPLAY=" + display_ + " xdotool key " + key).c_str()) != 0) return false;
        if (!waitFor([&] { return count_ > before; })) return false;
        QCoreApplication::processEvents();  // what the key queued (the ring following the focus)
        return true;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (!key->isAutoRepeat() && key->timestamp() != last_) {
                last_ = key->timestamp();
                ++count_;
            }
        }
        return false;
    }

private:
    std::string display_;
    int count_ = 0;
    quint64 last_ = 0;
};

// With the recordings shown, Tab reaches the sidebar's Refresh button and every recording's row
// where they stand among the window's controls, each with the ring; on a row Down and Up move the
// keyboard from row to row (not past either end), and Space or Return choose the row's
// recording. A load that replaces the rows leaves the keyboard on the same recording's row.
TEST(ExportWindowX11Test, TabReachesTheRecordingsAndTheArrowKeysWalkThem) {
    const auto display = test::xDisplay();
    if (!display || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the test X server";
    designkit::applyOrvaneApplicationStyle(*qApp);
    test::TempDir recordings;
    std::vector<fs::path> folders;  // newest first, as the list shows them
    for (const char* name : {"Recording_2025-03-03T09-00-00Z", "Recording_2025-03-02T09-00-00Z",
                             "Recording_2025-03-01T09-00-00Z"}) {
        folders.push_back(recordings / name);
        fs::create_directories(folders.back());
        tm::makeMovie(folders.back() / "screen.mov", test::smallScreenMovie(false));
    }

    FCPExportView window(
        {[&] { return recordings.path(); }, [](const fs::path&) -> std::optional<double> { return 1.0; }});
    showRecording(window, folders[2]);
    window.showSidebar();
    RecordingBrowserView* browser = window.browser();
    ASSERT_TRUE(waitFor([&] {
        return window.isActiveWindow() && browser->rows().size() == folders.size() && window.settingsView() &&
               window.settingsView()->model().state().duration > 0;
    }));
    settle();
    const std::vector<RecordingRow*> rows = browser->rows();

    // One round of Tab.
    KeyPresses keys(*display);
    std::vector<QWidget*> round;
    for (int tab = 1; tab <= 60; ++tab) {
        ASSERT_TRUE(keys.press("Tab"));
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        if (!round.empty() && focus == round.front()) break;
        EXPECT_TRUE(waitFor([&] { return designkit::showsFocusRing(focus); }))
            << "Tab " << tab << ": no ring on " << focus->accessibleName().toStdString();
        round.push_back(focus);
    }
    const auto placeInRound = [&](QWidget* control) {
        return std::find(round.begin(), round.end(), control) - round.begin();
    };
    const auto refreshAt = placeInRound(browser->refreshButton());
    ASSERT_LT(refreshAt, std::ssize(round)) << "Tab never reaches Refresh";
    auto before = refreshAt;
    for (RecordingRow* row : rows) {
        const auto at = placeInRound(row);
        ASSERT_LT(at, std::ssize(round)) << "Tab never reaches " << row->accessibleName().toStdString();
        EXPECT_GT(at, before) << row->accessibleName().toStdString() << " comes before the control above it";
        before = at;
    }

    // The arrow keys from row to row, and the keys that choose.
    rows[0]->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitFor([&] { return designkit::showsFocusRing(rows[0]); }));
    struct Step {
        const char* key;
        int row;  // where the keyboard is after it
    };
    for (const Step& step : {Step{"Down", 1}, Step{"Down", 2}, Step{"Down", 2}, Step{"Up", 1}}) {
        ASSERT_TRUE(keys.press(step.key));
        EXPECT_TRUE(waitFor([&] {
            return QApplication::focusWidget() == rows[static_cast<std::size_t>(step.row)] &&
                   designkit::showsFocusRing(rows[static_cast<std::size_t>(step.row)]);
        })) << step.key
            << " should leave the keyboard on row " << step.row;
    }
    ASSERT_EQ(window.selectedRecordingURL(), folders[2]);
    ASSERT_TRUE(keys.press("space"));
    EXPECT_TRUE(waitFor([&] { return window.selectedRecordingURL() == folders[1]; }));
    EXPECT_TRUE(rows[1]->isSelected());
    ASSERT_TRUE(keys.press("Up"));
    ASSERT_TRUE(keys.press("Return"));
    EXPECT_TRUE(waitFor([&] { return window.selectedRecordingURL() == folders[0]; }));
    EXPECT_EQ(QApplication::focusWidget(), rows[0]);

    // Refresh (as a click on it loads) while the keyboard is on the newest recording's row.
    int loads = 0;
    QObject::connect(browser, &RecordingBrowserView::loaded, &window, [&] { ++loads; });
    browser->loadRecordings();
    ASSERT_TRUE(waitFor([&] { return loads == 1; }));
    ASSERT_EQ(browser->rows().size(), folders.size());
    EXPECT_TRUE(waitFor([&] {
        return QApplication::focusWidget() == browser->rows().front() &&
               designkit::showsFocusRing(browser->rows().front());
    }));
}

}  // namespace
}  // namespace vistrel::views

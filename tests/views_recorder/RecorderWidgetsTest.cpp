#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "ContrastPixels.h"
#include "RecorderTestSupport.h"
#include "SettingsSandbox.h"
#include "TempDir.h"
#include "core/services/NotificationCenter.h"
#include "designkit/OrvaneAppearancePreset.h"
#include "designkit/OrvaneButton.h"
#include "views/components/OrvaneToggle.h"
#include "views/recorder/RecorderControls.h"
#include "views/recorder/RecorderView.h"
#include "views/recorder/WebcamPreviewController.h"
#include "views/recorder/WindowAccessor.h"

namespace vistrel::views {
namespace {

using Panel = RecorderModel::Panel;

const CaptureDevice kLoopbackSource{"loopback_source", "Loopback Audio"};

void click(QWidget* widget, QPoint at = {}) {
    ASSERT_NE(widget, nullptr);
    if (at.isNull()) at = widget->rect().center();
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
}

template <typename T>
T* findByName(QWidget* root, const QString& name) {
    if (!root) return nullptr;
    for (T* widget : root->findChildren<T*>())
        if (widget->accessibleName() == name || widget->property("text").toString() == name) return widget;
    return nullptr;
}

QStringList sectionTitles(QWidget* root) {
    QStringList titles;
    for (auto* section : root->findChildren<PopoverSection*>()) titles << section->title();
    return titles;
}

class RecorderViewTest : public test::RecorderFixture {
protected:
    void SetUp() override {
        RecorderServices services;
        services.engine = &engine;
        services.webcamPreview = &preview;
        services.openWindow = [this](const QString& id) { opened << id; };
        services.print = [](const std::string&) {};
        view = std::make_unique<RecorderView>(std::move(services));
        view->show();
        ASSERT_TRUE(test::waitUntil([&] { return view->model().selectedDisplay().has_value(); }));
    }
    void TearDown() override { view.reset(); }

    QStringList opened;
    std::unique_ptr<RecorderView> view;
};

TEST_F(RecorderViewTest, TheToolbarShowsItsControlsByNameAndCompactModeKeepsItsHeight) {
    EXPECT_TRUE(view->toolbar()->isVisible());
    EXPECT_FALSE(view->recordingBar()->isVisible());
    EXPECT_EQ(view->toolbar()->height(), 46);
    const QStringList names = {
        "Quit", "Display", "Cam", "Mic", "Audio", "Start Recording", "No recordings available", "Settings"};
    for (const QString& name : names)
        EXPECT_NE(findByName<QWidget>(view.get(), name), nullptr) << name.toStdString();
    EXPECT_EQ(view->tooltipText(view->recordButton()), "Start Recording\nCtrl+Shift+R");
    EXPECT_EQ(view->tooltipText(view->exportButton()), "No recordings available");
    EXPECT_EQ(view->sourceButton()->look().foreground, designkit::Color::orvaneAccent);
    EXPECT_EQ(view->audioIndicator()->look().symbol, "speaker.wave.2.fill")
        << "system audio is on by default";
    const int wide = view->width();

    // The narrower controls reach the window through posted layout requests: wait for the
    // window to take its new width however slowly the event loop gets to run.
    view->model().setCompactMode(true);
    EXPECT_TRUE(test::waitUntil([&] { return view->width() < wide; }))
        << "still " << view->width() << " wide";
    EXPECT_EQ(view->toolbar()->height(), 46);
    EXPECT_FALSE(view->recordButton()->look().caption);
    EXPECT_EQ(view->recordButton()->look().symbolSize, 14);
    EXPECT_EQ(view->exportButton()->look().symbolSize, 18);
    EXPECT_EQ(view->sourceButton()->width(), 44);
}

TEST_F(RecorderViewTest, WheneverItsWidthChangesTheBarIsCentredAgainAndALateReportedSizeMovesNothing) {
    const QRect area = view->screen()->availableGeometry();
    // The face (the window less the room for its shadow) centred in the screen's width.
    const auto centred = [&] {
        const QRect face = QRect(view->pos(), view->size()) - view->contentsMargins();
        return std::abs(face.center().x() - area.center().x()) <= 1;
    };
    ASSERT_TRUE(test::waitUntil(centred)) << view->x() << "," << view->y();
    const int wide = view->width();
    const int top =
        view->screen()->geometry().top() + WindowAccessor::topInset - view->contentsMargins().top();

    // Dragged aside, then narrower (compact mode): under the top edge again, centred at its new
    // width, not about its old centre.
    view->move(view->x() - 120, view->y() + 200);
    view->model().setCompactMode(true);
    EXPECT_TRUE(test::waitUntil([&] { return view->width() < wide && centred() && view->y() == top; }))
        << view->width() << " wide at " << view->x() << "," << view->y();

    // A size that the window system reports late (the one the bar had a moment ago) is not the
    // size its layout gives it: it moves nothing. (Qt takes such a report as the widget's size
    // past its fixed size; so does this resize once the fixed size is lifted.)
    const QPoint placed = view->pos();
    view->setMinimumSize(0, 0);
    view->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    view->resize(wide, view->height());
    ASSERT_EQ(view->width(), wide);
    EXPECT_EQ(view->pos(), placed);
}

TEST_F(RecorderViewTest, TheExportButtonWaitsForARecording) {
    click(view->exportButton());
    EXPECT_TRUE(opened.isEmpty());
    std::filesystem::create_directories(recordings / "R");
    std::ofstream(recordings / "R" / "screen.mov") << "movie";
    view->model().checkForRecordings();
    EXPECT_EQ(view->exportButton()->accessibleName(), "Export to Final Cut Pro");
    EXPECT_EQ(view->tooltipText(view->exportButton()), "Export to Final Cut Pro");
    click(view->exportButton());
    EXPECT_EQ(opened, QStringList{"export"});
}

TEST_F(RecorderViewTest, SettingsPopoverShowsFolderCompactModePermissionsAndFeedback) {
    click(view->settingsButton());
    ASSERT_TRUE(test::waitUntil([&] { return view->popover(Panel::settings) != nullptr; }));
    RecorderPopover* popover = view->popover(Panel::settings);
    EXPECT_EQ(popover->width(), 260);
    EXPECT_EQ(sectionTitles(popover),
              (QStringList{"SAVE LOCATION", "APPEARANCE", "PERMISSIONS", "FEEDBACK"}));
    EXPECT_NE(findByName<QLabel>(popover, QString::fromStdString(recordings.path().filename().string())),
              nullptr);
    const auto rows = popover->findChildren<PermissionRow*>();
    ASSERT_EQ(rows.size(), 3);
    for (auto* row : rows) EXPECT_EQ(row->statusText(), "OK");
    EXPECT_EQ(findByName<PopoverLink>(popover, "Open System Settings"), nullptr) << "all granted: no link";

    // "Change..." opens the chooser in the current recordings folder and stores the plain path;
    // a cancelled chooser changes nothing.
    test::TempDir chosen;
    QString startedIn;
    RecorderPopover::chooseFolder = [&](QWidget*, const QString& startFolder) {
        startedIn = startFolder;
        return QString();
    };
    click(findByName<QWidget>(popover, "Change..."));
    EXPECT_EQ(startedIn.toStdString(), recordings.path().string());
    EXPECT_EQ(QSettings().value(QString::fromLatin1(kSaveLocationKey)).toString().toStdString(),
              recordings.path().string());
    std::filesystem::create_directories(chosen / "Recording_X");
    std::ofstream(chosen / "Recording_X" / "screen.mov") << "movie";
    RecorderPopover::chooseFolder = [&](QWidget*, const QString&) {
        return QString::fromStdString(chosen.path().string());
    };
    click(findByName<QWidget>(popover, "Change..."));
    EXPECT_EQ(QSettings().value(QString::fromLatin1(kSaveLocationKey)).toString().toStdString(),
              chosen.path().string());
    EXPECT_TRUE(view->model().hasRecordings()) << "the new folder's recordings count at once";
    ASSERT_TRUE(test::waitUntil([&] {
        return view->popover(Panel::settings) &&
               findByName<QLabel>(view->popover(Panel::settings),
                                  QString::fromStdString(chosen.path().filename().string()));
    }));

    // Compact mode is switched here and lasts after the popover closes.
    auto* toggle = findByName<OrvaneToggle>(view->popover(Panel::settings), "Compact Mode");
    ASSERT_NE(toggle, nullptr);
    const int centreX = view->geometry().center().x();
    const int widthBefore = view->width();
    click(toggle, toggle->switchRect().center().toPoint());
    EXPECT_TRUE(view->model().compactMode());
    EXPECT_TRUE(QSettings().value("OrvaneVistrel.compactMode").toBool());
    // The bar shrinks about its centre, and the open popover stays at the Settings button.
    ASSERT_TRUE(test::waitUntil([&] { return view->width() < widthBefore; }));
    EXPECT_NEAR(view->geometry().center().x(), centreX, 1);
    ASSERT_TRUE(test::waitUntil([&] {
        RecorderPopover* shown = view->popover(Panel::settings);
        if (!shown) return false;
        const double tip = shown->mapToGlobal(QPoint(0, 0)).x() + shown->arrowX();
        const double gear = view->settingsButton()->mapToGlobal(view->settingsButton()->rect().center()).x();
        return std::abs(tip - gear) <= 1.5;
    })) << "the popover's arrow points at Settings";

    // "Send Feedback…" closes the popover through the recorder.
    int feedbackPosts = 0;
    QObject receiver;
    NotificationCenter::defaultCenter().addObserver(NotificationName::showFeedbackSheet, &receiver,
                                                    [&](const QVariantMap&) { ++feedbackPosts; });
    ASSERT_TRUE(test::waitUntil(
        [&] { return findByName<QWidget>(view->popover(Panel::settings), "Send Feedback…"); }));
    click(findByName<QWidget>(view->popover(Panel::settings), "Send Feedback…"));
    ASSERT_TRUE(test::waitUntil([&] { return view->popover(Panel::settings) == nullptr; }));
    EXPECT_EQ(feedbackPosts, 1);
    EXPECT_FALSE(view->model().isShown(Panel::settings));
}

// A fresh install: the recordings folder is named but not made yet. "Change..." opens its
// chooser over the bar in the nearest folder that exists; "Open Folder" makes the folder and
// opens it, so the user sees the folder the recordings will go to, not a failure.
TEST_F(RecorderViewTest, ANotYetMadeRecordingsFolderIsChosenFromItsParentAndMadeWhenOpened) {
    const std::filesystem::path folder = recordings / "Videos" / "OrvaneVistrel";
    QSettings().setValue(QString::fromLatin1(kSaveLocationKey), QString::fromStdString(folder.string()));
    std::vector<std::filesystem::path> openedFolders;
    std::vector<bool> existedWhenOpened;
    view.reset();
    RecorderServices services;
    services.engine = &engine;
    services.webcamPreview = &preview;
    services.print = [](const std::string&) {};
    services.openFolder = [&](const std::filesystem::path& path, OpenFailed) {
        openedFolders.push_back(path);
        existedWhenOpened.push_back(std::filesystem::is_directory(path));
    };
    view = std::make_unique<RecorderView>(std::move(services));
    view->show();
    ASSERT_TRUE(test::waitUntil([&] { return view->model().selectedDisplay().has_value(); }));

    click(view->settingsButton());
    ASSERT_TRUE(test::waitUntil([&] { return view->popover(Panel::settings) != nullptr; }));
    QWidget* chooserParent = nullptr;
    QString startedIn;
    RecorderPopover::chooseFolder = [&](QWidget* parent, const QString& startFolder) {
        chooserParent = parent;
        startedIn = startFolder;
        return QString();
    };
    click(findByName<QWidget>(view->popover(Panel::settings), "Change..."));
    RecorderPopover::chooseFolder = RecorderPopover::chooseFolderInDialog;
    EXPECT_EQ(startedIn.toStdString(), recordings.path().string()) << "the nearest folder that exists";
    EXPECT_EQ(chooserParent, view.get()) << "a window of the bar's, not of the closing popover";
    EXPECT_FALSE(std::filesystem::exists(folder)) << "choosing makes nothing";

    ASSERT_TRUE(test::waitUntil([&] { return view->popover(Panel::settings) != nullptr; }));
    click(findByName<PopoverLink>(view->popover(Panel::settings), "Open Folder"));
    ASSERT_EQ(openedFolders, std::vector<std::filesystem::path>{folder});
    EXPECT_TRUE(existedWhenOpened.front()) << "made before it is opened";
}

// The default chooser is a dialog of the bar that floats above it like the bar floats above
// everything else, so the always-on-top bar never covers its path bar.
TEST_F(RecorderViewTest, TheFolderChooserStaysAboveTheBar) {
    QWidget* dialogParent = nullptr;
    bool staysOnTop = false;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(test::waitUntil([] { return QApplication::activeModalWidget() != nullptr; }));
        QWidget* dialog = QApplication::activeModalWidget();
        dialogParent = dialog->parentWidget();
        staysOnTop = dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        dialog->close();
    });
    const QString chosen =
        RecorderPopover::chooseFolderInDialog(view.get(), QString::fromStdString(recordings.path().string()));
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_EQ(dialogParent, view.get());
    EXPECT_TRUE(staysOnTop);
}

TEST_F(RecorderViewTest, DisplayPickerMarksTheChosenDisplayAndChoosingClosesIt) {
    click(view->sourceButton());
    ASSERT_TRUE(test::waitUntil([&] { return view->popover(Panel::displayPicker) != nullptr; }));
    RecorderPopover* popover = view->popover(Panel::displayPicker);
    EXPECT_EQ(sectionTitles(popover), QStringList{"SELECT DISPLAY"});
    const auto rows = popover->findChildren<PickerRow*>();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0]->content().checkmark);
    EXPECT_FALSE(rows[1]->content().checkmark);
    EXPECT_EQ(rows[1]->content().subtitle, "1280×1024 • 60fps");
    EXPECT_EQ(rows[1]->content().name, "DP-2") << "named by its output, not by a number";
    click(rows[1]);
    ASSERT_TRUE(test::waitUntil([&] { return view->popover(Panel::displayPicker) == nullptr; }));
    EXPECT_EQ(view->model().selectedDisplay()->displayID, 202u);
    EXPECT_EQ(QSettings().value("OrvaneVistrel.selectedDisplayID").toInt(), 202);
}

TEST_F(RecorderViewTest, DevicePickersShowTheirSectionsAsTheDeviceIsSwitched) {
    // The microphone picker: switched on by the click; switching it off leaves one section.
    click(view->microphoneIndicator());
    ASSERT_TRUE(test::waitUntil([&] { return view->popover(Panel::microphonePicker) != nullptr; }));
    EXPECT_EQ(sectionTitles(view->popover(Panel::microphonePicker)),
              (QStringList{"MICROPHONE", "SELECT INPUT"}));
    EXPECT_NE(findByName<QLabel>(view->popover(Panel::microphonePicker), "No microphones found"), nullptr);
    auto* enable = findByName<OrvaneToggle>(view->popover(Panel::microphonePicker), "Enable Microphone");
    ASSERT_NE(enable, nullptr);
    click(enable, enable->switchRect().center().toPoint());
    ASSERT_TRUE(test::waitUntil(
        [&] { return sectionTitles(view->popover(Panel::microphonePicker)) == QStringList{"MICROPHONE"}; }));
    EXPECT_FALSE(view->model().captureMicrophone());
    view->model().setShown(Panel::microphonePicker, false);
    ASSERT_TRUE(test::waitUntil([&] { return view->popover(Panel::microphonePicker) == nullptr; }));

    // The audio picker: the input that came lists once the devices have been listed again (off the
    // main thread); ticking it leaves the picker open; "Done" closes it.
    state->audioInputs = {kLoopbackSource};
    click(view->audioIndicator());
    ASSERT_TRUE(test::waitUntil([&] { return view->popover(Panel::audioPicker) != nullptr; }));
    PickerRow* row = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] { return (row = findByName<PickerRow>(view->popover(Panel::audioPicker), "Loopback Audio")); }));
    EXPECT_EQ(row->content().symbol, "arrow.triangle.2.circlepath");
    EXPECT_EQ(row->content().leadingSymbol, "circle");
    click(row);
    ASSERT_TRUE(test::waitUntil([&] {
        auto* ticked = findByName<PickerRow>(view->popover(Panel::audioPicker), "Loopback Audio");
        return ticked && ticked->content().leadingSymbol == "checkmark.circle.fill";
    }));
    EXPECT_EQ(view->model().selectedSecondaryAudioInput(), kLoopbackSource);
    click(findByName<QWidget>(view->popover(Panel::audioPicker), "Done"));
    ASSERT_TRUE(test::waitUntil([&] { return view->popover(Panel::audioPicker) == nullptr; }));

    // The camera picker with no camera.
    click(view->cameraIndicator());
    ASSERT_TRUE(test::waitUntil([&] { return view->popover(Panel::webcamPicker) != nullptr; }));
    EXPECT_EQ(sectionTitles(view->popover(Panel::webcamPicker)), (QStringList{"WEBCAM", "SELECT CAMERA"}));
    EXPECT_NE(findByName<QLabel>(view->popover(Panel::webcamPicker), "No webcams found"), nullptr);
    EXPECT_EQ(preview.calls.back(), "show:default");
}

TEST_F(RecorderViewTest, TheErrorAlertShowsTheErrorAndOkDismissesIt) {
    engine.setLastError(CaptureError(CaptureError::Code::noDisplayAvailable));
    ASSERT_TRUE(test::waitUntil([&] { return view->errorAlert() != nullptr; }));
    EXPECT_EQ(view->errorAlert()->text(), "Recording Error");
    EXPECT_EQ(view->errorAlert()->informativeText(), "There is no display to record.");
    click(view->errorAlert()->button(QMessageBox::Ok));
    ASSERT_TRUE(test::waitUntil([&] { return view->errorAlert() == nullptr; }));
    EXPECT_FALSE(view->model().showingError());
    EXPECT_TRUE(engine.lastError()) << "the error stays held";
}

TEST_F(RecorderViewTest, ClosingTheIdleBarStopsItsPreviews) {
    view->model().setShowWebcam(true);
    ASSERT_TRUE(preview.showing);
    EXPECT_TRUE(view->close());
    EXPECT_FALSE(preview.showing) << "the floating preview goes with the bar";
    EXPECT_EQ(preview.calls.back(), "hide");
}

// A device's maker is the second line of its row in the three pickers; a device whose maker is
// unknown has a one-line row.
TEST_F(RecorderViewTest, DeviceRowsShowTheMakerUnderTheNameWhenItIsKnown) {
    state->audioInputs = {{"alsa_input.pci", "Built-in Audio Analog Stereo", "Intel Corporation"},
                          {"alsa_input.internal", "Internal Microphone", ""},
                          {"alsa_input.usb", "USB Audio Interface", "Focusrite"},
                          kLoopbackSource};
    state->cameras = {{"/dev/video0", "HD Pro Webcam C920", "Logitech, Inc."},
                      {"/dev/video2", "Dummy video", ""}};
    struct Case {
        Panel panel;
        QWidget* indicator;
        QString name;
        QString subtitle;
    };
    const std::vector<Case> cases = {
        {Panel::microphonePicker, view->microphoneIndicator(), "Built-in Audio Analog Stereo",
         "Intel Corporation"},
        {Panel::microphonePicker, view->microphoneIndicator(), "Internal Microphone", ""},
        {Panel::audioPicker, view->audioIndicator(), "USB Audio Interface", "Focusrite"},
        {Panel::audioPicker, view->audioIndicator(), "Loopback Audio", ""},
        {Panel::webcamPicker, view->cameraIndicator(), "HD Pro Webcam C920", "Logitech, Inc."},
        {Panel::webcamPicker, view->cameraIndicator(), "Dummy video", ""},
    };
    view->model().engine().refreshAudioDevices();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        click(c.indicator);
        ASSERT_TRUE(test::waitUntil([&] { return findByName<PickerRow>(view->popover(c.panel), c.name); }));
        PickerRow* row = findByName<PickerRow>(view->popover(c.panel), c.name);
        EXPECT_EQ(row->content().subtitle, c.subtitle);
        view->model().setShown(c.panel, false);
        ASSERT_TRUE(test::waitUntil([&] { return view->popover(c.panel) == nullptr; }));
    }
}

// With no camera at all, switching the webcam on says why nothing shows, in the bar itself (the
// camera's caption, its accessible name) and in its picker; the recording then films nothing and
// keeps the microphone in the screen movie. Once a camera is listed, the caption is its name.
TEST_F(RecorderViewTest, WithoutACameraTheWebcamSwitchedOnSaysSoAndTheRecordingTakesNoWebcam) {
    // The devices are listed off the main thread: the lists follow once the listing is in.
    state->cameras = {};
    view->model().engine().refreshAudioDevices();
    ASSERT_TRUE(test::waitUntil([&] { return view->model().engine().availableWebcams().empty(); }));
    const double offWidth = view->cameraIndicator()->look().width;
    click(view->cameraIndicator());
    ASSERT_TRUE(view->model().showWebcam());
    EXPECT_EQ(view->cameraIndicator()->look().caption, QString("No webcams found"));
    EXPECT_EQ(view->cameraIndicator()->accessibleName(), "No webcams found");
    EXPECT_GT(view->cameraIndicator()->look().width, offWidth) << "wide enough for the whole sentence";
    ASSERT_TRUE(test::waitUntil([&] { return view->popover(Panel::webcamPicker) != nullptr; }));
    EXPECT_TRUE(test::waitUntil([&] {
        return findByName<QWidget>(view->popover(Panel::webcamPicker), "No webcams found") != nullptr;
    }));

    view->model().setCaptureMicrophone(true);
    view->model().startRecording();
    ASSERT_TRUE(test::waitUntil([&] { return !view->model().isStarting(); }));
    EXPECT_FALSE(engine.configuration().captureWebcam) << "no camera: nothing to film";
    EXPECT_TRUE(engine.configuration().captureMicrophone);

    state->cameras = {{"/dev/video0", "Dummy video", ""}};
    view->model().engine().refreshAudioDevices();
    ASSERT_TRUE(test::waitUntil([&] { return !view->model().engine().availableWebcams().empty(); }));
    EXPECT_TRUE(test::waitUntil([&] {
        return view->cameraIndicator()->look().caption == QString("Dummy video");
    })) << view->cameraIndicator()->look().caption.value_or(QString()).toStdString();
    view->model().startRecording();
    ASSERT_TRUE(test::waitUntil([&] { return !view->model().isStarting(); }));
    EXPECT_TRUE(engine.configuration().captureWebcam);
}

// The close button brightens with an ease-out when the pointer comes and dims again when it
// goes; the preview's close button fades in and out the same way.
TEST_F(RecorderViewTest, TheCloseButtonsHoverFadesInAndOut) {
    auto* close = findByName<RecorderCloseButton>(view.get(), "Quit");
    ASSERT_NE(close, nullptr);
    QEnterEvent enter(QPointF(13, 13), QPointF(13, 13), QPointF(13, 13));
    QApplication::sendEvent(close, &enter);
    EXPECT_TRUE(close->isHovered());
    EXPECT_LT(close->hoverFraction(), 1.0) << "not at once";
    EXPECT_TRUE(test::waitUntil([&] { return close->hoverFraction() == 1.0; }));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(close, &leave);
    EXPECT_FALSE(close->isHovered());
    EXPECT_TRUE(test::waitUntil([&] { return close->hoverFraction() == 0.0; }));

    WebcamPreviewView preview([] {});
    preview.resize(300, 300);
    preview.show();
    QApplication::sendEvent(&preview, &enter);
    EXPECT_TRUE(preview.closeButton()->isVisibleTo(&preview)) << "there to be clicked from the start";
    EXPECT_LT(preview.closeButtonOpacity(), 1.0);
    EXPECT_TRUE(test::waitUntil([&] { return preview.closeButtonOpacity() == 1.0; }));
    QApplication::sendEvent(&preview, &leave);
    EXPECT_TRUE(test::waitUntil([&] { return !preview.closeButton()->isVisibleTo(&preview); }));
    EXPECT_EQ(preview.closeButtonOpacity(), 0.0);
}

// The quit "×" at rest stands out from its button's round fill at 3:1 or more (WCAG's contrast
// for the parts of a control), as the bar is drawn with every preset applied, at 1× where its
// thin lines have the fewest pixels.
TEST_F(RecorderViewTest, TheQuitCrossStandsOutFromItsButtonInEveryPreset) {
    auto* close = findByName<RecorderCloseButton>(view.get(), "Quit");
    ASSERT_NE(close, nullptr);
    ASSERT_EQ(close->hoverFraction(), 0.0);
    for (const auto& preset : designkit::OrvaneAppearancePreset::builtIn()) {
        designkit::OrvaneAppearance::shared().apply(preset);
        view->update();
        QCoreApplication::processEvents();
        const QImage grab = view->grab().toImage();
        const double scale = grab.devicePixelRatio();
        const auto pixels = [scale](const QRectF& points) {
            return QRect(QPoint(std::lround(points.left() * scale), std::lround(points.top() * scale)),
                         QSize(std::lround(points.width() * scale), std::lround(points.height() * scale)));
        };
        const QRectF button(close->mapTo(view.get(), QPoint(0, 0)), close->size());
        // The round fill around the cross, and the cross in the middle: its two strokes at least
        // 9 pixels long together.
        const QRect fill = pixels(button.adjusted(5, 5, -5, -5));
        const QRect cross = pixels(QRectF(button.center() - QPointF(7, 7), QSizeF(14, 14)));
        const QColor around = test::commonColour(grab, fill, cross);
        const double contrast = test::strokeContrast(grab, cross, around, 9);
        EXPECT_GE(contrast, 3.0) << preset.id << ": " << contrast << ":1 against "
                                 << around.name().toStdString();
    }
}

// The level meter eases to each new level over 0.12 s, and once its bar stands still nothing is
// left to paint (no timer runs at rest); a level that is not a number shows as 0.
TEST(RecorderLevelMeter, TheBarEasesToEachLevelAndThenRestsWithNothingToPaint) {
    AudioLevelMeter meter;
    meter.resize(50, 2);
    meter.show();
    for (const auto& [level, shown] : {std::pair{0.5f, 0.5}, std::pair{0.8f, 0.8}, std::pair{0.8f, 0.8},
                                       std::pair{0.2f, 0.2}, std::pair{std::nanf(""), 0.0}}) {
        SCOPED_TRACE(level);
        const double before = meter.shownFraction();
        meter.setLevel(level);
        if (std::abs(shown - before) > 1e-6) {
            EXPECT_NE(meter.shownFraction(), shown) << "not at once";
            EXPECT_TRUE(meter.moving());
        }
        ASSERT_TRUE(test::waitUntil([&] { return std::abs(meter.shownFraction() - shown) < 1e-6; }));
        EXPECT_TRUE(test::waitUntil([&] { return !meter.moving(); }));
    }
}

// MARK: - Floating webcam preview

// A camera whose frames are red on the left half and blue on the right.
class HalfAndHalfCamera : public platform::CameraSource {
public:
    const std::string& name() const override { return name_; }
    void start(FrameHandler onFrame, ErrorHandler) override {
        running_ = true;
        thread_ = std::thread([this, onFrame] {
            auto pixels = std::shared_ptr<std::uint8_t>(new std::uint8_t[64 * 48 * 4],
                                                        std::default_delete<std::uint8_t[]>());
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; ++x) {
                    std::uint8_t* p = pixels.get() + (y * 64 + x) * 4;
                    p[0] = x < 32 ? 0 : 255;  // B
                    p[1] = 0;
                    p[2] = x < 32 ? 255 : 0;  // R
                    p[3] = 255;
                }
            while (running_) {
                onFrame({64, 48, 64 * 4, pixels, 0});
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    void stop() override {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }
    ~HalfAndHalfCamera() override { stop(); }

private:
    std::string name_ = "Half";
    std::atomic<bool> running_{false};
    std::thread thread_;
};

TEST(WebcamPreview, ACameraThatFailedToOpenIsTriedAgainOnlyAfterAHideAndTheSameCameraIsNotRestarted) {
    int attempts = 0;
    bool failNext = true;
    WebcamPreviewController controller(
        [&](const std::optional<CaptureDevice>&) -> std::unique_ptr<platform::CameraSource> {
            ++attempts;
            if (failNext) {
                failNext = false;
                throw platform::CameraError("device busy");
            }
            return std::make_unique<HalfAndHalfCamera>();
        },
        [] {
            return std::optional<CaptureDevice>(CaptureDevice{"/dev/video0", "Cam"});
        });

    controller.show(std::nullopt);
    EXPECT_TRUE(controller.isVisible());
    EXPECT_FALSE(controller.hasRunningCamera());
    ASSERT_TRUE(controller.currentDevice()) << "the camera that did not open is the current one";
    EXPECT_EQ(controller.currentDevice()->uniqueID, "/dev/video0");
    controller.show(std::nullopt);
    controller.show(CaptureDevice{"/dev/video0", "Cam"});
    EXPECT_EQ(attempts, 1) << "showing the preview again only brings it forward";
    EXPECT_FALSE(controller.hasRunningCamera());
    EXPECT_TRUE(controller.isVisible());
    controller.hide();
    controller.show(std::nullopt);
    EXPECT_EQ(attempts, 2) << "tried again after a hide";
    EXPECT_TRUE(controller.hasRunningCamera());
    EXPECT_EQ(controller.currentDevice()->uniqueID, "/dev/video0");
    controller.show(CaptureDevice{"/dev/video0", "Cam"});
    EXPECT_EQ(attempts, 2) << "the same camera only comes forward";
    controller.show(CaptureDevice{"/dev/video2", "Other"});
    EXPECT_EQ(attempts, 3) << "another camera replaces it in the same window";
    EXPECT_EQ(controller.currentDevice()->uniqueID, "/dev/video2");

    // The picture is mirrored: the camera's red left half shows on the right.
    ASSERT_TRUE(test::waitUntil([&] { return !controller.previewView()->picture().isNull(); }));
    const QImage shot = controller.previewView()->grab().toImage();
    const QRectF square = controller.previewView()->previewRect();
    const QColor left =
        shot.pixelColor(static_cast<int>(square.left() + 60), static_cast<int>(square.center().y()));
    const QColor right =
        shot.pixelColor(static_cast<int>(square.right() - 60), static_cast<int>(square.center().y()));
    EXPECT_GT(left.blue(), 200);
    EXPECT_GT(right.red(), 200);

    // Placed 30 points from the bottom-right corner of the available area (the 300-point frame
    // of the square; the window holds room for its shadow around that).
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame =
        controller.previewWindow()->geometry().marginsRemoved(WebcamPreviewController::shadowRoom);
    EXPECT_EQ(frame.size(), QSize(300, 300));
    EXPECT_EQ(frame.bottomRight(), area.bottomRight() - QPoint(30, 30));
    EXPECT_EQ(square.translated(controller.previewView()->mapTo(controller.previewWindow(), QPoint())),
              QRectF(frame.translated(-controller.previewWindow()->pos())).adjusted(10, 10, -10, -10));

    EXPECT_TRUE(controller.releaseCamera());
    EXPECT_FALSE(controller.hasRunningCamera());
    EXPECT_TRUE(controller.previewWindow()) << "the window stays while a recording has the camera";
    controller.show(CaptureDevice{"/dev/video2", "Other"});
    EXPECT_EQ(attempts, 4) << "after the recording the preview takes its camera back";
    EXPECT_TRUE(controller.hasRunningCamera());
    controller.hide();
    EXPECT_FALSE(controller.isVisible());
    EXPECT_FALSE(controller.previewWindow());
    EXPECT_FALSE(controller.releaseCamera());

    // The preview's own close button (shown while the pointer is over it) hides it.
    controller.show(std::nullopt);
    QEnterEvent enter(QPointF(150, 150), QPointF(150, 150), QPointF(150, 150));
    QApplication::sendEvent(controller.previewView(), &enter);
    ASSERT_TRUE(controller.previewView()->closeButton()->isVisible());
    EXPECT_EQ(controller.previewView()->closeButton()->accessibleName(), "Close Webcam Preview");
    QTest::mouseClick(controller.previewView()->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(controller.isVisible());
    EXPECT_FALSE(controller.hasRunningCamera());
    test::pump(50);  // the window goes on the next turn
}

// With no camera at all the preview shows nothing: no window (nothing of it covers the screen or
// shows in a recording), also when a camera it showed is gone.
TEST(WebcamPreview, WithoutAnyCameraNoWindowShows) {
    bool cameraThere = false;
    WebcamPreviewController controller(
        [&](const std::optional<CaptureDevice>&) -> std::unique_ptr<platform::CameraSource> {
            if (!cameraThere) return nullptr;
            return std::make_unique<HalfAndHalfCamera>();
        },
        [] { return std::optional<CaptureDevice>(); });
    controller.show(std::nullopt);
    EXPECT_FALSE(controller.previewWindow());
    EXPECT_FALSE(controller.isVisible());

    cameraThere = true;
    controller.show(CaptureDevice{"/dev/video0", "Cam"});
    ASSERT_TRUE(controller.previewWindow());
    EXPECT_TRUE(controller.hasRunningCamera());
    EXPECT_TRUE(controller.releaseCamera());  // a recording takes the camera; then it is unplugged
    cameraThere = false;
    controller.show(CaptureDevice{"/dev/video0", "Cam"});
    EXPECT_FALSE(controller.previewWindow()) << "the preview of a camera that is gone goes";
    EXPECT_FALSE(controller.isVisible());
    test::pump(50);  // the window goes on the next turn
}

}  // namespace
}  // namespace vistrel::views

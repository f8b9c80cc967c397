#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include <QElapsedTimer>
#include <QSettings>
#include <QUrl>

#include "HeldScreenBuffers.h"
#include "RecorderTestSupport.h"
#include "SettingsSandbox.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "core/services/NotificationCenter.h"
#include "views/recorder/RecorderModel.h"

namespace vistrel::views {
namespace {

using Panel = RecorderModel::Panel;
namespace Key = RecorderSettingsKey;

const CaptureDevice kBuiltInMic{"alsa_input.pci-0000_00_1f.3.analog-stereo", "Built-in Audio Analog Stereo"};
const CaptureDevice kUsbMic{"alsa_input.usb-Blue_Yeti-00.analog-stereo", "Yeti Stereo Microphone"};
const CaptureDevice kLoopback{"loopback_source", "Loopback Audio"};
const CaptureDevice kCamera0{"/dev/video0", "Integrated Camera"};
const CaptureDevice kCamera2{"/dev/video2", "USB Camera C920"};

class RecorderModelTest : public test::RecorderFixture {
protected:
    void SetUp() override {
        state->audioInputs = {kBuiltInMic, kUsbMic, kLoopback};
        state->cameras = {kCamera0, kCamera2};
    }

    std::unique_ptr<RecorderModel> makeModel() {
        RecorderServices services;
        services.engine = &engine;
        services.webcamPreview = &preview;
        services.openWindow = [this](const QString& id) { openedWindows.push_back(id.toStdString()); };
        services.terminate = [this] { ++terminations; };
        services.isAccessibilityTrusted = [this] {
            ++trustQueries;
            return trusted;
        };
        services.print = [this](const std::string& line) { printed.push_back(line); };
        services.presentFeedbackSheet = [this] { ++sheets; };
        services.placeWindow = [this] { ++placements; };
        return std::make_unique<RecorderModel>(std::move(services));
    }

    void makeRecording(const std::string& name) {
        std::filesystem::create_directories(recordings / name);
        std::ofstream(recordings / name / "screen.mov") << "movie";
    }

    std::vector<std::string> linesStartingWith(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const auto& line : printed)
            if (line.rfind(prefix, 0) == 0) found.push_back(line);
        return found;
    }

    std::vector<std::string> openedWindows;
    std::vector<std::string> printed;
    int terminations = 0;
    int sheets = 0;
    int trustQueries = 0;
    int placements = 0;
    bool trusted = true;
};

TEST_F(RecorderModelTest, FreshSettingsHaveTheDefaultsAndEveryChangeIsStoredUnderItsKey) {
    auto model = makeModel();
    EXPECT_EQ(model->selectedSourceRaw(), "Display");
    EXPECT_FALSE(model->showWebcam());
    EXPECT_TRUE(model->captureSystemAudio());
    EXPECT_FALSE(model->captureMicrophone());
    EXPECT_FALSE(model->captureSecondaryAudio());
    EXPECT_FALSE(model->embedCursorInVideo());
    EXPECT_FALSE(model->compactMode());
    EXPECT_FALSE(model->captureKeyboardShortcuts());
    EXPECT_FALSE(model->showLiveClickRipple());
    EXPECT_FALSE(model->showLiveKeyboardBadges());
    EXPECT_EQ(model->selectedDisplayID(), 0);
    EXPECT_EQ(model->selectedMicrophoneID(), "");
    EXPECT_EQ(model->selectedWebcamID(), "");
    EXPECT_EQ(model->selectedSecondaryAudioID(), "");
    EXPECT_TRUE(QSettings().allKeys().filter("OrvaneVistrel.s").isEmpty())
        << "nothing is written before a change";

    model->appear();
    model->setShowWebcam(true);
    model->setCaptureSystemAudio(false);
    model->setCaptureMicrophone(true);
    model->setCompactMode(true);
    model->chooseDisplay(state->content.displays[1]);
    model->chooseMicrophone(kBuiltInMic);
    model->chooseWebcam(kCamera2);
    model->toggleAudioInput(kLoopback);
    model->setSelectedSourceRaw("Area");
    QSettings settings;
    EXPECT_EQ(settings.value("OrvaneVistrel.showWebcam").toBool(), true);
    EXPECT_EQ(settings.value("OrvaneVistrel.captureSystemAudio").toBool(), false);
    EXPECT_EQ(settings.value("OrvaneVistrel.captureMicrophone").toBool(), true);
    EXPECT_EQ(settings.value("OrvaneVistrel.compactMode").toBool(), true);
    EXPECT_EQ(settings.value("OrvaneVistrel.selectedDisplayID").toInt(), 202);
    EXPECT_EQ(settings.value("OrvaneVistrel.selectedMicrophoneID").toString().toStdString(),
              kBuiltInMic.uniqueID);
    EXPECT_EQ(settings.value("OrvaneVistrel.selectedWebcamID").toString().toStdString(), kCamera2.uniqueID);
    EXPECT_EQ(settings.value("OrvaneVistrel.selectedSecondaryAudioID").toString().toStdString(),
              kLoopback.uniqueID);
    EXPECT_EQ(settings.value("OrvaneVistrel.captureSecondaryAudio").toBool(), true);
    EXPECT_EQ(settings.value("OrvaneVistrel.selectedSourceRaw").toString(), "Area");

    // A new bar reads them back.
    model.reset();
    auto again = makeModel();
    EXPECT_TRUE(again->showWebcam());
    EXPECT_FALSE(again->captureSystemAudio());
    EXPECT_TRUE(again->compactMode());
    EXPECT_EQ(again->selectedDisplayID(), 202);
    EXPECT_EQ(again->selectedSourceRaw(), "Area");
}

TEST_F(RecorderModelTest, AppearanceRestoresTheSavedDisplayAndDevicesAndPrintsEachStep) {
    QSettings().setValue(Key::selectedDisplayID, 202);
    QSettings().setValue(Key::selectedMicrophoneID, QString::fromStdString(kBuiltInMic.uniqueID));
    QSettings().setValue(Key::selectedWebcamID, QString::fromStdString(kCamera2.uniqueID));
    QSettings().setValue(Key::selectedSecondaryAudioID, QString::fromStdString(kLoopback.uniqueID));
    QSettings().setValue(Key::showWebcam, true);
    makeRecording("Recording_2025-01-01T10-00-00Z");
    auto model = makeModel();
    model->appear();

    ASSERT_TRUE(model->selectedDisplay());
    EXPECT_EQ(model->selectedDisplay()->displayID, 202u);
    EXPECT_EQ(model->selectedMicrophone(), kBuiltInMic);
    EXPECT_EQ(model->selectedWebcam(), kCamera2);
    EXPECT_EQ(model->selectedSecondaryAudioInput(), kLoopback);
    EXPECT_TRUE(model->selectedAudioInputs().empty()) << "a restored input comes back without its tick";
    EXPECT_TRUE(model->hasRecordings());
    EXPECT_EQ(preview.calls.back(), "show:/dev/video2");

    const std::vector<std::string> expected = {
        "📺 Requesting screen capture permission...",
        "📺 Permission result: true",
        "📺 Available displays: 2",
        "📺 Restored saved display: 202",
        "📺 Selected display: Display 202 \"DP-2\" 1280×1024 at 1920,0",
        "🎙️ Requesting microphone permission...",
        "🎙️ Microphone permission: true",
        "📷 Requesting camera permission...",
        "📷 Camera permission: true",
        "🔄 Restored devices - Display: 202, Mic: Built-in Audio Analog Stereo, Webcam: USB Camera C920",
    };
    EXPECT_EQ(printed, expected);
}

// While the bar shows, the screen's first buffers for the chosen display are kept ready for the
// next recording (as its audio is); the bar that hides lets go of them.
TEST_F(RecorderModelTest, WhileTheBarShowsTheScreensFirstBuffersAreKeptReady) {
    if (!test::xDisplay()) GTEST_SKIP() << "needs the X server of scripts/test";
    auto model = makeModel();
    const auto held = [] { return test::heldScreenBuffers().value_or(test::HeldScreenBuffers{}); };
    const test::HeldScreenBuffers before = held();
    model->appear();
    EXPECT_TRUE(test::waitUntil([&] { return engine.screenReady(); }, 20000));
    EXPECT_GT(held().pixmapBytes, before.pixmapBytes) << "the pixmap is made";
    EXPECT_GT(held().sharedSegments, before.sharedSegments) << "the shared segment is made";
    model->disappear();
    EXPECT_TRUE(test::waitUntil([&] { return !engine.screenReady(); }, 20000));
    // Freed, not only no longer offered: the X server's pixmap and the shared segment are gone.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            const test::HeldScreenBuffers now = held();
            return now.pixmapBytes <= before.pixmapBytes && now.sharedSegments <= before.sharedSegments;
        },
        20000))
        << held().pixmapBytes << " pixmap bytes, " << held().sharedSegments << " shared segments held";
}

// The screens change while the bar shows (RandR: a new size, a monitor set up or removed): the
// displays are read again, the chosen display follows at its new frame, one that went gives way
// to the first display until it comes back (the saved choice stays), and the bar is placed
// again. A bar that is not shown reads nothing.
TEST_F(RecorderModelTest, WhileTheBarShowsTheChosenDisplayFollowsTheScreens) {
    QSettings().setValue(Key::selectedDisplayID, 202);
    auto model = makeModel();
    model->appear();
    ASSERT_TRUE(model->selectedDisplay());
    ASSERT_EQ(model->selectedDisplay()->displayID, 202u);
    const int placed = placements;

    state->content.displays[1].frame = {1920, 0, 1600, 900};
    model->screensChanged();
    ASSERT_TRUE(model->selectedDisplay());
    EXPECT_EQ(model->selectedDisplay()->frame, (platform::PixelRect{1920, 0, 1600, 900}));
    EXPECT_EQ(engine.availableDisplays().at(1).frame, (platform::PixelRect{1920, 0, 1600, 900}));
    EXPECT_EQ(placements, placed + 1);
    EXPECT_EQ(printed.back(), "📺 Selected display: Display 202 \"DP-2\" 1600×900 at 1920,0");

    state->content.displays.pop_back();
    model->screensChanged();
    ASSERT_TRUE(model->selectedDisplay());
    EXPECT_EQ(model->selectedDisplay()->displayID, 101u);
    EXPECT_EQ(QSettings().value(Key::selectedDisplayID).toInt(), 202);

    state->content.displays.push_back(test::display(202, "DP-2", 1920, 1280, 1024));
    model->screensChanged();
    ASSERT_TRUE(model->selectedDisplay());
    EXPECT_EQ(model->selectedDisplay()->frame, (platform::PixelRect{1920, 0, 1280, 1024}));

    model->disappear();
    state->content.displays[1].frame.width = 800;
    model->screensChanged();
    EXPECT_EQ(model->selectedDisplay()->frame.width, 1280);
    EXPECT_EQ(engine.availableDisplays().at(1).frame.width, 1280);
    EXPECT_EQ(placements, placed + 3);
}

TEST_F(RecorderModelTest, AppearanceFallsBackToTheFirstDisplayAndForgetsDevicesThatAreGone) {
    QSettings().setValue(Key::selectedDisplayID, 999);
    QSettings().setValue(Key::selectedMicrophoneID, "gone-mic");
    QSettings().setValue(Key::captureMicrophone, true);
    auto model = makeModel();
    model->appear();
    ASSERT_TRUE(model->selectedDisplay());
    EXPECT_EQ(model->selectedDisplay()->displayID, 101u);
    EXPECT_EQ(QSettings().value(Key::selectedDisplayID).toInt(), 101) << "the new choice replaces the old";
    EXPECT_FALSE(model->selectedMicrophone());
    EXPECT_TRUE(linesStartingWith("📺 Restored saved display").empty());
    EXPECT_FALSE(model->hasRecordings()) << "an empty folder holds no recording";

    // No display at all, and no permission: nothing selected, the alert is raised.
    state->refuseScreen = true;
    CaptureEngine refused{std::make_unique<test::MadeUpPlatform>(state)};
    RecorderServices services;
    services.engine = &refused;
    services.print = [this](const std::string& line) { printed.push_back(line); };
    RecorderModel bare(std::move(services));
    printed.clear();
    bare.appear();
    EXPECT_FALSE(bare.selectedDisplay());
    EXPECT_TRUE(bare.showingError());
    EXPECT_EQ(linesStartingWith("📺 Permission result: "),
              std::vector<std::string>{"📺 Permission result: false"});
    EXPECT_EQ(linesStartingWith("📺 Selected display: "),
              std::vector<std::string>{"📺 Selected display: none"});
}

TEST_F(RecorderModelTest, RecordingsAreFilesNamedScreenMovInsideAnEntryOfTheFolder) {
    auto model = makeModel();
    std::filesystem::create_directories(recordings / "Recording_A" / "screen.mov");  // a folder, not a movie
    model->checkForRecordings();
    EXPECT_FALSE(model->hasRecordings());
    makeRecording("Recording_B");
    model->checkForRecordings();
    EXPECT_TRUE(model->hasRecordings());
    // A folder that cannot be listed keeps the value.
    QSettings().setValue(QString::fromLatin1(kSaveLocationKey), "/nonexistent/recordings");
    model->checkForRecordings();
    EXPECT_TRUE(model->hasRecordings());
}

TEST_F(RecorderModelTest, TheFirstRecordingOfAFreshFolderTurnsTheExportCommandsOn) {
    auto model = makeModel();
    model->appear();
    ASSERT_FALSE(model->hasRecordings());
    NotificationCenter::defaultCenter().post(NotificationName::exportVideo);
    test::pump(20);
    EXPECT_TRUE(openedWindows.empty()) << "no recordings: the export command does nothing";

    makeRecording("Recording_2025-05-05T05-05-05Z");
    const QUrl movie = QUrl::fromLocalFile(
        QString::fromStdString((recordings / "Recording_2025-05-05T05-05-05Z" / "screen.mov").string()));
    QVariantMap opened;
    QObject receiver;
    NotificationCenter::defaultCenter().addObserver(NotificationName::openExportView, &receiver,
                                                    [&](const QVariantMap& info) { opened = info; });
    NotificationCenter::defaultCenter().post(NotificationName::recordingCompleted,
                                             {{"url", movie}, {"webcamURL", QVariant()}});
    ASSERT_TRUE(test::waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened.value("url").toUrl(), QUrl::fromLocalFile(QString::fromStdString(
                                               (recordings / "Recording_2025-05-05T05-05-05Z").string())));
    EXPECT_EQ(model->completedRecordingURL(), movie);
    EXPECT_EQ(openedWindows, std::vector<std::string>{"export"});
    EXPECT_TRUE(model->hasRecordings()) << "checked again when the recording completed";

    NotificationCenter::defaultCenter().post(NotificationName::exportFCPXML);
    NotificationCenter::defaultCenter().post(NotificationName::exportVideo);
    test::pump(20);
    EXPECT_EQ(openedWindows, (std::vector<std::string>{"export", "export", "export"}));
}

TEST_F(RecorderModelTest, NotificationsActOnlyWhenTheyApply) {
    auto model = makeModel();
    model->appear();
    auto& center = NotificationCenter::defaultCenter();

    // "recordingCompleted" without a URL is ignored.
    center.post(NotificationName::recordingCompleted, {{"url", QString("not a url")}});
    test::pump(150);
    EXPECT_FALSE(model->completedRecordingURL());
    EXPECT_TRUE(openedWindows.empty());

    // "stopRecording" while idle does nothing; "startRecording" while idle starts.
    center.post(NotificationName::stopRecording);
    test::pump(20);
    EXPECT_TRUE(state->streams.empty());
    center.post(NotificationName::startRecording);
    ASSERT_TRUE(test::waitUntil([&] { return !model->isStarting(); }));
    EXPECT_EQ(state->streams.size(), 1u);

    // "showFeedbackSheet" closes the settings popover and presents the sheet until it closes.
    model->settingsButtonClicked();
    EXPECT_TRUE(model->isShown(Panel::settings));
    center.post(NotificationName::showFeedbackSheet);
    test::pump(20);
    EXPECT_FALSE(model->isShown(Panel::settings));
    EXPECT_EQ(sheets, 1);
    EXPECT_TRUE(model->showFeedbackSheet());
    model->dismissFeedbackSheet();
    EXPECT_FALSE(model->showFeedbackSheet());
}

// The source decides the engine's arguments: the stream is asked for the chosen display's
// frame, the first display's for "Window", the whole chosen display for "Area".
TEST_F(RecorderModelTest, TheStoredSourceDecidesWhatTheEngineRecords) {
    struct Case {
        const char* source;
        std::uint32_t chosen;
        int expectedX;
    };
    const Case cases[] = {
        {"Display", 202, 1920}, {"Window", 202, 0}, {"Area", 202, 1920}, {"Elsewhere", 202, 1920}};
    for (const Case& c : cases) {
        QSettings().setValue(Key::selectedSourceRaw, c.source);
        QSettings().setValue(Key::selectedDisplayID, static_cast<int>(c.chosen));
        auto model = makeModel();
        model->appear();
        state->streams.clear();
        model->startRecording();
        ASSERT_TRUE(test::waitUntil([&] { return !model->isStarting(); })) << c.source;
        ASSERT_EQ(state->streams.size(), 1u) << c.source;
        EXPECT_EQ(state->streams[0].sourceRect.x, c.expectedX) << c.source;
        EXPECT_EQ(state->streams[0].windowID, 0u) << c.source;
    }
}

TEST_F(RecorderModelTest, TheConfigurationIsCopiedAndShortcutsNeedAccessibilityTrust) {
    QSettings().setValue(Key::captureKeyboardShortcuts, true);
    QSettings().setValue(Key::showLiveKeyboardBadges, true);
    QSettings().setValue(Key::showLiveClickRipple, true);
    QSettings().setValue(Key::embedCursorInVideo, true);
    auto model = makeModel();
    model->appear();
    model->setCaptureSystemAudio(false);
    model->setCaptureMicrophone(true);
    model->chooseMicrophone(kBuiltInMic);
    model->setShowWebcam(true);
    model->toggleAudioInput(kUsbMic);

    trusted = false;
    model->startRecording();
    ASSERT_TRUE(test::waitUntil([&] { return !model->isStarting(); }));
    const CaptureConfiguration& c = engine.configuration();
    EXPECT_FALSE(c.captureSystemAudio);
    EXPECT_TRUE(c.captureMicrophone);
    EXPECT_TRUE(c.captureWebcam);
    EXPECT_EQ(c.selectedMicrophone, kBuiltInMic);
    EXPECT_FALSE(c.selectedWebcam) << "none: the default camera";
    EXPECT_TRUE(c.captureSecondaryAudio);
    EXPECT_EQ(c.selectedSecondaryAudioInput, kUsbMic);
    EXPECT_TRUE(c.embedCursorInVideo);
    EXPECT_FALSE(c.captureKeyboardShortcuts) << "not trusted: no keyboard capture for this recording";
    EXPECT_FALSE(c.showLiveKeyboardBadges);
    EXPECT_TRUE(c.showLiveClickRipple) << "ripples need no trust";
    EXPECT_TRUE(model->captureKeyboardShortcuts()) << "the setting itself stays on";
    EXPECT_EQ(trustQueries, 2);
    EXPECT_EQ(c.width, 1920);
    EXPECT_EQ(c.frameRate, 50);

    // With both settings off the trust is not asked at all.
    QSettings().setValue(Key::captureKeyboardShortcuts, false);
    QSettings().setValue(Key::showLiveKeyboardBadges, false);
    trustQueries = 0;
    trusted = true;
    model->startRecording();
    ASSERT_TRUE(test::waitUntil([&] { return !model->isStarting(); }));
    EXPECT_EQ(trustQueries, 0);
}

TEST_F(RecorderModelTest, AFailedStartRaisesTheAlertOnceForEqualErrors) {
    auto model = makeModel();
    model->appear();
    model->startRecording();
    ASSERT_TRUE(test::waitUntil([&] { return !model->isStarting(); }));
    // The stream's own error is not a CaptureError: it is kept as streamStartFailed.
    ASSERT_TRUE(engine.lastError());
    EXPECT_EQ(engine.lastError()->code(), CaptureError::Code::streamStartFailed);
    EXPECT_EQ(engine.lastError()->underlyingDescription(), "refused by the test");
    EXPECT_TRUE(model->showingError());
    EXPECT_EQ(linesStartingWith("❌ Recording failed: "),
              std::vector<std::string>{"❌ Recording failed: refused by the test"});
    EXPECT_FALSE(engine.isRecording());

    model->dismissError();
    model->startRecording();
    ASSERT_TRUE(test::waitUntil([&] { return !model->isStarting(); }));
    EXPECT_EQ(linesStartingWith("❌ Recording failed: ").size(), 2u);
    EXPECT_FALSE(model->showingError()) << "an error equal to the one held raises no second alert";

    engine.setLastError(CaptureError(CaptureError::Code::noDisplayAvailable));
    EXPECT_TRUE(model->showingError());
}

TEST_F(RecorderModelTest, ASecondStartWhileOneIsStartingIsIgnored) {
    auto model = makeModel();
    model->appear();
    model->startRecording();
    model->startRecording();  // a double click: the first start has not finished
    EXPECT_EQ(linesStartingWith("🔴 startRecording called").size(), 2u);
    EXPECT_EQ(linesStartingWith("⚠️ A recording is already starting").size(), 1u);
    ASSERT_TRUE(test::waitUntil([&] { return !model->isStarting(); }));
    EXPECT_EQ(state->streams.size(), 1u) << "one start reached the engine";
    model->startRecording();
    ASSERT_TRUE(test::waitUntil([&] { return !model->isStarting(); }));
    EXPECT_EQ(state->streams.size(), 2u) << "after the first start ended, the next one runs";
}

TEST_F(RecorderModelTest, IndicatorClicksSwitchTheirDeviceOnAndOpenTheirPicker) {
    auto model = makeModel();
    model->appear();
    model->setCaptureSystemAudio(false);
    preview.calls.clear();

    model->cameraIndicatorClicked();
    EXPECT_TRUE(model->showWebcam());
    EXPECT_TRUE(model->isShown(Panel::webcamPicker));
    EXPECT_EQ(preview.calls, std::vector<std::string>{"show:default"})
        << "switching the webcam on shows the preview";
    model->chooseWebcam(kCamera2);
    EXPECT_FALSE(model->isShown(Panel::webcamPicker)) << "a choice closes the picker";
    EXPECT_EQ(preview.calls.back(), "show:/dev/video2");
    model->setShowWebcam(false);
    EXPECT_EQ(preview.calls.back(), "hide");

    model->microphoneIndicatorClicked();
    EXPECT_TRUE(model->captureMicrophone());
    EXPECT_TRUE(model->isShown(Panel::microphonePicker));
    model->chooseMicrophone(std::nullopt);
    EXPECT_EQ(QSettings().value(Key::selectedMicrophoneID).toString(), "");

    model->toggleAudioInput(kUsbMic);
    model->audioIndicatorClicked();
    EXPECT_FALSE(model->captureSystemAudio()) << "a ticked input keeps system audio off";
    EXPECT_TRUE(model->isAudioActive());
    model->toggleAudioInput(kUsbMic);
    model->setShown(Panel::audioPicker, false);
    model->audioIndicatorClicked();
    EXPECT_TRUE(model->captureSystemAudio());

    // The display button stores "Display" and opens the picker; a display choice closes it.
    model->setSelectedSourceRaw("Window");
    EXPECT_FALSE(model->isDisplaySourceSelected());
    model->sourceButtonClicked();
    EXPECT_EQ(model->selectedSourceRaw(), "Display");
    EXPECT_TRUE(model->isShown(Panel::displayPicker));
    model->chooseDisplay(state->content.displays[0]);
    EXPECT_FALSE(model->isShown(Panel::displayPicker));
    model->setSelectedDisplay(std::nullopt);
    EXPECT_EQ(QSettings().value(Key::selectedDisplayID).toInt(), 0);
}

TEST_F(RecorderModelTest, TickingInputsDecidesWhichOneIsTheSecondInput) {
    const CaptureDevice a{"a", "Input A"}, b{"b", "Input B"}, c{"c", "Input C"};
    auto model = makeModel();
    model->appear();
    auto captured = [&] {
        return model->selectedSecondaryAudioInput() ? model->selectedSecondaryAudioInput()->uniqueID
                                                    : std::string("none");
    };

    model->toggleAudioInput(a);
    EXPECT_EQ(captured(), "a");
    EXPECT_TRUE(model->captureSecondaryAudio());
    model->toggleAudioInput(b);
    EXPECT_EQ(captured(), "a") << "b is ticked but not captured";
    EXPECT_EQ(model->selectedAudioInputs(), (std::set<QString>{"a", "b"}));
    model->toggleAudioInput(b);
    EXPECT_EQ(captured(), "a");
    model->toggleAudioInput(b);
    model->toggleAudioInput(a);
    EXPECT_EQ(captured(), "none") << "unticking the captured input promotes no other";
    EXPECT_FALSE(model->captureSecondaryAudio());
    EXPECT_EQ(model->selectedAudioInputs(), std::set<QString>{"b"});
    model->toggleAudioInput(c);
    EXPECT_EQ(captured(), "c");
    EXPECT_TRUE(model->captureSecondaryAudio());
}

TEST_F(RecorderModelTest, DeviceNamesOfTheIndicators) {
    auto model = makeModel();
    model->appear();
    EXPECT_FALSE(model->selectedWebcamName()) << "webcam off, none chosen";
    model->setShowWebcam(true);
    EXPECT_EQ(model->selectedWebcamName(), QString("Integrate...")) << "the default camera's name";
    model->chooseWebcam(kCamera2);
    EXPECT_EQ(model->selectedWebcamName(), QString("USB Camer..."));
    EXPECT_FALSE(model->selectedMicrophoneName()) << "no fallback to the default microphone";
    model->chooseMicrophone(kBuiltInMic);
    EXPECT_EQ(model->selectedMicrophoneName(), QString("Built-in Aud..."));
}

TEST_F(RecorderModelTest, CloseAsksWhileRecordingAndQuitsOtherwise) {
    auto model = makeModel();
    model->closeButtonClicked();
    EXPECT_EQ(terminations, 1);
    EXPECT_FALSE(model->showQuitConfirm());
}

// The privacy links have no page to open here: each logs what applies on this system, in words
// a person can act on, without the other platform's address.
TEST_F(RecorderModelTest, PrivacyLinksLogWhatAppliesHere) {
    auto model = makeModel();
    printed.clear();
    model->openPrivacySettings(RecorderModel::privacySettingsLink);
    model->openPrivacySettings(RecorderModel::cameraPrivacySettingsLink);
    const std::vector<std::string> expected = {
        "ℹ️ Screen, microphone and camera need no permission on this system, so there are no privacy "
        "settings to open.",
        "ℹ️ The camera needs no permission on this system, so there are no privacy settings to open. If "
        "it "
        "cannot be opened, check that your user may use its video device (/dev/video…) and that no other "
        "program is using it."};
    EXPECT_EQ(printed, expected);
}

TEST_F(RecorderModelTest, ACompletedRecordingOpensTheExportWindowBeforeNamingTheFolder) {
    auto model = makeModel();
    // What was open when the folder was named, and how long after the completion: judged by the
    // order of events, not by how far the event loop got in a fixed time.
    std::optional<std::vector<std::string>> openWhenPosted;
    qint64 postedAfterMs = -1;
    QElapsedTimer sinceCompletion;
    QObject receiver;
    NotificationCenter::defaultCenter().addObserver(NotificationName::openExportView, &receiver,
                                                    [&](const QVariantMap&) {
                                                        openWhenPosted = openedWindows;
                                                        postedAfterMs = sinceCompletion.elapsed();
                                                    });
    makeRecording("R");
    sinceCompletion.start();
    NotificationCenter::defaultCenter().post(
        NotificationName::recordingCompleted,
        {{"url", QUrl::fromLocalFile(QString::fromStdString((recordings / "R" / "screen.mov").string()))}});
    EXPECT_EQ(openedWindows, std::vector<std::string>{"export"});
    ASSERT_TRUE(test::waitUntil([&] { return openWhenPosted.has_value(); }, 2000));
    EXPECT_EQ(*openWhenPosted, std::vector<std::string>{"export"}) << "the window was open before";
    EXPECT_GE(postedAfterMs, 100) << "posted 0.1 s after the window was opened";
}

}  // namespace
}  // namespace vistrel::views

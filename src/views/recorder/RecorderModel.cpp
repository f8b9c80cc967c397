#include "views/recorder/RecorderModel.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include <QSettings>
#include <QTimer>

#include "core/recording/RecordingFolder.h"
#include "core/services/NotificationCenter.h"
#include "views/components/WindowPlacement.h"

namespace vistrel::views {
namespace {

namespace Key = RecorderSettingsKey;

QString readString(const QString& key, const QString& fallback) {
    return QSettings().value(key, fallback).toString();
}
bool readBool(const QString& key, bool fallback) { return QSettings().value(key, fallback).toBool(); }

QString idOf(const std::optional<CaptureDevice>& device) {
    return device ? QString::fromStdString(device->uniqueID) : QString();
}

std::optional<CaptureDevice> findDevice(const std::vector<CaptureDevice>& devices, const QString& id) {
    for (const auto& device : devices)
        if (QString::fromStdString(device.uniqueID) == id) return device;
    return std::nullopt;
}

bool sameDevice(const std::optional<CaptureDevice>& a, const std::optional<CaptureDevice>& b) {
    return idOf(a) == idOf(b) && a.has_value() == b.has_value();
}

std::string text(const QString& value) { return value.toStdString(); }

}  // namespace

RecorderModel::RecorderModel(RecorderServices services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      engine_(services_.engine ? services_.engine : &CaptureEngine::shared()),
      selectedSourceRaw_(readString(Key::selectedSourceRaw, QStringLiteral("Display"))),
      showWebcam_(readBool(Key::showWebcam, false)),
      captureSystemAudio_(readBool(Key::captureSystemAudio, true)),
      captureMicrophone_(readBool(Key::captureMicrophone, false)),
      captureSecondaryAudio_(readBool(Key::captureSecondaryAudio, false)),
      embedCursorInVideo_(readBool(Key::embedCursorInVideo, false)),
      compactMode_(readBool(Key::compactMode, false)),
      captureKeyboardShortcuts_(readBool(Key::captureKeyboardShortcuts, false)),
      showLiveClickRipple_(readBool(Key::showLiveClickRipple, false)),
      showLiveKeyboardBadges_(readBool(Key::showLiveKeyboardBadges, false)),
      selectedDisplayID_(QSettings().value(Key::selectedDisplayID, 0).toInt()),
      selectedMicrophoneID_(readString(Key::selectedMicrophoneID, QString())),
      selectedWebcamID_(readString(Key::selectedWebcamID, QString())),
      selectedSecondaryAudioID_(readString(Key::selectedSecondaryAudioID, QString())) {
    connect(engine_, &CaptureEngine::isRecordingChanged, this, &RecorderModel::onRecordingChanged);
    connect(engine_, &CaptureEngine::lastErrorChanged, this, &RecorderModel::onLastErrorChanged);
    for (auto signal : {&CaptureEngine::isPausedChanged, &CaptureEngine::isStoppingChanged,
                        &CaptureEngine::hasPermissionChanged, &CaptureEngine::contentChanged,
                        &CaptureEngine::devicesChanged})
        connect(engine_, signal, this, &RecorderModel::changed);
    connect(engine_, &CaptureEngine::microphoneAudioLevelChanged, this,
            &RecorderModel::microphoneLevelChanged);
    shownError_ = engine_->lastError();
    // The screen's size and monitors as RandR changes them, through Qt's screens.
    new ScreenChangeWatch([this] { screensChanged(); }, this);

    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(NotificationName::recordingCompleted, this,
                       [this](const QVariantMap& info) { onRecordingCompleted(info); });
    center.addObserver(NotificationName::showFeedbackSheet, this, [this](const QVariantMap&) {
        setShown(Panel::settings, false);
        if (!services_.presentFeedbackSheet) {
            print("⚠️ The feedback sheet is not available in this version");
            return;
        }
        showFeedbackSheet_ = true;
        emit changed();
        services_.presentFeedbackSheet();
    });
    center.addObserver(NotificationName::startRecording, this, [this](const QVariantMap&) {
        if (!engine_->isRecording()) startRecording();
    });
    center.addObserver(NotificationName::stopRecording, this, [this](const QVariantMap&) {
        if (engine_->isRecording()) stopRecording();
    });
    for (const QString& name : {NotificationName::exportVideo, NotificationName::exportFCPXML})
        center.addObserver(name, this, [this](const QVariantMap&) {
            if (hasRecordings_ && services_.openWindow) services_.openWindow(QStringLiteral("export"));
        });
}

RecorderModel::~RecorderModel() = default;

void RecorderModel::print(const std::string& line) const {
    if (services_.print) {
        services_.print(line);
        return;
    }
    std::fputs((line + '\n').c_str(), stdout);
    std::fflush(stdout);
}

void RecorderModel::writeSetting(const QString& key, const QVariant& value) {
    QSettings().setValue(key, value);
}

void RecorderModel::scheduleAfter(int ms, std::function<void()> work) {
    QTimer::singleShot(ms, this, std::move(work));
}

bool RecorderModel::accessibilityTrusted() const {
    return services_.isAccessibilityTrusted ? services_.isAccessibilityTrusted() : true;
}

// MARK: - Settings

void RecorderModel::setSelectedSourceRaw(const QString& raw) {
    if (raw == selectedSourceRaw_) return;
    selectedSourceRaw_ = raw;
    writeSetting(Key::selectedSourceRaw, raw);
    emit changed();
}

void RecorderModel::setShowWebcam(bool on) {
    if (on == showWebcam_) return;
    showWebcam_ = on;
    writeSetting(Key::showWebcam, on);
    if (hasAppeared_ && services_.webcamPreview) {
        if (on)
            services_.webcamPreview->show(selectedWebcam_);
        else
            services_.webcamPreview->hide();
    }
    emit changed();
}

void RecorderModel::setCaptureSystemAudio(bool on) {
    if (on == captureSystemAudio_) return;
    captureSystemAudio_ = on;
    writeSetting(Key::captureSystemAudio, on);
    keepAudioSourcesReady();
    emit changed();
}

void RecorderModel::setCaptureMicrophone(bool on) {
    if (on == captureMicrophone_) return;
    captureMicrophone_ = on;
    writeSetting(Key::captureMicrophone, on);
    if (hasAppeared_) {
        if (on)
            engine_->startMicrophonePreview(selectedMicrophone_);
        else
            engine_->stopMicrophonePreview();
    }
    keepAudioSourcesReady();
    emit changed();
    emit microphoneLevelChanged();
}

void RecorderModel::setCaptureSecondaryAudio(bool on) {
    if (on == captureSecondaryAudio_) return;
    captureSecondaryAudio_ = on;
    writeSetting(Key::captureSecondaryAudio, on);
    keepAudioSourcesReady();
    emit changed();
}

void RecorderModel::setCompactMode(bool on) {
    if (on == compactMode_) return;
    compactMode_ = on;
    writeSetting(Key::compactMode, on);
    emit changed();
}

// MARK: - Chosen display and devices (each change saves its identifier)

void RecorderModel::setSelectedDisplay(const std::optional<CaptureDisplay>& display) {
    const bool same = display.has_value() == selectedDisplay_.has_value() &&
                      (!display || display->displayID == selectedDisplay_->displayID);
    selectedDisplay_ = display;
    if (same) return;
    if (hasAppeared_) {
        selectedDisplayID_ = display ? static_cast<int>(display->displayID) : 0;
        writeSetting(Key::selectedDisplayID, selectedDisplayID_);
    }
    keepScreenReady();
    emit changed();
}

void RecorderModel::setSelectedMicrophone(const std::optional<CaptureDevice>& device) {
    if (sameDevice(device, selectedMicrophone_)) return;
    selectedMicrophone_ = device;
    if (hasAppeared_) {
        if (captureMicrophone_) engine_->startMicrophonePreview(device);
        selectedMicrophoneID_ = idOf(device);
        writeSetting(Key::selectedMicrophoneID, selectedMicrophoneID_);
    }
    keepAudioSourcesReady();
    emit changed();
}

void RecorderModel::setSelectedWebcam(const std::optional<CaptureDevice>& device) {
    if (sameDevice(device, selectedWebcam_)) return;
    selectedWebcam_ = device;
    if (hasAppeared_) {
        if (showWebcam_ && services_.webcamPreview) services_.webcamPreview->show(device);
        selectedWebcamID_ = idOf(device);
        writeSetting(Key::selectedWebcamID, selectedWebcamID_);
    }
    emit changed();
}

void RecorderModel::setSelectedSecondaryAudioInput(const std::optional<CaptureDevice>& device) {
    if (sameDevice(device, selectedSecondaryAudioInput_)) return;
    selectedSecondaryAudioInput_ = device;
    if (hasAppeared_) {
        selectedSecondaryAudioID_ = idOf(device);
        writeSetting(Key::selectedSecondaryAudioID, selectedSecondaryAudioID_);
    }
    keepAudioSourcesReady();
    emit changed();
}

// MARK: - Panels and alerts

bool RecorderModel::isShown(Panel panel) const { return shownPanels_.count(panel) > 0; }

void RecorderModel::setShown(Panel panel, bool shown) {
    if (isShown(panel) == shown) return;
    if (shown)
        shownPanels_.insert(panel);
    else
        shownPanels_.erase(panel);
    emit changed();
}

void RecorderModel::dismissError() {
    if (!showingError_) return;
    showingError_ = false;
    emit changed();
}

void RecorderModel::cancelQuit() {
    if (!showQuitConfirm_) return;
    showQuitConfirm_ = false;
    emit changed();
}

void RecorderModel::quitWithoutSaving() {
    showQuitConfirm_ = false;
    emit changed();
    if (services_.terminate) services_.terminate();
}

void RecorderModel::dismissFeedbackSheet() {
    if (!showFeedbackSheet_) return;
    showFeedbackSheet_ = false;
    emit changed();
}

// MARK: - Derived values

std::optional<CaptureDevice> RecorderModel::defaultWebcam() const {
    const auto& webcams = engine_->availableWebcams();
    if (webcams.empty()) return std::nullopt;
    return webcams.front();
}

std::optional<QString> RecorderModel::selectedWebcamName() const {
    std::optional<CaptureDevice> device = selectedWebcam_;
    if (!device && showWebcam_) device = defaultWebcam();
    if (!device) return std::nullopt;
    return shortenedWebcamName(QString::fromStdString(device->localizedName));
}

std::optional<QString> RecorderModel::cameraIndicatorName() const {
    // Said once the cameras have been looked for (the appearance lists them).
    if (showWebcam_ && hasAppeared_ && !hasWebcam()) return noWebcamsText;
    return selectedWebcamName();
}

std::optional<QString> RecorderModel::selectedMicrophoneName() const {
    if (!selectedMicrophone_) return std::nullopt;
    return shortenedMicrophoneName(QString::fromStdString(selectedMicrophone_->localizedName));
}

bool RecorderModel::isDisplaySourceSelected() const {
    const auto source = captureSourceFromRawValue(selectedSourceRaw_);
    return !source || *source == CaptureSource::display;
}

float RecorderModel::microphoneIndicatorLevel() const {
    return captureMicrophone_ ? engine_->microphoneAudioLevel() : 0.0f;
}

// MARK: - Life cycle

void RecorderModel::appear() {
    hasAppeared_ = true;
    showing_ = true;
    print("📺 Requesting screen capture permission...");
    engine_->requestPermission();
    print(std::string("📺 Permission result: ") + (engine_->hasPermission() ? "true" : "false"));
    const auto& displays = engine_->availableDisplays();
    print("📺 Available displays: " + std::to_string(displays.size()));

    std::optional<CaptureDisplay> chosen;
    if (selectedDisplayID_ != 0) {
        for (const auto& display : displays) {
            if (static_cast<int>(display.displayID) == selectedDisplayID_) {
                chosen = display;
                print("📺 Restored saved display: " + std::to_string(display.displayID));
                break;
            }
        }
    }
    if (!chosen && !displays.empty()) chosen = displays.front();
    setSelectedDisplay(chosen);
    print("📺 Selected display: " + text(describeDisplay(selectedDisplay_)));

    const auto access = [this](MediaKind kind) {
        return services_.requestAccess ? services_.requestAccess(kind) : true;
    };
    print("🎙️ Requesting microphone permission...");
    print(std::string("🎙️ Microphone permission: ") + (access(MediaKind::audio) ? "true" : "false"));
    print("📷 Requesting camera permission...");
    print(std::string("📷 Camera permission: ") + (access(MediaKind::video) ? "true" : "false"));

    restoreSavedDevices();
    checkForRecordings();
}

void RecorderModel::disappear() {
    showing_ = false;
    engine_->stopMicrophonePreview();
    engine_->releaseAudioSources();
    engine_->releaseScreen();
    if (services_.webcamPreview) services_.webcamPreview->hide();
}

void RecorderModel::restoreSavedDevices() {
    if (!selectedMicrophoneID_.isEmpty())
        setSelectedMicrophone(findDevice(engine_->availableMicrophones(), selectedMicrophoneID_));
    if (!selectedWebcamID_.isEmpty())
        setSelectedWebcam(findDevice(engine_->availableWebcams(), selectedWebcamID_));
    if (!selectedSecondaryAudioID_.isEmpty())
        setSelectedSecondaryAudioInput(
            findDevice(engine_->availableAudioInputs(), selectedSecondaryAudioID_));
    print("🔄 Restored devices - Display: " +
          (selectedDisplay_ ? std::to_string(selectedDisplay_->displayID) : std::string("none")) +
          ", Mic: " + (selectedMicrophone_ ? selectedMicrophone_->localizedName : std::string("none")) +
          ", Webcam: " + (selectedWebcam_ ? selectedWebcam_->localizedName : std::string("none")));
    if (captureMicrophone_) engine_->startMicrophonePreview(selectedMicrophone_);
    if (showWebcam_ && services_.webcamPreview) services_.webcamPreview->show(selectedWebcam_);
    keepAudioSourcesReady();
    keepScreenReady();
}

void RecorderModel::screensChanged() {
    if (!showing_) return;  // the next appearance reads them
    engine_->refreshContent();
    const auto& displays = engine_->availableDisplays();
    print("📺 Available displays: " + std::to_string(displays.size()));
    std::optional<CaptureDisplay> chosen;
    for (const auto& display : displays)
        if (static_cast<int>(display.displayID) == selectedDisplayID_) chosen = display;
    if (!chosen && !displays.empty()) chosen = displays.front();
    selectedDisplay_ = chosen;
    print("📺 Selected display: " + text(describeDisplay(selectedDisplay_)));
    keepScreenReady();
    emit changed();
    if (services_.placeWindow) services_.placeWindow();
}

void RecorderModel::keepScreenReady() {
    if (showing_) engine_->prepareScreen(selectedDisplay_);
}

void RecorderModel::keepAudioSourcesReady() {
    if (!showing_) return;
    CaptureConfiguration choices;
    choices.captureSystemAudio = captureSystemAudio_;
    choices.captureMicrophone = captureMicrophone_;
    choices.selectedMicrophone = selectedMicrophone_;
    choices.captureSecondaryAudio = captureSecondaryAudio_;
    choices.selectedSecondaryAudioInput = selectedSecondaryAudioInput_;
    engine_->prepareAudioSources(choices);
}

void RecorderModel::checkForRecordings() {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator entries(engine_->configuration().effectiveSaveLocation(), error);
    if (error) return;  // missing or unreadable: the value stays
    bool found = false;
    for (; !found && entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) break;
        found = recording::RecordingFolder{entries->path()}.hasScreenMovie();
    }
    if (found == hasRecordings_) return;
    hasRecordings_ = found;
    emit changed();
}

void RecorderModel::openExportView() {
    if (!completedRecordingURL_) return;
    const QUrl folder = QUrl::fromLocalFile(QString::fromStdString(
        std::filesystem::path(completedRecordingURL_->toLocalFile().toStdString()).parent_path().string()));
    if (services_.openWindow) services_.openWindow(QStringLiteral("export"));
    scheduleAfter(openExportViewDelayMs, [folder] {
        NotificationCenter::defaultCenter().post(NotificationName::openExportView,
                                                 {{QStringLiteral("url"), folder}});
    });
}

void RecorderModel::resumeWebcamPreview() {
    if (!previewReleased_) return;
    previewReleased_ = false;
    if (hasAppeared_ && showWebcam_ && services_.webcamPreview)
        services_.webcamPreview->show(selectedWebcam_);
}

void RecorderModel::onRecordingChanged() {
    if (!engine_->isRecording()) resumeWebcamPreview();
    emit changed();
    // The bar shows the other face now: back under the top edge, centred at the new size.
    if (services_.placeWindow) services_.placeWindow();
}

void RecorderModel::onLastErrorChanged() {
    const auto& error = engine_->lastError();
    if (error == shownError_) return;  // an equal error raises no second alert
    shownError_ = error;
    showingError_ = error.has_value();
    emit changed();
}

void RecorderModel::onRecordingCompleted(const QVariantMap& userInfo) {
    const QVariant url = userInfo.value(QStringLiteral("url"));
    if (url.typeId() != QMetaType::QUrl) return;
    completedRecordingURL_ = url.toUrl();
    // The recording just written is one: the export commands work from now on.
    checkForRecordings();
    openExportView();
    emit changed();  // an alert still up comes back in front of the export window
}

// MARK: - Recording control

void RecorderModel::startRecording() {
    print("🔴 startRecording called");
    print(std::string("   hasPermission: ") + (engine_->hasPermission() ? "true" : "false"));
    print("   selectedDisplay: " + text(describeDisplay(selectedDisplay_)));
    print("   availableDisplays: " + std::to_string(engine_->availableDisplays().size()));
    if (isStarting_) {
        // A double click, or the menu command while the button's start is under way.
        print("⚠️ A recording is already starting; this start is ignored");
        return;
    }
    isStarting_ = true;

    CaptureConfiguration& configuration = engine_->configuration();
    configuration.captureSystemAudio = captureSystemAudio_;
    configuration.captureMicrophone = captureMicrophone_;
    // Without a camera nothing is filmed, and the microphone goes to the screen movie.
    configuration.captureWebcam = showWebcam_ && hasWebcam();
    configuration.selectedMicrophone = selectedMicrophone_;
    configuration.selectedWebcam = selectedWebcam_;
    configuration.captureSecondaryAudio = captureSecondaryAudio_;
    configuration.selectedSecondaryAudioInput = selectedSecondaryAudioInput_;
    // The settings window writes these; read what it stored last.
    embedCursorInVideo_ = readBool(Key::embedCursorInVideo, false);
    captureKeyboardShortcuts_ = readBool(Key::captureKeyboardShortcuts, false);
    showLiveClickRipple_ = readBool(Key::showLiveClickRipple, false);
    showLiveKeyboardBadges_ = readBool(Key::showLiveKeyboardBadges, false);
    configuration.embedCursorInVideo = embedCursorInVideo_;
    configuration.captureKeyboardShortcuts = captureKeyboardShortcuts_ && accessibilityTrusted();
    configuration.showLiveClickRipple = showLiveClickRipple_;
    configuration.showLiveKeyboardBadges = showLiveKeyboardBadges_ && accessibilityTrusted();

    std::optional<CaptureDisplay> display;
    std::optional<CaptureWindow> window;
    std::optional<Rect> cropRect;
    switch (captureSourceFromRawValue(selectedSourceRaw_).value_or(CaptureSource::display)) {
        case CaptureSource::window:
            break;  // no window chooser: the engine records its first display
        case CaptureSource::area:
            display = selectedDisplay_;
            break;  // no area chooser: the whole display
        case CaptureSource::display:
            display = selectedDisplay_;
            break;
    }
    emit changed();
    // The recording films the camera the preview shows: one reader per camera.
    if (showWebcam_ && services_.webcamPreview) previewReleased_ = services_.webcamPreview->releaseCamera();
    engine_->startCapture(display, window, {}, cropRect, [this](std::exception_ptr error) {
        isStarting_ = false;
        emit changed();
        if (!error) {
            print("✅ Recording started successfully");
            return;
        }
        resumeWebcamPreview();
        try {
            std::rethrow_exception(error);
        } catch (const CaptureError& e) {
            print(std::string("❌ Recording failed: ") + e.what());
            engine_->setLastError(e);
        } catch (const std::exception& e) {
            print(std::string("❌ Recording failed: ") + e.what());
            engine_->setLastError(CaptureError(CaptureError::Code::streamStartFailed, e.what()));
        } catch (...) {
            print("❌ Recording failed: unknown error");
            engine_->setLastError(CaptureError(CaptureError::Code::streamStartFailed, "unknown error"));
        }
    });
}

void RecorderModel::stopRecording() {
    engine_->stopCapture([this] {
        if (const auto& url = engine_->outputURL())
            print("Recording saved to: " +
                  QUrl::fromLocalFile(QString::fromStdString(url->string())).toString().toStdString());
    });
}

void RecorderModel::togglePause() {
    if (engine_->isPaused())
        engine_->resumeCapture();
    else
        engine_->pauseCapture();
}

void RecorderModel::closeButtonClicked() {
    if (engine_->isRecording()) {
        showQuitConfirm_ = true;
        emit changed();
        return;
    }
    if (services_.terminate) services_.terminate();
}

void RecorderModel::sourceButtonClicked() {
    setSelectedSourceRaw(rawValue(CaptureSource::display));
    setShown(Panel::displayPicker, true);
}

void RecorderModel::exportButtonClicked() {
    if (hasRecordings_ && services_.openWindow) services_.openWindow(QStringLiteral("export"));
}

void RecorderModel::settingsButtonClicked() { setShown(Panel::settings, !isShown(Panel::settings)); }

void RecorderModel::cameraIndicatorClicked() {
    if (!showWebcam_) setShowWebcam(true);
    setShown(Panel::webcamPicker, true);
}

void RecorderModel::microphoneIndicatorClicked() {
    engine_->refreshAudioDevices();
    if (!captureMicrophone_) setCaptureMicrophone(true);
    setShown(Panel::microphonePicker, true);
}

void RecorderModel::audioIndicatorClicked() {
    engine_->refreshAudioDevices();
    if (!captureSystemAudio_ && selectedAudioInputs_.empty()) setCaptureSystemAudio(true);
    setShown(Panel::audioPicker, true);
}

// MARK: - Pickers

void RecorderModel::chooseDisplay(const CaptureDisplay& display) {
    setSelectedDisplay(display);
    setShown(Panel::displayPicker, false);
}

void RecorderModel::chooseMicrophone(const std::optional<CaptureDevice>& device) {
    setSelectedMicrophone(device);
    setShown(Panel::microphonePicker, false);
}

void RecorderModel::chooseWebcam(const CaptureDevice& device) {
    setSelectedWebcam(device);
    setShown(Panel::webcamPicker, false);
}

void RecorderModel::toggleAudioInput(const CaptureDevice& device) {
    const QString key = QString::fromStdString(device.uniqueID);
    if (selectedAudioInputs_.count(key)) {
        selectedAudioInputs_.erase(key);
        if (selectedSecondaryAudioInput_ && idOf(selectedSecondaryAudioInput_) == key) {
            setSelectedSecondaryAudioInput(std::nullopt);
            setCaptureSecondaryAudio(false);
        }
    } else {
        selectedAudioInputs_.insert(key);
        if (!selectedSecondaryAudioInput_) {
            setSelectedSecondaryAudioInput(device);
            setCaptureSecondaryAudio(true);
        }
    }
    emit changed();
}

std::filesystem::path RecorderModel::saveLocation() const {
    return engine_->configuration().effectiveSaveLocation();
}

void RecorderModel::setSaveLocation(const std::filesystem::path& folder) {
    writeSetting(QString::fromLatin1(kSaveLocationKey), QString::fromStdString(folder.string()));
    // The export button and commands follow the folder the recordings now go to.
    checkForRecordings();
    emit changed();
}

void RecorderModel::openSaveLocationInFileManager(OpenFailed failed) {
    OpenFailed report = [this, failed = std::move(failed)](const QString& sentence) {
        print("⚠️ " + sentence.toStdString());
        if (failed) failed(sentence);
    };
    // Until the first recording the folder need not exist yet: it is made now, so that opening
    // it shows the (empty) folder the recordings will go to instead of a folder that is "gone".
    const std::filesystem::path folder = saveLocation();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        report(QStringLiteral("The recordings folder “%1” could not be made: %2.")
                   .arg(QString::fromStdString(folder.filename().string()),
                        QString::fromStdString(error.message())));
        return;
    }
    if (services_.openFolder)
        services_.openFolder(folder, std::move(report));
    else
        openWithDefaultApplication(folder, std::move(report));
}

void RecorderModel::openPrivacySettings(const QString& link) {
    // X11 and PulseAudio ask no permission: there is no privacy page to show. The line says so,
    // and for the camera what does decide whether it can be used here.
    if (link == cameraPrivacySettingsLink) {
        print(
            "ℹ️ The camera needs no permission on this system, so there are no privacy settings to open. "
            "If it cannot be opened, check that your user may use its video device (/dev/video…) and that "
            "no other program is using it.");
        return;
    }
    print(
        "ℹ️ Screen, microphone and camera need no permission on this system, so there are no privacy "
        "settings to open.");
}

void RecorderModel::sendFeedback() {
    NotificationCenter::defaultCenter().post(NotificationName::showFeedbackSheet);
}

}  // namespace vistrel::views

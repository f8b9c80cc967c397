#pragma once

// The recorder bar's state and behaviour, without widgets: the persisted recorder settings,
// the bar's view state (chosen display and devices, open popovers, alerts), what happens when
// the bar appears and disappears, the application's notifications, and starting, pausing and
// stopping recordings through the capture engine. The widgets of RecorderView only show this
// state and call its operations, so everything here is tested without a window.

#include <functional>
#include <optional>
#include <set>
#include <string>

#include <QObject>
#include <QString>
#include <QUrl>

#include "core/capture/CaptureEngine.h"
#include "views/components/DesktopOpener.h"
#include "views/recorder/RecorderRules.h"

namespace vistrel::views {

// The settings keys of the recorder: "OrvaneVistrel." followed by the setting's name.
namespace RecorderSettingsKey {
inline const QString selectedSourceRaw = QStringLiteral("OrvaneVistrel.selectedSourceRaw");
inline const QString showWebcam = QStringLiteral("OrvaneVistrel.showWebcam");
inline const QString captureSystemAudio = QStringLiteral("OrvaneVistrel.captureSystemAudio");
inline const QString captureMicrophone = QStringLiteral("OrvaneVistrel.captureMicrophone");
inline const QString captureSecondaryAudio = QStringLiteral("OrvaneVistrel.captureSecondaryAudio");
inline const QString embedCursorInVideo = QStringLiteral("OrvaneVistrel.embedCursorInVideo");
inline const QString compactMode = QStringLiteral("OrvaneVistrel.compactMode");
inline const QString captureKeyboardShortcuts = QStringLiteral("OrvaneVistrel.captureKeyboardShortcuts");
inline const QString showLiveClickRipple = QStringLiteral("OrvaneVistrel.showLiveClickRipple");
inline const QString showLiveKeyboardBadges = QStringLiteral("OrvaneVistrel.showLiveKeyboardBadges");
inline const QString selectedDisplayID = QStringLiteral("OrvaneVistrel.selectedDisplayID");
inline const QString selectedMicrophoneID = QStringLiteral("OrvaneVistrel.selectedMicrophoneID");
inline const QString selectedWebcamID = QStringLiteral("OrvaneVistrel.selectedWebcamID");
inline const QString selectedSecondaryAudioID = QStringLiteral("OrvaneVistrel.selectedSecondaryAudioID");
}  // namespace RecorderSettingsKey

// The floating camera picture the bar shows while the webcam is on (WebcamPreviewController).
class WebcamPreview {
public:
    virtual ~WebcamPreview() = default;
    // Shows the picture of `device`, or of the default camera when none is given.
    virtual void show(const std::optional<CaptureDevice>& device) = 0;
    virtual void hide() = 0;
    // Lets go of the camera while a recording films it; the next show() takes it again.
    // True when the preview was showing.
    virtual bool releaseCamera() = 0;
};

// Camera and microphone access. X11 and PulseAudio ask no permission: both are granted.
enum class MediaKind { audio, video };

// What the recorder reaches outside itself; tests replace any of these.
struct RecorderServices {
    CaptureEngine* engine = nullptr;         // null: CaptureEngine::shared()
    WebcamPreview* webcamPreview = nullptr;  // null: no floating preview
    std::function<void(const QString& windowID)> openWindow;
    std::function<void()> terminate;                     // quits the application
    std::function<bool()> isAccessibilityTrusted;        // null: trusted (X11)
    std::function<bool(MediaKind)> requestAccess;        // null: granted
    std::function<void()> placeWindow;                   // centres the bar under the top edge
    std::function<void()> presentFeedbackSheet;          // null: no sheet to show
    std::function<void(const std::string& line)> print;  // null: standard output
    // Opens a folder with the desktop's default application; null: openWithDefaultApplication.
    std::function<void(const std::filesystem::path& folder, OpenFailed failed)> openFolder;
};

class RecorderModel : public QObject {
    Q_OBJECT
public:
    explicit RecorderModel(RecorderServices services = {}, QObject* parent = nullptr);
    ~RecorderModel() override;

    CaptureEngine& engine() const { return *engine_; }

    // MARK: persisted settings (read at creation, written at once on each change)
    QString selectedSourceRaw() const { return selectedSourceRaw_; }
    bool showWebcam() const { return showWebcam_; }
    bool captureSystemAudio() const { return captureSystemAudio_; }
    bool captureMicrophone() const { return captureMicrophone_; }
    bool captureSecondaryAudio() const { return captureSecondaryAudio_; }
    bool embedCursorInVideo() const { return embedCursorInVideo_; }
    bool compactMode() const { return compactMode_; }
    bool captureKeyboardShortcuts() const { return captureKeyboardShortcuts_; }
    bool showLiveClickRipple() const { return showLiveClickRipple_; }
    bool showLiveKeyboardBadges() const { return showLiveKeyboardBadges_; }
    int selectedDisplayID() const { return selectedDisplayID_; }
    QString selectedMicrophoneID() const { return selectedMicrophoneID_; }
    QString selectedWebcamID() const { return selectedWebcamID_; }
    QString selectedSecondaryAudioID() const { return selectedSecondaryAudioID_; }

    void setSelectedSourceRaw(const QString& raw);
    void setShowWebcam(bool on);
    void setCaptureSystemAudio(bool on);
    void setCaptureMicrophone(bool on);
    void setCaptureSecondaryAudio(bool on);
    void setCompactMode(bool on);

    // MARK: view state
    const std::optional<CaptureDisplay>& selectedDisplay() const { return selectedDisplay_; }
    const std::optional<CaptureDevice>& selectedMicrophone() const { return selectedMicrophone_; }
    const std::optional<CaptureDevice>& selectedWebcam() const { return selectedWebcam_; }
    const std::optional<CaptureDevice>& selectedSecondaryAudioInput() const {
        return selectedSecondaryAudioInput_;
    }
    const std::set<QString>& selectedAudioInputs() const { return selectedAudioInputs_; }
    bool hasRecordings() const { return hasRecordings_; }
    const std::optional<QUrl>& completedRecordingURL() const { return completedRecordingURL_; }
    bool isStarting() const { return isStarting_; }

    void setSelectedDisplay(const std::optional<CaptureDisplay>& display);
    void setSelectedMicrophone(const std::optional<CaptureDevice>& device);
    void setSelectedWebcam(const std::optional<CaptureDevice>& device);
    void setSelectedSecondaryAudioInput(const std::optional<CaptureDevice>& device);

    // Which popover or alert is up. The bar opens and closes them; a popover closed by a click
    // elsewhere clears its flag.
    enum class Panel { settings, displayPicker, microphonePicker, webcamPicker, audioPicker };
    bool isShown(Panel panel) const;
    void setShown(Panel panel, bool shown);
    bool showingError() const { return showingError_; }
    bool showQuitConfirm() const { return showQuitConfirm_; }
    bool showFeedbackSheet() const { return showFeedbackSheet_; }
    void dismissError();
    void cancelQuit();
    void quitWithoutSaving();
    void dismissFeedbackSheet();

    // The indicators' captions: the shortened names of the chosen camera (or, with the webcam
    // on, the default camera) and microphone; none without a device.
    std::optional<QString> selectedWebcamName() const;
    std::optional<QString> selectedMicrophoneName() const;
    // The first camera the engine lists: the one recorded when none is chosen.
    std::optional<CaptureDevice> defaultWebcam() const;
    // Whether there is a camera to film: one chosen, or one listed.
    bool hasWebcam() const { return selectedWebcam_ || defaultWebcam(); }
    // The camera indicator's device name: the camera's, or, while the webcam is on and there is
    // no camera at all, why nothing shows or is recorded ("No webcams found").
    std::optional<QString> cameraIndicatorName() const;
    static inline const QString noWebcamsText = QStringLiteral("No webcams found");
    // The display source button shows selected unless "Window" or "Area" is stored.
    bool isDisplaySourceSelected() const;
    bool isAudioActive() const { return captureSystemAudio_ || !selectedAudioInputs_.empty(); }
    float microphoneIndicatorLevel() const;

    // MARK: life cycle
    // The appearance sequence: permission, displays, saved display, microphone and camera
    // access, saved devices (with their previews), recordings check. Runs to its end.
    void appear();
    // Stops the level preview, hides the floating webcam preview and lets go of every audio
    // source kept ready for a recording; none is connected again until the bar appears again.
    void disappear();
    void restoreSavedDevices();
    // The screens changed (a new size, a monitor set up or removed): while the bar shows, the
    // displays are read again, the chosen display follows at its new frame (one that went gives
    // way to the first display until it comes back: the saved choice stays), the screen's buffers
    // kept for the next recording are made at its size, and the bar is placed again. Runs on the
    // turn after Qt's screens report such a change (RandR's notifications: nothing is polled).
    void screensChanged();
    // hasRecordings = some entry of the recordings folder holds a file "screen.mov"; an
    // unreadable folder leaves the value as it is.
    void checkForRecordings();
    // Opens the export window and, 0.1 s later, posts "openExportView" with the folder of the
    // completed recording.
    void openExportView();

    // MARK: controls of the bar
    void startRecording();
    void stopRecording();
    void togglePause();
    void closeButtonClicked();
    void sourceButtonClicked();
    void exportButtonClicked();
    void settingsButtonClicked();
    void cameraIndicatorClicked();
    void microphoneIndicatorClicked();
    void audioIndicatorClicked();

    // MARK: pickers
    void chooseDisplay(const CaptureDisplay& display);                  // and closes the display picker
    void chooseMicrophone(const std::optional<CaptureDevice>& device);  // and closes the picker
    void chooseWebcam(const CaptureDevice& device);                     // and closes the picker
    // Ticks or unticks an additional input; the input ticked while none is captured becomes
    // the captured second input.
    void toggleAudioInput(const CaptureDevice& device);
    // The recordings folder shown in the settings popover and its change.
    std::filesystem::path saveLocation() const;
    void setSaveLocation(const std::filesystem::path& folder);
    // Opens the recordings folder, making it first when it does not exist yet; what failed goes
    // to the log and to `failed`.
    void openSaveLocationInFileManager(OpenFailed failed);
    // Opens the platform's privacy settings page named by `link` (one of the two links below);
    // this system has none, so it logs a line that says what applies here instead.
    void openPrivacySettings(const QString& link);
    void sendFeedback();  // posts "showFeedbackSheet"

    static constexpr int openExportViewDelayMs = 100;
    static inline const QString privacySettingsLink =
        QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy");
    static inline const QString cameraPrivacySettingsLink =
        QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Camera");

signals:
    // Any state of the model or of the engine that the bar shows has changed.
    void changed();
    void microphoneLevelChanged();

private:
    void print(const std::string& line) const;
    void writeSetting(const QString& key, const QVariant& value);
    void onRecordingChanged();
    void resumeWebcamPreview();
    // While the bar shows, the audio sources a recording would take are kept connected, so that
    // their sound is there from the click on Record.
    void keepAudioSourcesReady();
    // The screen's buffers for a recording of the chosen display, while the window shows.
    void keepScreenReady();
    void onLastErrorChanged();
    void onRecordingCompleted(const QVariantMap& userInfo);
    void scheduleAfter(int ms, std::function<void()> work);
    bool accessibilityTrusted() const;

    RecorderServices services_;
    CaptureEngine* engine_;

    QString selectedSourceRaw_;
    bool showWebcam_;
    bool captureSystemAudio_;
    bool captureMicrophone_;
    bool captureSecondaryAudio_;
    bool embedCursorInVideo_;
    bool compactMode_;
    bool captureKeyboardShortcuts_;
    bool showLiveClickRipple_;
    bool showLiveKeyboardBadges_;
    int selectedDisplayID_;
    QString selectedMicrophoneID_;
    QString selectedWebcamID_;
    QString selectedSecondaryAudioID_;

    std::optional<CaptureDisplay> selectedDisplay_;
    std::optional<CaptureDevice> selectedMicrophone_;
    std::optional<CaptureDevice> selectedWebcam_;
    std::optional<CaptureDevice> selectedSecondaryAudioInput_;
    std::set<QString> selectedAudioInputs_;
    bool hasRecordings_ = false;
    std::optional<QUrl> completedRecordingURL_;
    bool showingError_ = false;
    bool showQuitConfirm_ = false;
    bool showFeedbackSheet_ = false;
    std::set<Panel> shownPanels_;
    bool hasAppeared_ = false;
    bool showing_ = false;  // between appear() and disappear(): audio sources are kept ready
    bool isStarting_ = false;
    bool previewReleased_ = false;            // the preview let go of the camera for a recording
    std::optional<CaptureError> shownError_;  // the engine's last error as last seen
};

}  // namespace vistrel::views
